// The find dialog of Ctrl+F: the system's own, modeless, beside the window.
// It stays up while the user searches, and hands each "Find Next" to its
// owner as the registered FINDMSGSTRING message.
#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <commdlg.h>

#include <string>

class TFindDialog {
  public:
    TFindDialog() = default;
    TFindDialog(const TFindDialog&) = delete;
    TFindDialog& operator=(const TFindDialog&) = delete;

    // The text last asked for, which the dialog offers again when it opens.
    std::u16string FindWhat;

    // Opens the dialog, owned by `owner`, or brings it forward when it is up.
    // False when the system cannot make it.
    bool Execute(HWND owner);
    // Lets the dialog take its keys (Tab, Enter, Escape) from the message
    // loop; true when the message was the dialog's.
    bool TakesMessage(MSG& message);
    // Moves the dialog, where it covers any of `found` (a place on the
    // screen), clear of it as Notepad moves its own: above it where the work
    // area leaves room, else below, `gap` pixels away; never over `bar`, the
    // title bar and the buttons of `window` (all on the screen). Where
    // neither side has room, it goes beside the window.
    void MoveClearOf(const RECT& found, const RECT& window, const RECT& bar, int gap);

    // The message that the dialog sends its owner.
    static UINT Message();
    // What a FINDMSGSTRING message says. Called with its `lParam` once the
    // owner gets it: takes the text of a "Find Next", and forgets the window
    // once the dialog closes.
    enum class Request { kNone, kFindNext, kClosed };
    Request Take(LPARAM lParam);

  private:
    HWND handle_ = nullptr;
    // The dialog writes into these while it is up, so they live as long as
    // the dialog does.
    FINDREPLACEW request_{};
    wchar_t buffer_[256] = {};
};
