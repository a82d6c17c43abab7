/*
 * Paints a window through a 32-bit top-down DIB section selected into a memory DC. The constructor
 * opens the paint, SetPixel, DrawFrame and dc() draw into the bitmap, and the destructor copies it
 * to the window and frees it. Mix blends colours channel by channel.
 */
#include "ui/win32/canvas.h"

#include <algorithm>
#include <cmath>

namespace canvas {

namespace {

std::uint8_t MixChannel(std::uint8_t from, std::uint8_t to, double share) {
    // Mixing 0 to 255 by 0.5 gives 127.5, which rounds to 128.
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * share));
}

}  // namespace

Rgb Mix(Rgb from, Rgb to, double share) {
    // Clamping keeps each channel within 0 to 255.
    share = std::clamp(share, 0.0, 1.0);
    return {MixChannel(from.red, to.red, share), MixChannel(from.green, to.green, share),
            MixChannel(from.blue, to.blue, share)};
}

BufferedPaint::BufferedPaint(HWND window) : window_(window) {
    HDC screen = BeginPaint(window, &paint_);
    RECT client{};
    GetClientRect(window, &client);
    width_ = std::max(0, static_cast<int>(client.right));
    height_ = std::max(0, static_cast<int>(client.bottom));

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    // The bitmap is at least 1 by 1, even for an empty client area.
    info.bmiHeader.biWidth = std::max(width_, 1);
    // With a negative height, row y starts at y * width_, as SetPixel counts it.
    info.bmiHeader.biHeight = -std::max(height_, 1);  // rows from the top down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    memory_ = CreateCompatibleDC(screen);
    bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels_ = static_cast<std::uint32_t*>(bits);
    if (memory_ != nullptr && bitmap_ != nullptr) {
        oldBitmap_ = SelectObject(memory_, bitmap_);
    } else {
        // Out of GDI resources: paint nothing rather than fail.
        width_ = height_ = 0;
    }
}

BufferedPaint::~BufferedPaint() {
    if (oldBitmap_ != nullptr) {
        // Flushes pending GDI drawing on dc() before the copy reads the bitmap.
        GdiFlush();
        BitBlt(paint_.hdc, 0, 0, width_, height_, memory_, 0, 0, SRCCOPY);
        SelectObject(memory_, oldBitmap_);
    }
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    if (memory_ != nullptr) DeleteDC(memory_);
    // EndPaint runs even after a failed allocation, ending the paint opened in the constructor.
    EndPaint(window_, &paint_);
}

void BufferedPaint::SetPixel(int x, int y, Rgb colour) {
    // The pixel is stored as 0x00RRGGBB. x must lie in [0, width_) and y in [0, height_).
    pixels_[y * width_ + x] = std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 |
                              std::uint32_t{colour.blue};
}

void BufferedPaint::DrawFrame(Rgb colour) {
    // After an allocation failure both sizes are 0, and pixels_ may be null.
    if (width_ == 0 || height_ == 0) return;
    for (int x = 0; x < width_; ++x) {
        SetPixel(x, 0, colour);
        SetPixel(x, height_ - 1, colour);
    }
    for (int y = 0; y < height_; ++y) {
        SetPixel(0, y, colour);
        SetPixel(width_ - 1, y, colour);
    }
}

}  // namespace canvas
