// The editor's first lines set apart by a band of colour beside them, in a
// left margin of the editor control, wherever they scroll to, and a rule of
// the same colour under the last of them across the margin.
//
// The EDIT control paints all of its text on one background, and paints much
// of it outside WM_PAINT while the user types or selects; anything painted
// over its text would be painted over again, or mixed with what it paints
// next. Its margin holds no text: the control only ever fills it with its
// background, in WM_PAINT, after which the mark is filled in again. The mark
// is a plain fill, so filling it twice changes nothing.
#pragma once

#include <windows.h>

#include <cstddef>

#include "ui/win32/win32_settings.h"
#include "ui/window_settings.h"

class HeaderMarginMark {
  public:
    HeaderMarginMark() = default;
    ~HeaderMarginMark();
    HeaderMarginMark(const HeaderMarginMark&) = delete;
    HeaderMarginMark& operator=(const HeaderMarginMark&) = delete;

    // Makes the left margin of `memo` and marks it in `colour` beside the
    // first `lines` lines from now on, at the sizes of a screen of 96 dots
    // per inch until SetDpi. The mark follows the control's font, set before
    // or after.
    void Attach(HWND memo, std::size_t lines, window_settings::Rgb colour);
    // The margin and the mark for a screen of `dpi` dots per inch.
    void SetDpi(int dpi);

  private:
    // The two parts of the mark in the control's client area, each empty
    // where it is out of view.
    struct Place {
        RECT band{};
        RECT rule{};
    };

    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
    void SetMargin();
    Place MarkPlace() const;
    void PaintMark();
    void FollowLines();

    HWND memo_ = nullptr;
    std::size_t lines_ = 0;
    HBRUSH brush_ = nullptr;
    int lineHeight_ = 0;
    int bandWidth_ = kHeaderBandWidth;
    int marginWidth_ = kHeaderMarginWidth;
    int ruleHeight_ = kHeaderRuleHeight;
    // The mark as last painted.
    Place painted_;
    // Set while the mark's place is being asked of the control, whose answers
    // come back through SubclassProc.
    bool measuring_ = false;
};
