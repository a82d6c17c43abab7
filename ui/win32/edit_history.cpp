#include "ui/win32/edit_history.h"

#include <commctrl.h>

#include <algorithm>

namespace {

// Beside the subclass of the header shade, which keeps id 1.
constexpr UINT_PTR kSubclassId = 2;

// The control characters that the keys of undo and redo type: Ctrl+Z (with
// or without Shift) and Ctrl+Y.
constexpr wchar_t kCtrlZ = 0x1A;
constexpr wchar_t kCtrlY = 0x19;

bool KeyDown(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

}  // namespace

EditHistory::~EditHistory() {
    if (edit_ != nullptr && IsWindow(edit_)) RemoveWindowSubclass(edit_, SubclassProc, kSubclassId);
}

void EditHistory::Attach(HWND edit) {
    edit_ = edit;
    Restart();
    SetWindowSubclass(edit, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

std::wstring EditHistory::ControlText() const {
    const int length = GetWindowTextLengthW(edit_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(edit_, text.data(), length + 1)));
    return text;
}

void EditHistory::Restart() {
    text_ = ControlText();
    done_.clear();
    undone_.clear();
    typing_ = false;
}

// The caret stands after what was put in and before what was kept: the text
// after it is held unchanged, so that a character typed among equal ones
// ("aa" into "aaaa") is found where it was typed.
void EditHistory::TakeChange() {
    if (replacing_) return;
    std::wstring now = ControlText();
    if (now == text_) return;
    DWORD caret = 0;
    SendMessageW(edit_, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
    const std::size_t shorter = std::min(now.size(), text_.size());
    std::size_t kept = now.size() - std::min<std::size_t>(caret, now.size());
    kept = std::min(kept, shorter);
    std::size_t suffix = 0;
    while (suffix < kept && now[now.size() - 1 - suffix] == text_[text_.size() - 1 - suffix])
        ++suffix;
    std::size_t prefix = 0;
    while (prefix < shorter - suffix && now[prefix] == text_[prefix]) ++prefix;
    Change change{prefix, text_.substr(prefix, text_.size() - prefix - suffix),
                  now.substr(prefix, now.size() - prefix - suffix)};
    text_ = std::move(now);
    undone_.clear();
    if (typing_ && Extends(change)) {
        Change& last = done_.back();
        if (!change.inserted.empty()) {
            last.inserted += change.inserted;
        } else if (change.at < last.at) {
            // Backspace: the character before those erased.
            last.removed.insert(0, change.removed);
            last.at = change.at;
        } else {
            last.removed += change.removed;
        }
        return;
    }
    typing_ = change.inserted.size() + change.removed.size() == 1;
    done_.push_back(std::move(change));
}

// Typing goes on where the last character went; a word ends at a blank after
// it. Backspace and Delete go on from where the last one erased.
bool EditHistory::Extends(const Change& change) const {
    if (done_.empty()) return false;
    const Change& last = done_.back();
    if (change.inserted.size() == 1 && change.removed.empty()) {
        const wchar_t typed = change.inserted.front();
        if (!last.removed.empty() || typed == L'\r' || typed == L'\n') return false;
        if (change.at != last.at + last.inserted.size()) return false;
        return !IsBlank(typed) || IsBlank(last.inserted.back());
    }
    if (change.removed.size() == 1 && change.inserted.empty()) {
        if (!last.inserted.empty()) return false;
        return change.at + 1 == last.at || change.at == last.at;
    }
    return false;
}

void EditHistory::Replace(std::size_t at, std::size_t length, const std::wstring& with) {
    replacing_ = true;
    SendMessageW(edit_, EM_SETSEL, at, at + length);
    SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(with.c_str()));
    replacing_ = false;
    text_.replace(at, length, with);
    typing_ = false;
}

bool EditHistory::Undo() {
    if (done_.empty()) return false;
    Change change = std::move(done_.back());
    done_.pop_back();
    Replace(change.at, change.inserted.size(), change.removed);
    SendMessageW(edit_, EM_SETSEL, change.at, change.at + change.removed.size());
    SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
    undone_.push_back(std::move(change));
    return true;
}

bool EditHistory::Redo() {
    if (undone_.empty()) return false;
    Change change = std::move(undone_.back());
    undone_.pop_back();
    Replace(change.at, change.removed.size(), change.inserted);
    const std::size_t end = change.at + change.inserted.size();
    SendMessageW(edit_, EM_SETSEL, end, end);
    SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
    done_.push_back(std::move(change));
    return true;
}

LRESULT CALLBACK EditHistory::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR, DWORD_PTR self) {
    auto& history = *reinterpret_cast<EditHistory*>(self);
    switch (message) {
        case WM_UNDO:
        case EM_UNDO:
            return history.Undo() ? TRUE : FALSE;
        case EM_CANUNDO:
            return history.CanUndo() ? TRUE : FALSE;
        case EM_EMPTYUNDOBUFFER:
            history.done_.clear();
            history.undone_.clear();
            history.typing_ = false;
            break;
        case WM_KEYDOWN:
            if (KeyDown(VK_CONTROL) && !KeyDown(VK_MENU)) {
                if (wParam == 'Z') return (KeyDown(VK_SHIFT) ? history.Redo() : history.Undo()), 0;
                if (wParam == 'Y') return history.Redo(), 0;
            }
            break;
        case WM_CHAR:
            // What the keys of undo and redo type is no text.
            if (wParam == kCtrlZ || wParam == kCtrlY) return 0;
            break;
        case WM_SYSKEYDOWN:
            // Alt+Backspace, the control's other key for undo.
            if (wParam == VK_BACK) return history.Undo(), 0;
            break;
        case WM_SYSCHAR:
            if (wParam == VK_BACK) return 0;
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(window, SubclassProc, kSubclassId);
            history.edit_ = nullptr;
            break;
    }
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    switch (message) {
        case WM_SETTEXT:
            history.Restart();
            break;
        case WM_KEYDOWN:
            // Delete, and Shift+Insert, which pastes; the rest types
            // through WM_CHAR.
            if (wParam == VK_DELETE || wParam == VK_INSERT) history.TakeChange();
            break;
        case WM_CHAR:
        case WM_PASTE:
        case WM_CUT:
        case WM_CLEAR:
        case EM_REPLACESEL:
        case WM_IME_CHAR:
        case WM_IME_COMPOSITION:
        case WM_IME_ENDCOMPOSITION:
            if (history.edit_ != nullptr) history.TakeChange();
            break;
    }
    return result;
}
