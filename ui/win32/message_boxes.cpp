#include "ui/win32/message_boxes.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

#include "config/config_file.h"
#include "ui/commands.h"
#include "ui/win32/win32_settings.h"

namespace {

HWND mainWindow = nullptr;

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Windows before Vista, and a program without version 6 of the common
// controls, have no task dialog; the program still starts there because it
// looks the function up instead of importing it.
TaskDialogIndirectFunction FindTaskDialog() {
    // The manifest makes this the common controls of version 6.
    HMODULE controls = LoadLibraryW(L"comctl32.dll");
    if (controls == nullptr) return nullptr;
    return reinterpret_cast<TaskDialogIndirectFunction>(
        reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")));
}

bool ShowTaskDialog(HWND owner, const std::wstring& title, const std::wstring& text) {
    static const TaskDialogIndirectFunction taskDialogIndirect = FindTaskDialog();
    if (taskDialogIndirect == nullptr) return false;

    // The one button answers to the id of Cancel, so that Escape, which asks
    // the dialog for that id, presses it as Enter and a click do. Wine's task
    // dialog closes on Escape this way only.
    constexpr int kOkId = IDCANCEL;
    const TASKDIALOG_BUTTON ok{kOkId, L"OK"};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    // Lets the close button of the title bar dismiss the box, as Escape does.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = title.c_str();
    config.pszContent = text.c_str();
    config.cButtons = 1;
    config.pButtons = &ok;
    config.nDefaultButton = kOkId;
    int pressed = 0;
    return SUCCEEDED(taskDialogIndirect(&config, &pressed, nullptr, nullptr));
}

}  // namespace

std::u16string ApplicationTitle(std::u16string_view programPath) {
    std::u16string name(programPath.substr(programPath.rfind(u'\\') + 1));
    name = name.substr(0, name.find(u'.'));
    if (name.size() > 1) {
        std::wstring rest = ToWide(std::u16string_view(name).substr(1));
        CharLowerBuffW(rest.data(), static_cast<DWORD>(rest.size()));
        name = name.substr(0, 1) + FromWide(rest);
    }
    return name;
}

const std::u16string& ApplicationTitle() {
    static const std::u16string title = [] {
        // The title is formed from at most 255 characters of the path.
        wchar_t path[256] = {};
        const DWORD length = GetModuleFileNameW(nullptr, path, 256);
        return ApplicationTitle(FromWide(std::wstring_view(path, std::min<DWORD>(length, 255))));
    }();
    return title;
}

void SetMainWindow(HWND window) {
    mainWindow = window;
}

void ShowNoticeBox(std::u16string_view text) {
    const std::wstring title = ToWide(ApplicationTitle());
    const std::wstring body = ToWide(text);
    if (ShowTaskDialog(mainWindow, title, body)) return;
    MessageBoxW(mainWindow, body.c_str(), title.c_str(), MB_OK);
}

void ShowErrorReport(const std::exception& error) {
    HWND owner = GetActiveWindow();
    if (owner == nullptr) owner = mainWindow;
    MessageBoxW(owner, ToWide(FromUtf8(ErrorReportText(error))).c_str(),
                ToWide(ApplicationTitle()).c_str(), MB_OK | MB_ICONERROR);
}

void RunGuarded(const std::function<void()>& handler) noexcept {
    try {
        try {
            handler();
        } catch (const std::exception& error) {
            ShowErrorReport(error);
        } catch (...) {
            ShowErrorReport(std::runtime_error("Unknown error"));
        }
    } catch (...) {
        // The report itself failed (out of memory): the message loop goes on.
    }
}

void SetUpApplication() {
    SetNoticePresenter(ShowNoticeBox);
}
