#include "ui/win32/command_line.h"

#include <shellapi.h>

#include "config/config_file.h"
#include "ui/win32/message_boxes.h"
#include "ui/win32/win32_settings.h"

namespace {

// The arguments of the command line, the program's own name first.
std::vector<std::u16string> CommandLineWords() {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::u16string> split;
    if (words == nullptr) return split;
    for (int i = 0; i < count; ++i) split.push_back(FromWide(words[i]));
    LocalFree(words);
    return split;
}

// With CR LF for "\n", as text on Windows has it.
std::u16string WithCrLf(std::u16string_view text) {
    std::u16string converted;
    for (const char16_t c : text) {
        if (c == u'\n') converted += u'\r';
        converted += c;
    }
    return converted;
}

bool WriteToConsole(HANDLE console, const std::wstring& text) {
    DWORD written = 0;
    return WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written,
                         nullptr) != FALSE;
}

// A file or pipe takes the text in UTF-8; a console takes it in UTF-16,
// whatever its code page.
bool WriteToHandle(HANDLE handle, const std::u16string& text) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) return WriteToConsole(handle, ToWide(text));
    const std::string bytes = ToUtf8(text);
    DWORD written = 0;
    return WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) !=
               FALSE &&
           written == bytes.size();
}

bool WriteToParentsConsole(const std::u16string& text) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    bool written = false;
    if (console != INVALID_HANDLE_VALUE) {
        written = WriteToConsole(console, ToWide(text));
        CloseHandle(console);
    }
    FreeConsole();
    return written;
}

}  // namespace

std::vector<std::u16string> ProgramArguments() {
    std::vector<std::u16string> words = CommandLineWords();
    if (!words.empty()) words.erase(words.begin());
    return words;
}

// The program's name ends as the C runtime ends it: at the next quote when it
// starts with one, else at the first blank.
std::wstring ArgumentsText() {
    std::wstring_view line = GetCommandLineW();
    std::size_t i = 0;
    if (!line.empty() && line[0] == L'"') {
        const std::size_t closing = line.find(L'"', 1);
        i = closing == std::wstring_view::npos ? line.size() : closing + 1;
    } else {
        while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
    }
    while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
    return std::wstring(line.substr(i));
}

std::u16string ProgramName() {
    const std::vector<std::u16string> words = CommandLineWords();
    std::u16string name = words.empty() ? std::u16string() : words.front();
    name.erase(0, name.find_last_of(u"\\/:") + 1);
    // The window's program and its console companion.
    for (const std::u16string_view extension : {u".exe", u".com"}) {
        if (name.size() <= extension.size()) continue;
        std::wstring ending =
            ToWide(std::u16string_view(name).substr(name.size() - extension.size()));
        CharLowerBuffW(ending.data(), static_cast<DWORD>(ending.size()));
        if (FromWide(ending) == extension) name.resize(name.size() - extension.size());
    }
    return name.empty() ? u"syscfg-editor" : name;
}

void PrintText(std::u16string_view text, DWORD stream) {
    const std::u16string lines = WithCrLf(text);
    if (WriteToHandle(GetStdHandle(stream), lines)) return;
    if (WriteToParentsConsole(lines)) return;
    std::u16string notice = lines;
    while (!notice.empty() && (notice.back() == u'\n' || notice.back() == u'\r')) notice.pop_back();
    ShowNoticeBox(notice);
}
