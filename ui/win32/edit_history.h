// Undo and redo at any depth for the editor, a plain edit control, whose own
// undo keeps one change and toggles it back and forth.
//
// The history is the window's, not the control's: each change that reaches
// the control (typing, Backspace and Delete, cut, paste, the IME) is taken as
// the text it removed and the text it put in its place, found by comparing
// the text with the one before. The control's undo messages and keys (Ctrl+Z,
// Alt+Backspace, its context menu's Undo) go to the history; Ctrl+Y and
// Ctrl+Shift+Z redo, as in the Qt window. Text set as a whole (a file
// loaded) starts a new history, as loading a file does in any editor.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

class EditHistory {
  public:
    EditHistory() = default;
    ~EditHistory();
    EditHistory(const EditHistory&) = delete;
    EditHistory& operator=(const EditHistory&) = delete;

    // Keeps the history of the edit control `edit` from its text now on.
    void Attach(HWND edit);

    // Takes back the last change not taken back, selecting the text it
    // brings back; false when there is none.
    bool Undo();
    // Makes the last change taken back again; false when there is none.
    bool Redo();
    bool CanUndo() const { return !done_.empty(); }
    bool CanRedo() const { return !undone_.empty(); }

  private:
    // At `at`, `removed` gave way to `inserted`.
    struct Change {
        std::size_t at = 0;
        std::wstring removed;
        std::wstring inserted;
    };

    std::wstring ControlText() const;
    // Forgets every change: the control's text is where undo stops.
    void Restart();
    // Compares the control's text with the one before and keeps what changed.
    void TakeChange();
    // Whether `change`, one character typed or erased, goes with the last
    // change kept into one step of undo, as a word typed does.
    bool Extends(const Change& change) const;
    // Puts `with` in place of the `length` characters at `at`.
    void Replace(std::size_t at, std::size_t length, const std::wstring& with);

    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);

    HWND edit_ = nullptr;
    std::wstring text_;
    std::vector<Change> done_;
    std::vector<Change> undone_;
    // Typing may go on in the last change kept: nothing else came between.
    bool typing_ = false;
    // The history itself is changing the text.
    bool replacing_ = false;
};
