// Painting a window pixel by pixel: its client area is drawn into a bitmap in
// memory and copied onto the screen in one go, so nothing flickers.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ui/window_settings.h"

namespace canvas {

using window_settings::Rgb;

// `from` moved towards `to` by `share` (0 stays at `from`, 1 reaches `to`).
Rgb Mix(Rgb from, Rgb to, double share);

// Where a pixel's centre lies along a span of `length` pixels: 0 at its start,
// 1 at its end, as a gradient over that span samples it.
inline double PlaceOf(int pixel, int length) {
    return length > 0 ? (pixel + 0.5) / length : 0.0;
}

// Between BeginPaint and EndPaint of one WM_PAINT: pixels set here and GDI
// drawing on dc() reach the window when it ends.
class BufferedPaint {
  public:
    explicit BufferedPaint(HWND window);
    ~BufferedPaint();
    BufferedPaint(const BufferedPaint&) = delete;
    BufferedPaint& operator=(const BufferedPaint&) = delete;

    HDC dc() const { return memory_; }
    int width() const { return width_; }
    int height() const { return height_; }

    void SetPixel(int x, int y, Rgb colour);
    // The outline one pixel wide along the edges of the whole area.
    void DrawFrame(Rgb colour);

  private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    std::uint32_t* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace canvas
