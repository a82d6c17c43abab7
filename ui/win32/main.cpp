// The program's start: the command line, then the main window and the
// message loop that runs it until the window is closed.
#include <windows.h>

#include <optional>

#include "cli/start.h"
#include "ui/win32/command_line.h"
#include "ui/win32/message_boxes.h"
#include "ui/win32/sysEditor.h"
#include "ui/window_shell.h"

namespace {

int RunMessageLoop(TSysCfgForm& form) {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (form.PreviewMessage(message)) continue;
        // The modeless find dialog takes its own keys: Tab, Enter, Escape.
        if (form.FindDialog1.TakesMessage(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return message.message == WM_QUIT ? static_cast<int>(message.wParam) : 0;
}

void Print(std::u16string_view text, OutputStream stream) {
    PrintText(text, stream == OutputStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    SetUpApplication();
    // The commands answer here too, for a script that names the .exe itself
    // and gives it streams to use; started from cmd, the console companion
    // answers them (console_main.cpp).
    CommandLine line;
    if (const std::optional<int> exitCode =
            RunCommandLine(ProgramArguments(), ProgramName(), Print, line))
        return *exitCode;

    TSysCfgForm::RegisterWindowClasses(instance);
    // Stays so only where the window cannot even be made.
    int exitCode = 1;
    RunGuarded([&] {
        TSysCfgForm form;
        SysCfgForm = &form;
        form.Show(showCommand);
        form.OpenFilesWhenShown(line.files);
        exitCode = RunMessageLoop(form);
        SysCfgForm = nullptr;
    });
    return exitCode;
}
