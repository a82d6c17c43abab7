// The console companion syscfg-editor.com started as cmd starts it for a
// script: standard input from a file, the output streams into files, and the
// exit code waited for.
#include "started_program_win.h"

#include <windows.h>

#include <stdexcept>
#include <string>

#include "started_program.h"

namespace {

// A command that has not ended by then is taken for hung.
constexpr DWORD kRunTimeoutMs = 60000;

std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

// One argument as the C runtime and CommandLineToArgvW take it back: in
// quotes, each quote escaped, and the backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

HANDLE Inherited(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE file =
        CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + PathText(path) + " for the program");
    return file;
}

// The test's environment block with `changes` over it.
std::wstring EnvironmentBlock(const Environment& changes) {
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* variable = strings; *variable != L'\0'; variable += wcslen(variable) + 1) {
        const std::wstring_view text = variable;
        const std::wstring_view name = text.substr(0, text.find(L'=', 1));
        bool changed = false;
        for (const auto& [set, value] : changes)
            changed = changed || _wcsicmp(std::wstring(name).c_str(), Wide(set).c_str()) == 0;
        if (!changed) block.append(text).push_back(L'\0');
    }
    FreeEnvironmentStringsW(strings);
    for (const auto& [name, value] : changes) block += Wide(name) + L"=" + Wide(value) + L'\0';
    block.push_back(L'\0');
    return block;
}

}  // namespace

std::filesystem::path ProgramPath() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / L"syscfg-editor.com";
}

std::string AsPrinted(std::string_view text) {
    std::string printed;
    for (const char c : text) {
        if (c == '\n') printed += '\r';
        printed += c;
    }
    return printed;
}

Finished RunProgramNamed(const std::filesystem::path& program, const Start& start) {
    const TestFolder streams;
    const std::filesystem::path inputPath = streams.Write("input", start.input);
    const HANDLE input = Inherited(inputPath, GENERIC_READ, OPEN_EXISTING);
    const HANDLE output = Inherited(streams.Path("output"), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE errors = Inherited(streams.Path("errors"), GENERIC_WRITE, CREATE_ALWAYS);

    std::wstring commandLine = Quoted(program.wstring());
    for (const std::u16string& argument : start.arguments)
        commandLine += L" " + Quoted(Wide(std::u16string_view(argument)));
    std::wstring environment = EnvironmentBlock(start.environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                       start.folder.c_str(), &startup, &process);
    CloseHandle(input);
    CloseHandle(output);
    CloseHandle(errors);
    if (!started)
        throw std::runtime_error("cannot start " + PathText(program) + " (error " +
                                 std::to_string(GetLastError()) + ")");

    Finished finished;
    if (WaitForSingleObject(process.hProcess, kRunTimeoutMs) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        finished.exitCode = static_cast<int>(code);
    } else {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, kRunTimeoutMs);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    finished.output = TestFolder::Read(streams.Path("output"));
    finished.errors = TestFolder::Read(streams.Path("errors"));
    return finished;
}

Finished RunProgram(const Start& start) {
    return RunProgramNamed(ProgramPath(), start);
}

CaseFolder::CaseFolder() = default;

const std::filesystem::path& CaseFolder::path() const {
    return folder_.path();
}

std::filesystem::path CaseFolder::Write(const std::filesystem::path& name,
                                        std::string_view bytes) const {
    return folder_.Write(name, bytes);
}

// A window of this test program stands for the game's: the program walks
// every program's top-level windows.
GameWindow::GameWindow() {
    const HWND window = CreateWindowExW(0, L"STATIC", L"AION Client", WS_OVERLAPPED, 0, 0, 10, 10,
                                        nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) {
        missing_ = "cannot make a window (error " + std::to_string(GetLastError()) + ")";
        return;
    }
    held_ = reinterpret_cast<std::uintptr_t>(window);
}

GameWindow::~GameWindow() {
    if (held_ != 0) DestroyWindow(reinterpret_cast<HWND>(held_));
}
