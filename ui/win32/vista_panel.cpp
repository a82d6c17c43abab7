/*
 * Registers and creates the bar's window and paints it pixel by pixel from ColourAt, which mixes
 * the shared bar colours by each pixel's place. The window procedure finds its panel through
 * window_owner::OwnerOf, so Create must pass `this` as the creation parameter. Painting runs under
 * RunGuarded, so an error goes to the error report rather than into the message loop.
 */
#include "ui/win32/vista_panel.h"

#include "ui/win32/canvas.h"
#include "ui/window_shell.h"

namespace {

constexpr wchar_t kClassName[] = L"TrkVistaPanel";

}  // namespace

void TrkVistaPanel::RegisterWindowClass(HINSTANCE instance) {
    const WNDCLASSEXW windowClass = window_owner::WindowClass(instance, WindowProc, kClassName);
    RegisterClassExW(&windowClass);
}

// The bar starts as wide as the parent's client area is now; `this` as the last argument is what
// OwnerOf takes up at WM_NCCREATE.
void TrkVistaPanel::Create(HWND parent, int height) {
    RECT client{};
    GetClientRect(parent, &client);
    handle_ = CreateWindowExW(
        0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, client.right, height,
        parent, nullptr, reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)),
        this);
}

window_settings::Rgb TrkVistaPanel::ColourAt(int x, int y, int width, int height) const {
    using namespace window_settings;
    // For a bar 27 high, middle is 13: rows 0 to 12 are the light half and rows 13 to 26 the dark
    // one.
    const int middle = height / 2;
    const double across = canvas::PlaceOf(x, width);
    if (y >= middle) return canvas::Mix(kBarLeft, kBarRight, across);
    // The light half first runs from kBarTop down to kBarMiddle, then is tinted towards kBarRight
    // by across × 70/255, so the tint's weight is about 0.27 where across reaches 1.
    const window_settings::Rgb light = canvas::Mix(kBarTop, kBarMiddle, canvas::PlaceOf(y, middle));
    return canvas::Mix(light, kBarRight, across * kBarUpperTintAlpha / 255.0);
}

void TrkVistaPanel::Paint() {
    canvas::BufferedPaint paint(handle_);
    for (int y = 0; y < paint.height(); ++y) {
        for (int x = 0; x < paint.width(); ++x)
            paint.SetPixel(x, y, ColourAt(x, y, paint.width(), paint.height()));
    }
}

LRESULT CALLBACK TrkVistaPanel::WindowProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    auto* panel = window_owner::OwnerOf<TrkVistaPanel>(window, message, lParam);
    if (panel == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_ERASEBKGND:
            // Every pixel is painted in WM_PAINT.
            return 1;
        case WM_PAINT:
            RunGuarded([panel] { panel->Paint(); });
            return 0;
        case WM_SIZE:
            // The gradient runs across the whole width, and the buttons show
            // it through their gloss: all of it changes with the width.
            RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
