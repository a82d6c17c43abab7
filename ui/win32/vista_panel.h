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

    // The colour of the bar at (x, y) when it is width × height: the upper
    // half runs from Color1 at the top to Color2 at the middle; the lower
    // half from Color3 at the left edge to Color4 at the right edge, which
    // also tints the upper half. The buttons on the bar paint over it.
    window_settings::Rgb ColourAt(int x, int y, int width, int height) const;

    window_settings::Rgb Color1 = window_settings::kBarTop;
    window_settings::Rgb Color2 = window_settings::kBarMiddle;
    window_settings::Rgb Color3 = window_settings::kBarLeft;
    window_settings::Rgb Color4 = window_settings::kBarRight;

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();

    friend TrkVistaPanel* window_owner::OwnerOf<TrkVistaPanel>(HWND, UINT, LPARAM);
    HWND handle_ = nullptr;
};
