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
#include <vector>

// A message box or task dialog as it was up on the screen.
struct SeenBox {
    std::wstring title;
    // The texts of its static controls, one line each.
    std::wstring text;
    std::vector<std::wstring> buttons;
    std::wstring defaultButton;
    bool hasIcon = false;
};

// How a box is dismissed.
enum class Dismissal { kClickOk, kEnter, kEscape, kCloseButton };

// True once `condition` holds, false when `timeout` passed first.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

std::wstring WindowText(HWND window);
std::wstring ClassOf(HWND window);
// The place of `window` in the client area of `parent`.
RECT PlaceIn(HWND window, HWND parent);

class EditorSession {
  public:
    // Starts the editor program beside this test program and waits for its
    // window. Check started() before using it.
    EditorSession();
    // Closes the editor when it still runs, and ends it when it will not go.
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    bool started() const { return form != nullptr; }

    // Waits for the program to end; its exit code, or nothing when it still
    // runs after `timeout`.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    HWND form = nullptr;
    HWND memo = nullptr;
    HWND bar = nullptr;
    HWND load = nullptr;
    HWND save = nullptr;

    // The control that has the keyboard focus in the editor's thread.
    HWND FocusedWindow() const;

    std::wstring EditorText() const;
    void SetEditorText(const std::wstring& text);

    // Clicks the button and runs its command to its end: every open dialog
    // that comes up takes the next of dialogAnswers (a name to confirm, or
    // nothing to cancel) and every other box is noted in boxes and dismissed
    // with the next of dismissals (a click on OK when none is left). False
    // when the command did not end in time.
    bool Click(HWND button);

    std::deque<std::optional<std::wstring>> dialogAnswers;
    // What the name box of each open dialog held when it came up.
    std::vector<std::wstring> offeredNames;
    std::deque<Dismissal> dismissals;
    std::vector<SeenBox> boxes;
    std::vector<std::wstring> BoxTexts() const;

    // Presses a key as the keyboard does, with the given modifier keys held.
    void PressKey(WORD key, const std::vector<WORD>& modifiers = {});
    // Types the text into the editor's focused control.
    void Type(const std::wstring& text);

  private:
    void AnswerOpenDialog(HWND dialog);
    void NoteAndDismissBox(HWND dialog);

    PROCESS_INFORMATION process_{};
};

// The full path of the editor program: beside this test program.
std::wstring EditorProgramPath();

// Writes the screen as Xvfb shows it into `pngPath` (a path of the machine
// that runs Wine) and gives its pixels, as rows of RGB bytes; nothing when it
// cannot be taken. Works under Wine alone, which starts the machine's own
// programs (here ImageMagick's import) for a Windows program.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    COLORREF Pixel(int x, int y) const;
};
std::optional<Screenshot> TakeScreenshot(const std::string& pngPath, std::string& error);
