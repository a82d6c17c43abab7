#include "ui/win32/command_line.h"

#include "config/config_file.h"
#include "ui/win32/message_boxes.h"
#include "ui/win32/win32_settings.h"

namespace {

// The arguments of the command line, the program's own name first. Split
// here rather than by CommandLineToArgvW, which would load the shell's DLL
// (and all that it brings) into every start for one function.
std::vector<std::u16string> CommandLineWords() {
    const std::u16string line = FromWide(GetCommandLineW());
    if (!line.empty()) return SplitCommandLine(line);
    // An empty line has the program's own file for its name, as
    // CommandLineToArgvW gives it.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) return {FromWide(path.substr(0, length))};
        path.resize(path.size() * 2);
    }
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// The end of the program's name: the next quote when it starts with one,
// else the first blank. No backslash escapes anything in it, as a folder's
// name may end in one.
std::size_t ProgramNameEnd(std::u16string_view line, std::u16string* name) {
    if (!line.empty() && line[0] == u'"') {
        const std::size_t closing = line.find(u'"', 1);
        const std::size_t end = closing == std::u16string_view::npos ? line.size() : closing;
        if (name != nullptr) *name = line.substr(1, end - 1);
        return end == line.size() ? end : end + 1;
    }
    std::size_t end = 0;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    if (name != nullptr) *name = line.substr(0, end);
    return end;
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

// After the program's name: blanks part the words; a quote, unless a
// backslash escapes it, starts or ends a quoted part, where blanks are
// text; 2n backslashes before a quote are n backslashes, 2n + 1 are n and
// a quote that is text; backslashes before anything else are themselves.
// A quote doubled inside a quoted part is one quote that is text, and ends
// the part.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
    std::vector<std::u16string> words(1);
    std::size_t i = ProgramNameEnd(line, &words.front());
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return words;
    words.emplace_back();
    bool quoted = false;
    while (i < line.size()) {
        const char16_t c = line[i];
        if (IsBlank(c) && !quoted) {
            while (i < line.size() && IsBlank(line[i])) ++i;
            if (i < line.size()) words.emplace_back();
            continue;
        }
        std::u16string& word = words.back();
        if (c == u'\\') {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == u'\\') ++backslashes, ++i;
            if (i == line.size() || line[i] != u'"') {
                word.append(backslashes, u'\\');
                continue;
            }
            word.append(backslashes / 2, u'\\');
            if (backslashes % 2 != 0) {
                word += u'"';
                ++i;
                continue;
            }
            // An even count: the quote that follows is a quote of the line.
        }
        if (line[i] == u'"') {
            ++i;
            if (!quoted) {
                quoted = true;
            } else {
                quoted = false;
                if (i < line.size() && line[i] == u'"') {
                    word += u'"';
                    ++i;
                }
            }
            continue;
        }
        word += line[i++];
    }
    return words;
}

std::vector<std::u16string> ProgramArguments() {
    std::vector<std::u16string> words = CommandLineWords();
    if (!words.empty()) words.erase(words.begin());
    return words;
}

std::wstring ArgumentsText() {
    const std::u16string line = FromWide(GetCommandLineW());
    std::size_t i = ProgramNameEnd(line, nullptr);
    while (i < line.size() && IsBlank(line[i])) ++i;
    return ToWide(std::u16string_view(line).substr(i));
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
