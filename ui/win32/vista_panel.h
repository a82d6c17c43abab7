// A bar that paints itself with a four-colour gradient: light in its upper
// half, dark from the middle down, tinted from left to right.
#pragma once

#include <windows.h>

#include "ui/win32/window_owner.h"
#include "ui/window_settings.h"

class TrkVistaPanel {
  public:
    TrkVistaPanel() = default;
    TrkVistaPanel(const TrkVistaPanel&) = delete;
    TrkVistaPanel& operator=(const TrkVistaPanel&) = delete;

    static void RegisterWindowClass(HINSTANCE instance);
    void Create(HWND parent, int height);
    HWND Handle() const { return handle_; }

    // The colour of the bar at (x, y) when it is width × height, from the
    // shared settings of the bar (window_settings::kBarTop and the rest).
    // The buttons on the bar paint over it.
    window_settings::Rgb ColourAt(int x, int y, int width, int height) const;

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();

    friend TrkVistaPanel* window_owner::OwnerOf<TrkVistaPanel>(HWND, UINT, LPARAM);
    HWND handle_ = nullptr;
};
