// syscfg-editor.com, the console companion of syscfg-editor.exe. cmd and
// PowerShell find it first for "syscfg-editor" and wait for it, as they do
// not for a program of the desktop, so a script sees what the commands print
// and how they end. It answers every line that needs no window itself, and
// starts the window's program beside it for the rest.
#include <windows.h>

#include <optional>
#include <string>

#include "cli/script_commands.h"
#include "cli/start.h"
#include "config/config_file.h"
#include "ui/win32/command_line.h"

namespace {

void Print(std::u16string_view text, OutputStream stream) {
    PrintText(text, stream == OutputStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// syscfg-editor.exe beside this program, started with the same arguments;
// this program does not wait for the window.
int StartWindowProgram(std::u16string_view program) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) break;
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t dot = path.find_last_of(L'.');
    if (dot != std::wstring::npos && path.find_first_of(L"\\/", dot) == std::wstring::npos)
        path.resize(dot);
    path += L".exe";

    std::wstring commandLine = L"\"" + path + L"\"";
    if (const std::wstring arguments = ArgumentsText(); !arguments.empty())
        commandLine += L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        const DWORD error = GetLastError();
        Print(std::u16string(program) + u": cannot start \"" +
                  std::u16string(path.begin(), path.end()) + u"\" (error " +
                  FromUtf8(std::to_string(error)) + u")\n",
              OutputStream::Errors);
        return kCommandFailedExitCode;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return kCommandDoneExitCode;
}

}  // namespace

int wmain() {
    const std::u16string program = ProgramName();
    CommandLine window;
    if (const std::optional<int> exitCode =
            RunCommandLine(ProgramArguments(), program, Print, window))
        return *exitCode;
    return StartWindowProgram(program);
}
