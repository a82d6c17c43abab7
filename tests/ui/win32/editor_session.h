// The editor program started as a process of its own and worked from outside
// with Win32 calls, as a person would work it: its buttons clicked, its
// editor typed into, its open dialog answered and its message boxes read and
// dismissed.
#pragma once

#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/ui/window_cases.h"

using window_cases::Dismissal;

// A message box or task dialog as it was up on the screen.
struct SeenBox {
    std::wstring title;
    // The texts of its static controls, one line each.
    std::wstring text;
    std::vector<std::wstring> buttons;
    std::wstring defaultButton;
    bool hasIcon = false;

    // A question offers a choice; a notice has its OK button alone.
    bool IsQuestion() const { return buttons.size() > 1; }
};

// The answer to a question: a click on the button with this label, or a
// dismissal by a key or by the close button.
struct Answer {
    Answer(const wchar_t* label) : button(label) {}
    Answer(std::wstring label) : button(std::move(label)) {}
    Answer(Dismissal way) : how(way) {}
    Dismissal how = Dismissal::Click;
    std::wstring button;
};

class EditorSession {
  public:
    // Starts the editor program beside this test program and waits for its
    // window. Check started() before using it.
    EditorSession();
    // How the program is started otherwise.
    struct Start {
        // The command line after the program's name.
        std::wstring arguments;
        // The current folder it starts in; this program's when empty.
        std::wstring folder;
        // Takes its standard output and error streams (see Output, Errors)
        // instead of waiting for its window.
        bool capture = false;
        // Gives it neither streams nor this program's console, as the
        // desktop starts it; does not wait for its window either.
        bool detached = false;
        // Where it keeps its window's size and place for the next start
        // (its %APPDATA%); a fresh folder of the session's when empty, so
        // that it starts as at a first start.
        std::wstring keptFolder;
    };
    explicit EditorSession(const Start& start);
    // Closes the editor when it still runs, and ends it when it will not go
    // or asks a question.
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    bool started() const { return form != nullptr; }
    // Why started() is false, for the message of a failed check.
    std::string WhyNotStarted();

    // Waits for the program to end; its exit code, or nothing when it still
    // runs after `timeout`.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool Exited() const;
    // What the program wrote to its standard output and error streams, once
    // it has ended; for a session that captures them.
    std::string Output();
    std::string Errors();

    HWND form = nullptr;
    HWND memo = nullptr;
    HWND bar = nullptr;
    HWND load = nullptr;
    HWND save = nullptr;

    // The control that has the keyboard focus in the editor's thread.
    HWND FocusedWindow() const;

    std::wstring EditorText() const;
    void SetEditorText(const std::wstring& text);

    // Clicks the button and runs its command to its end, answering what
    // comes up (see AnswerUntil). False when the command did not end in time.
    bool Click(HWND button);
    // Sends `message` to `window` from another thread and answers what comes
    // up until the window has handled it; its result, or nothing when it did
    // not end in time.
    std::optional<LRESULT> Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Answers the program's boxes and dialogs as they come up, until `done`
    // holds while none is up: every open dialog takes the next of
    // dialogAnswers (a name to confirm, or nothing to cancel); every box is
    // noted in boxes, a notice dismissed with the next of dismissals (a click
    // on OK when none is left) and a question answered with the next of
    // answers. False when `done` did not come in time.
    bool AnswerUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Whether a box or dialog of the program is up, other than a standing
    // one.
    bool BoxShown() const;
    // Waits until the window has handled what came before, once no box is
    // up: a message sent now comes back only when the program is in its
    // message loop again. False when the window is gone.
    bool WaitUntilHandled();
    // Dialogs that stay up beside the window while it is worked, such as the
    // find dialog: nothing answers them, and a box is looked for past them.
    std::vector<HWND> standingDialogs;
    // The first dialog or box up that the window owns, other than a standing
    // one; null when there is none.
    HWND OwnedDialog() const;

    std::deque<std::optional<std::wstring>> dialogAnswers;
    // What the name box of each open dialog held when it came up.
    std::vector<std::wstring> offeredNames;
    std::deque<Dismissal> dismissals;
    // A click on a button that the question lacks fails the test, and Escape
    // answers it.
    std::deque<Answer> answers;
    // Given to every question that finds no answer waiting. Without it, such
    // a question is counted as unexpected and answered with Escape.
    std::optional<Answer> standingAnswer;
    int unexpectedQuestions = 0;
    std::vector<SeenBox> boxes;
    std::vector<std::wstring> BoxTexts() const;
    std::vector<std::wstring> Notices() const;
    std::vector<std::wstring> Questions() const;

    // The text of the tooltip that is up; empty when none is.
    std::wstring ShownTip() const;
    // Moves the mouse over the middle of `window`, as a person does.
    void Hover(HWND window);

    // Presses a key as the keyboard does, with the given modifier keys held.
    void PressKey(WORD key, const std::vector<WORD>& modifiers = {});
    // Types the text into the editor's focused control.
    void Type(const std::wstring& text);

    // Drops the files with these full paths on `window` at its client point
    // (20, 20), as the shell drops files from another program: on the window
    // itself or the nearest of its parents that takes files. False when none
    // takes them.
    bool DropFiles(HWND window, const std::vector<std::wstring>& paths);

    // Tells the window that its monitor now has `dpi` dots per inch, with
    // the place that the system suggests for it there, as Windows does when
    // the window moves to a monitor of other dots per inch. False when the
    // message cannot be posted.
    bool ChangeDpi(int dpi, const RECT& suggested);

  private:
    void Launch(const Start& start);
    // A copy of `size` bytes at `data` in the program's own memory, where
    // messages that carry a pointer must point; null when it cannot be made.
    void* CopyIntoProgram(const void* data, std::size_t size);
    void FindWindows();
    // Whether the box or dialog is the active window of the program, with
    // the focus in it.
    bool HasFocus(HWND dialog) const;
    void AnswerOpenDialog(HWND dialog);
    void NoteAndAnswerBox(HWND dialog);

    PROCESS_INFORMATION process_{};
    std::optional<TestFolder> keptFolder_;
    DWORD launchError_ = 0;
    HANDLE output_ = nullptr;
    HANDLE errors_ = nullptr;
};

// The full path of the editor program: beside this test program.
std::wstring EditorProgramPath();
