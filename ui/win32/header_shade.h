// The editor's first lines set apart by a band of colour beside them, in a
// left margin of the editor control, wherever they scroll to.
//
// The EDIT control paints all of its text on one background, and paints much
// of it outside WM_PAINT while the user types or selects; anything painted
// over its text would be painted over again, or mixed with what it paints
// next. Its margin holds no text: the control only ever fills it with its
// background, in WM_PAINT, after which the band is filled in again. The band
// is a plain fill, so filling it twice changes nothing.
#pragma once

#include <windows.h>

#include <cstddef>

#include "ui/window_settings.h"

class HeaderShade {
  public:
    HeaderShade() = default;
    ~HeaderShade();
    HeaderShade(const HeaderShade&) = delete;
    HeaderShade& operator=(const HeaderShade&) = delete;

    // Makes the left margin of `memo` and shades it beside the first `lines`
    // lines from now on. The control's font must be set already.
    void Attach(HWND memo, std::size_t lines, window_settings::Rgb colour);

    // Where the band lies now in the control's client area: beside those of
    // the first lines that are in view; empty when none is.
    RECT Band() const;

  private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
    void SetMargin();
    void PaintBand();
    void FollowLines();

    HWND memo_ = nullptr;
    std::size_t lines_ = 0;
    HBRUSH brush_ = nullptr;
    int lineHeight_ = 0;
    // The band as last painted.
    RECT painted_{};
    // Set while the band's place is being asked of the control, whose answers
    // come back through SubclassProc.
    bool measuring_ = false;
};
