// How the driver answers what the program brings up: the open dialog takes
// a name or is cancelled, and every box is noted and then answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "editor_session.h"
#include "window_fixture.h"
#include "window_lookup.h"

namespace {

using namespace std::chrono_literals;

// The ids of the name box of the system's open dialogs: the combo box of the
// common item dialog and of the Explorer-style dialog, the edit box of the
// older one.
constexpr int kNameComboId = 0x47C;
constexpr int kNameEditId = 0x480;

// The edit box in which the open dialog takes the file's name; null when
// `dialog` is no open dialog.
HWND NameBoxOf(HWND dialog) {
    if (HWND combo = GetDlgItem(dialog, kNameComboId)) {
        if (HWND edit = FindChild(combo, L"Edit")) return edit;
        return combo;
    }
    return GetDlgItem(dialog, kNameEditId);
}

bool IsVisibleButton(HWND window) {
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    const LONG kind = style & BS_TYPEMASK;
    return ClassOf(window) == L"Button" && (style & WS_VISIBLE) &&
           (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON);
}

void PostClick(HWND button) {
    PostMessageW(button, BM_CLICK, 0, 0);
}

void PostKey(HWND window, WORD key) {
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(window, WM_KEYDOWN, key, scan | 1);
    PostMessageW(window, WM_KEYUP, key, scan | 1 | 0xC0000000);
}

}  // namespace

bool EditorSession::AnswerUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds timeout) {
    std::vector<HWND> handled;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        HWND dialog = FindTopWindow(process_.dwProcessId, L"#32770", nullptr, standingDialogs);
        if (dialog == nullptr) {
            if (done()) return true;
            std::this_thread::sleep_for(kPollInterval);
            continue;
        }
        if (std::find(handled.begin(), handled.end(), dialog) != handled.end()) {
            std::this_thread::sleep_for(kPollInterval);
            continue;
        }
        // Keys go where the focus is: a box is answered once it has the
        // focus, which it takes as it comes up.
        if (!WaitUntil([&] { return HasFocus(dialog) || !IsWindow(dialog); }, 10s))
            ADD_FAILURE() << "the box " << Narrow(WindowText(dialog)) << " never took the focus";
        handled.push_back(dialog);
        if (NameBoxOf(dialog) != nullptr) {
            AnswerOpenDialog(dialog);
        } else {
            NoteAndAnswerBox(dialog);
        }
        // A closed dialog's handle may come back for the next one.
        WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 10s);
        handled.clear();
    }
}

bool EditorSession::HasFocus(HWND dialog) const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(process_.dwThreadId, &info) && info.hwndActive == dialog &&
           (info.hwndFocus == dialog || IsChild(dialog, info.hwndFocus));
}

bool EditorSession::WaitUntilHandled() {
    DWORD_PTR result = 0;
    return IsWindow(form) &&
           SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL,
                               static_cast<UINT>(std::chrono::milliseconds(60s).count()),
                               &result) != 0;
}

void EditorSession::AnswerOpenDialog(HWND dialog) {
    HWND nameBox = NameBoxOf(dialog);
    offeredNames.push_back(WindowText(nameBox));
    std::optional<std::wstring> answer;
    if (!dialogAnswers.empty()) {
        answer = dialogAnswers.front();
        dialogAnswers.pop_front();
    }
    if (!answer) {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return;
    }
    SendMessageW(nameBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(answer->c_str()));
    PostClick(GetDlgItem(dialog, IDOK));
}

void EditorSession::NoteAndAnswerBox(HWND dialog) {
    SeenBox box;
    box.title = WindowText(dialog);
    std::vector<std::pair<std::wstring, HWND>> buttons;
    for (HWND child : ChildrenOf(dialog)) {
        const std::wstring className = ClassOf(child);
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if (!(style & WS_VISIBLE)) continue;
        if (className == L"Static") {
            if ((style & SS_TYPEMASK) == SS_ICON) {
                box.hasIcon = box.hasIcon || SendMessageW(child, STM_GETICON, 0, 0) != 0;
            } else if (const std::wstring text = WindowText(child); !text.empty()) {
                if (!box.text.empty()) box.text += L"\n";
                box.text += text;
            }
        } else if (IsVisibleButton(child)) {
            const std::wstring caption = WindowText(child);
            box.buttons.push_back(caption);
            buttons.emplace_back(caption, child);
            if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) box.defaultButton = caption;
        }
    }
    boxes.push_back(box);

    Answer answer = Dismissal::Click;
    answer.button = L"OK";
    if (box.IsQuestion()) {
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        } else if (standingAnswer) {
            answer = *standingAnswer;
        } else {
            ++unexpectedQuestions;
            answer = Dismissal::Escape;
        }
    } else if (!dismissals.empty()) {
        answer = dismissals.front();
        dismissals.pop_front();
        if (answer.how == Dismissal::Click) answer.button = L"OK";
    }
    HWND button = nullptr;
    for (const auto& [caption, handle] : buttons) {
        if (caption == answer.button) button = handle;
    }
    if (answer.how == Dismissal::Click && button == nullptr) {
        // As every driver of the tests does: the case fails at once, and the
        // box is answered as Escape answers it, which writes nothing.
        std::string offered;
        for (const std::wstring& caption : box.buttons)
            offered += (offered.empty() ? "" : ", ") + Narrow(caption);
        ADD_FAILURE() << "the answer " << Narrow(answer.button) << " is no button of the box "
                      << Narrow(box.text) << " (" << offered << ")";
        answer = Dismissal::Escape;
    }
    // Keys go to the control with the focus, a button of the box.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    HWND focused = dialog;
    if (GetGUIThreadInfo(process_.dwThreadId, &info) && IsChild(dialog, info.hwndFocus))
        focused = info.hwndFocus;
    switch (answer.how) {
        case Dismissal::Click:
            PostClick(button);
            break;
        case Dismissal::Enter:
            PostKey(focused, VK_RETURN);
            break;
        case Dismissal::Escape:
            PostKey(focused, VK_ESCAPE);
            break;
        case Dismissal::CloseButton:
            PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
    }
}
