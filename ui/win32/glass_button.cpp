/*
 * Draws and runs a push button that lies over a TrkVistaPanel bar. Each paint fills the face, then
 * the frame and the caption. The face is either the flat pressed colour, or each pixel of the bar
 * behind it whitened by a gloss that varies down the height, plus a hover tint. The mouse handlers
 * keep `pressed_` and `hot_`, which painting reads, and fire OnClick on a release over the enabled
 * button. RegisterWindowClass must run before Create, and Create sets `bar_`, which PaintFace
 * reads for every pixel.
 */
#include "ui/win32/glass_button.h"

#include <windowsx.h>

#include <string>

#include "ui/win32/canvas.h"
#include "ui/win32/vista_panel.h"
#include "ui/win32/win32_settings.h"
#include "ui/window_shell.h"

namespace {

constexpr wchar_t kClassName[] = L"TrkGlassButton";
constexpr window_settings::Rgb kWhite{255, 255, 255};
// The least room between the caption and each side, at 96 dots per inch.
constexpr int kCaptionPadding = 2;

// The share of the full gloss at `place` (0 the top, 1 the foot), between the
// stops of the shared gloss setting.
double GlossShare(double place) {
    // Interpolates in a straight line between the two stops around `place`. With stops (0, 1.0)
    // and (0.5, 0.4), place 0.25 gives 1.0 + (0.4 − 1.0) × 0.25 / 0.5 = 0.7. Places before the
    // first stop or past the last take that stop's share. The stops must rise in place, with no
    // two at one place, or the division is by zero.
    const auto& stops = window_settings::kButtonGloss;
    if (place <= stops.front().place) return stops.front().share;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (place <= stops[i].place) {
            const auto& from = stops[i - 1];
            const auto& to = stops[i];
            return from.share +
                   (to.share - from.share) * (place - from.place) / (to.place - from.place);
        }
    }
    return stops.back().share;
}

}  // namespace

TrkGlassButton::~TrkGlassButton() {
    if (font_ != nullptr) DeleteObject(font_);
}

void TrkGlassButton::RegisterWindowClass(HINSTANCE instance) {
    const WNDCLASSEXW windowClass = window_owner::WindowClass(instance, WindowProc, kClassName);
    RegisterClassExW(&windowClass);
}

void TrkGlassButton::Create(TrkVistaPanel& bar, std::u16string_view caption, int left, int width) {
    bar_ = &bar;
    // Makes the font before the window exists, so the first WM_PAINT has one; `handle_` is still
    // null, so nothing is invalidated.
    SetDpi(kDesignDpi);
    RECT barArea{};
    // The bar's client height at this moment gives the button its height; later changes to the bar
    // do not resize it.
    GetClientRect(bar.Handle(), &barArea);
    // No WS_TABSTOP: the button is never a stop of the keyboard.
    CreateWindowExW(0, kClassName, ToWide(caption).c_str(), WS_CHILD | WS_VISIBLE, left, 0, width,
                    barArea.bottom, bar.Handle(), nullptr,
                    reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(bar.Handle(), GWLP_HINSTANCE)),
                    this);
}

void TrkGlassButton::SetDpi(int dpi) {
    HFONT font = CreateFontOf(window_settings::kButtonFont, dpi);
    // The old font is freed only once the new one is made; the destructor frees the last one.
    if (font_ != nullptr) DeleteObject(font_);
    font_ = font;
    dpi_ = dpi;
    if (handle_ != nullptr) InvalidateRect(handle_, nullptr, FALSE);
}

bool TrkGlassButton::Enabled() const {
    return IsWindowEnabled(handle_) != FALSE;
}

void TrkGlassButton::SetEnabled(bool enabled) {
    EnableWindow(handle_, enabled ? TRUE : FALSE);
}

void TrkGlassButton::Paint() {
    canvas::BufferedPaint paint(handle_);
    PaintFace(paint);
    PaintCaption(paint);
}

void TrkGlassButton::PaintFace(canvas::BufferedPaint& paint) const {
    // Pressed but dragged off the button, it shows the glossy face again, as the click would not
    // happen there.
    if (pressed_ && hot_) {
        for (int y = 0; y < paint.height(); ++y) {
            for (int x = 0; x < paint.width(); ++x)
                paint.SetPixel(x, y, window_settings::kButtonPressed);
        }
    } else {
        // The gloss lies over the whole height, strongest at the top, and lets
        // the bar behind the button show through.
        RECT barArea{};
        GetClientRect(bar_->Handle(), &barArea);
        POINT origin{0, 0};
        // Puts the button's top-left corner in the bar's client coordinates, so ColourAt samples
        // the very pixel of the bar behind each pixel.
        MapWindowPoints(handle_, bar_->Handle(), &origin, 1);
        // If kButtonGlossLevel is an integer, 255 × level / 100 truncates first: a level of 30
        // gives 76, and a strength of 76 / 255 ≈ 0.298.
        const double glossStrength = 255 * window_settings::kButtonGlossLevel / 100 / 255.0;
        // A disabled button shows no hover.
        const bool lit = Enabled() && hot_;
        for (int y = 0; y < paint.height(); ++y) {
            const double gloss = glossStrength * GlossShare(canvas::PlaceOf(y, paint.height()));
            for (int x = 0; x < paint.width(); ++x) {
                const window_settings::Rgb behind =
                    bar_->ColourAt(origin.x + x, origin.y + y, barArea.right, barArea.bottom);
                window_settings::Rgb face = canvas::Mix(behind, kWhite, gloss);
                if (lit)
                    face = canvas::Mix(face, kWhite, window_settings::kButtonHoverAlpha / 255.0);
                paint.SetPixel(x, y, face);
            }
        }
    }
    paint.DrawFrame(window_settings::kButtonFrame);
}

