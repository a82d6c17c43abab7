// A glossy push button that paints itself over the bar it stands on. It
// never takes the keyboard focus: it is worked with the mouse alone.
#pragma once

#include <windows.h>

#include <functional>
#include <string_view>

#include "ui/win32/window_owner.h"
#include "ui/window_settings.h"

class TrkVistaPanel;
namespace canvas {
class BufferedPaint;
}

class TrkGlassButton {
  public:
    TrkGlassButton() = default;
    ~TrkGlassButton();
    TrkGlassButton(const TrkGlassButton&) = delete;
    TrkGlassButton& operator=(const TrkGlassButton&) = delete;

    static void RegisterWindowClass(HINSTANCE instance);
    // A button at `left` on `bar`, as high as the bar, at the sizes of a
    // screen of 96 dots per inch until SetDpi.
    void Create(TrkVistaPanel& bar, std::u16string_view caption, int left, int width);
    HWND Handle() const { return handle_; }

    // The caption's font and the room beside it for a screen of `dpi` dots
    // per inch; the window that holds the button places and sizes it.
    void SetDpi(int dpi);

    bool Enabled() const;
    void SetEnabled(bool enabled);

    // Runs when the left mouse button is pressed and released over the
    // enabled button.
    std::function<void()> OnClick;

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    void PaintFace(canvas::BufferedPaint& paint) const;
    void PaintCaption(canvas::BufferedPaint& paint) const;
    bool ContainsPoint(LPARAM lParam) const;
    void SetHot(bool hot);

    friend TrkGlassButton* window_owner::OwnerOf<TrkGlassButton>(HWND, UINT, LPARAM);
    HWND handle_ = nullptr;
    TrkVistaPanel* bar_ = nullptr;
    HFONT font_ = nullptr;
    int dpi_ = 0;
    // The left button went down over this button and has not come up yet.
    bool pressed_ = false;
    // The mouse is over the button.
    bool hot_ = false;
};
