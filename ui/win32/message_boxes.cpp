#include "ui/win32/message_boxes.h"

#include <commctrl.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

#include "config/config_file.h"
#include "ui/commands.h"
#include "ui/win32/win32_settings.h"
#include "ui/window_shell.h"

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

struct TaskButton {
    int id;
    std::u16string_view label;
};

// Shows a task dialog owned by `owner` and returns the id of the button
// pressed; nothing when the system has no task dialog. Escape and the close
// button of the title bar press the button whose id is IDCANCEL: Wine's task
// dialog closes on Escape this way only, and there must be such a button.
std::optional<int> ShowTaskDialog(HWND owner, std::u16string_view text,
                                  std::initializer_list<TaskButton> buttons, int defaultId,
                                  PCWSTR icon) {
    static const TaskDialogIndirectFunction taskDialogIndirect = FindTaskDialog();
    if (taskDialogIndirect == nullptr) return std::nullopt;

    const std::wstring title = ToWide(ApplicationTitle());
    const std::wstring content = ToWide(text);
    std::vector<std::wstring> labels;
    for (const TaskButton& button : buttons) labels.push_back(ToWide(button.label));
    std::vector<TASKDIALOG_BUTTON> taskButtons;
    for (const TaskButton& button : buttons)
        taskButtons.push_back({button.id, labels[taskButtons.size()].c_str()});

    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = icon;
    config.pszContent = content.c_str();
    config.cButtons = static_cast<UINT>(taskButtons.size());
    config.pButtons = taskButtons.data();
    config.nDefaultButton = defaultId;
    int pressed = IDCANCEL;
    if (FAILED(taskDialogIndirect(&config, &pressed, nullptr, nullptr))) return std::nullopt;
    return pressed;
}

}  // namespace

std::u16string ApplicationTitle(std::u16string_view programPath) {
    const auto lowerCase = [](std::u16string_view text) {
        std::wstring lower = ToWide(text);
        CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
        return FromWide(lower);
    };
    return ApplicationTitleOf(programPath, u"\\", lowerCase);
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
    if (ShowTaskDialog(mainWindow, text, {{IDCANCEL, u"OK"}}, IDCANCEL, nullptr)) return;
    MessageBoxW(mainWindow, ToWide(text).c_str(), ToWide(ApplicationTitle()).c_str(), MB_OK);
}

bool AskYesNoBox(std::u16string_view question) {
    // No answers to the id of Cancel, so that Escape and the close button give it.
    if (const std::optional<int> pressed =
            ShowTaskDialog(mainWindow, question, {{IDYES, kYesAnswer}, {IDCANCEL, kNoAnswer}},
                           IDCANCEL, TD_WARNING_ICON))
        return *pressed == IDYES;
    return MessageBoxW(mainWindow, ToWide(question).c_str(), ToWide(ApplicationTitle()).c_str(),
                       MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING) == IDYES;
}

EditorView::SaveChoice AskSaveDiscardCancelBox(std::u16string_view question) {
    std::optional<int> pressed =
        ShowTaskDialog(mainWindow, question,
                       {{IDYES, kSaveAnswer}, {IDNO, kDiscardAnswer}, {IDCANCEL, kCancelAnswer}},
                       IDYES, TD_WARNING_ICON);
    if (!pressed)
        pressed =
            MessageBoxW(mainWindow, ToWide(question).c_str(), ToWide(ApplicationTitle()).c_str(),
                        MB_YESNOCANCEL | MB_DEFBUTTON1 | MB_ICONWARNING);
    switch (*pressed) {
        case IDYES:
            return EditorView::SaveChoice::Save;
        case IDNO:
            return EditorView::SaveChoice::Discard;
        default:
            return EditorView::SaveChoice::Cancel;
    }
}

bool AskDiscardCancelBox(std::u16string_view question) {
    if (const std::optional<int> pressed = ShowTaskDialog(
            mainWindow, question, {{IDNO, kDiscardAnswer}, {IDCANCEL, kCancelAnswer}}, IDCANCEL,
            TD_WARNING_ICON))
        return *pressed == IDNO;
    return MessageBoxW(mainWindow, ToWide(question).c_str(), ToWide(ApplicationTitle()).c_str(),
                       MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONWARNING) == IDOK;
}

void ShowErrorReport(const std::exception& error) {
    HWND owner = GetActiveWindow();
    if (owner == nullptr) owner = mainWindow;
    MessageBoxW(owner, ToWide(FromUtf8(ErrorReportText(error))).c_str(),
                ToWide(ApplicationTitle()).c_str(), MB_OK | MB_ICONERROR);
}

void SetUpApplication() {
    SetNoticePresenter(ShowNoticeBox);
    SetErrorReporter(ShowErrorReport);
}
