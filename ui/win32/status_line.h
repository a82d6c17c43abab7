// The line under the editor: the loaded file at its left, its folders cut
// with an ellipsis where the window is too narrow, and the state of the text
// at its right. What it says is decided by the shell (StatusLineOf); its
// window text (WM_GETTEXT) is the whole line, which screen readers and the
// tests read.
#pragma once

#include <windows.h>

#include "ui/status_line.h"
#include "ui/win32/window_owner.h"

class TStatusLine {
  public:
    TStatusLine() = default;
    ~TStatusLine();
    TStatusLine(const TStatusLine&) = delete;
    TStatusLine& operator=(const TStatusLine&) = delete;

    static void RegisterWindowClass(HINSTANCE instance);
    void Create(HWND parent);
    HWND Handle() const { return handle_; }

    // The font of the window's text at `dpi` dots per inch.
    void SetDpi(int dpi);
    void Show(const StatusLine& line);

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();

    friend TStatusLine* window_owner::OwnerOf<TStatusLine>(HWND, UINT, LPARAM);
    HWND handle_ = nullptr;
    HFONT font_ = nullptr;
    int dpi_ = 96;
    StatusLine shown_;
};