void TrkGlassButton::PaintCaption(canvas::BufferedPaint& paint) const {
    // Room for the terminator, then cut to the count actually copied, which drops it.
    std::wstring caption(static_cast<std::size_t>(GetWindowTextLengthW(handle_)) + 1, L'\0');
    caption.resize(static_cast<std::size_t>(
        GetWindowTextW(handle_, caption.data(), static_cast<int>(caption.size()))));

    const HGDIOBJ oldFont = SelectObject(paint.dc(), font_);
    SetBkMode(paint.dc(), TRANSPARENT);
    SetTextColor(paint.dc(), ToColorRef(Enabled() ? window_settings::kButtonText
                                                  : window_settings::kButtonDisabledText));
    const int padding = ScaledToDpi(kCaptionPadding, dpi_);
    RECT area{padding, 0, paint.width() - padding, paint.height()};
    // DT_VCENTER works only with DT_SINGLELINE; DT_NOPREFIX shows "&" as itself, and
    // DT_END_ELLIPSIS cuts a caption wider than the padded area.
    DrawTextW(paint.dc(), caption.c_str(), static_cast<int>(caption.size()), &area,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(paint.dc(), oldFont);
}

bool TrkGlassButton::ContainsPoint(LPARAM lParam) const {
    RECT area{};
    GetClientRect(handle_, &area);
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return PtInRect(&area, point) != FALSE;
}

void TrkGlassButton::SetHot(bool hot) {
    if (hot == hot_) return;
    hot_ = hot;
    InvalidateRect(handle_, nullptr, FALSE);
}

LRESULT TrkGlassButton::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            // Paint covers every pixel, so skipping the erase avoids a flash of background.
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_LBUTTONDOWN:
            // The focus stays where it is: no SetFocus here.
            pressed_ = true;
            SetCapture(handle_);
            // Clearing `hot_` first makes SetHot(true) always invalidate, so the pressed face
            // shows even when the mouse was already hot.
            hot_ = false;
            SetHot(true);
            return 0;
        case WM_MOUSEMOVE:
            // Under capture, moves arrive outside the button too, and `hot_` follows the pointer
            // in and out.
            if (pressed_) {
                SetHot(ContainsPoint(lParam));
            } else if (!hot_) {
                // Asked once on each entry, while `hot_` is false; the WM_MOUSELEAVE that follows
                // ends the tracking.
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, handle_, 0};
                TrackMouseEvent(&track);
                SetHot(true);
            }
            return 0;
        case WM_MOUSELEAVE:
            // During a press the capture, not tracking, decides `hot_`.
            if (!pressed_) SetHot(false);
            return 0;
        case WM_LBUTTONUP: {
            if (!pressed_) return 0;
            pressed_ = false;
            // ReleaseCapture sends WM_CAPTURECHANGED, which does nothing here because `pressed_`
            // is already false.
            ReleaseCapture();
            const bool over = ContainsPoint(lParam);
            SetHot(over);
            InvalidateRect(handle_, nullptr, FALSE);
            // Shows the released face before OnClick runs.
            UpdateWindow(handle_);
            if (over && Enabled() && OnClick) OnClick();
            return 0;
        }
        case WM_CAPTURECHANGED:
            // Losing the capture in the middle of a press cancels it with no click.
            if (pressed_) {
                pressed_ = false;
                SetHot(false);
            }
            return 0;
        case WM_ENABLE:
            pressed_ = false;
            hot_ = false;
            InvalidateRect(handle_, nullptr, FALSE);
            return 0;
        case WM_SETTEXT: {
            // The default handler stores the new text; the caption is then repainted from it.
            const LRESULT result = DefWindowProcW(handle_, message, wParam, lParam);
            InvalidateRect(handle_, nullptr, FALSE);
            return result;
        }
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

LRESULT CALLBACK TrkGlassButton::WindowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    auto* button = window_owner::OwnerOf<TrkGlassButton>(window, message, lParam);
    // Messages that come before OwnerOf finds the button, and WM_NCDESTROY, get only the default
    // handling.
    if (button == nullptr || message == WM_NCDESTROY)
        return DefWindowProcW(window, message, wParam, lParam);
    LRESULT result = 0;
    RunGuarded([&] { result = button->HandleMessage(message, wParam, lParam); });
    return result;
}
