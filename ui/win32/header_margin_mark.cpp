#include "ui/win32/header_margin_mark.h"

#include <commctrl.h>

#include <algorithm>

#include "ui/win32/win32_settings.h"

namespace {

// The subclass of the editor that keeps the band.
constexpr UINT_PTR kSubclassId = 1;

// The height of the control's lines: the height of its font, as the control
// itself spaces them.
int LineHeightOf(HWND memo) {
    HDC dc = GetDC(memo);
    const HGDIOBJ oldFont =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(memo, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, oldFont);
    ReleaseDC(memo, dc);
    return metrics.tmHeight;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

HeaderMarginMark::~HeaderMarginMark() {
    if (memo_ != nullptr && IsWindow(memo_)) RemoveWindowSubclass(memo_, SubclassProc, kSubclassId);
    if (brush_ != nullptr) DeleteObject(brush_);
}

void HeaderMarginMark::Attach(HWND memo, std::size_t lines, window_settings::Rgb colour) {
    memo_ = memo;
    lines_ = lines;
    brush_ = CreateSolidBrush(ToColorRef(colour));
    lineHeight_ = LineHeightOf(memo);
    SetMargin();
    SetWindowSubclass(memo, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    InvalidateRect(memo, nullptr, TRUE);
}

void HeaderMarginMark::SetDpi(int dpi) {
    bandWidth_ = ScaledToDpi(kHeaderBandWidth, dpi);
    marginWidth_ = ScaledToDpi(kHeaderMarginWidth, dpi);
    ruleHeight_ = ScaledToDpi(kHeaderRuleHeight, dpi);
    if (memo_ == nullptr) return;
    SetMargin();
    // The text moves with the margin.
    InvalidateRect(memo_, nullptr, TRUE);
    FollowLines();
}

void HeaderMarginMark::SetMargin() {
    SendMessageW(memo_, EM_SETMARGINS, EC_LEFTMARGIN, MAKELPARAM(marginWidth_, 0));
}

HeaderMarginMark::Place HeaderMarginMark::MarkPlace() const {
    // The control draws its lines one line height apart from the top of its
    // formatting rectangle down, the first visible line first.
    RECT format{};
    SendMessageW(memo_, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    const auto first = static_cast<long>(SendMessageW(memo_, EM_GETFIRSTVISIBLELINE, 0, 0));
    const auto count = static_cast<long>(SendMessageW(memo_, EM_GETLINECOUNT, 0, 0));
    const long marked = std::min(count, static_cast<long>(lines_));
    const long top = format.top + (0 - first) * lineHeight_;
    const long foot = format.top + (marked - first) * lineHeight_;

    Place place;
    place.band = RECT{0, std::max(top, format.top), bandWidth_, std::min(foot, format.bottom)};
    if (place.band.bottom <= place.band.top) place.band = RECT{};
    // The rule is whole or not there: in the last pixels of the last marked
    // line, up to where the text begins.
    if (foot - ruleHeight_ >= format.top && foot <= format.bottom)
        place.rule = RECT{0, foot - ruleHeight_, format.left, foot};
    return place;
}

void HeaderMarginMark::PaintMark() {
    measuring_ = true;
    const Place place = MarkPlace();
    measuring_ = false;
    HDC dc = GetDC(memo_);
    for (const RECT& part : {place.band, place.rule}) {
        if (!IsRectEmpty(&part)) FillRect(dc, &part, brush_);
    }
    ReleaseDC(memo_, dc);
    painted_ = place;
}

// After anything that may move the lines (typing, scrolling, a new text, a new
// size): where the mark has moved, the control fills its old place with its
// background at its next paint, and the mark follows after it.
void HeaderMarginMark::FollowLines() {
    measuring_ = true;
    const Place place = MarkPlace();
    measuring_ = false;
    if (SameRect(place.band, painted_.band) && SameRect(place.rule, painted_.rule)) return;
    RECT stale{};
    for (const RECT& part : {place.band, place.rule, painted_.band, painted_.rule})
        UnionRect(&stale, &stale, &part);
    InvalidateRect(memo_, &stale, TRUE);
    painted_ = place;
}

LRESULT CALLBACK HeaderMarginMark::SubclassProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam, UINT_PTR, DWORD_PTR self) {
    auto& mark = *reinterpret_cast<HeaderMarginMark*>(self);
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    if (mark.measuring_) return result;
    switch (message) {
        case WM_PAINT:
            mark.PaintMark();
            break;
        case WM_SETFONT:
            // A new font brings new line heights and resets the margins.
            mark.lineHeight_ = LineHeightOf(window);
            mark.SetMargin();
            mark.FollowLines();
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(window, SubclassProc, kSubclassId);
            mark.memo_ = nullptr;
            break;
        default:
            mark.FollowLines();
    }
    return result;
}
