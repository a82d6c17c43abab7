// The shared window settings in Win32 terms, and the few conversions that
// every part of the native window needs.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "ui/window_settings.h"

// wchar_t is a UTF-16 code unit on Windows, so the two string types hold the
// same units.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::wstring ToWide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

inline std::u16string FromWide(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}

inline COLORREF ToColorRef(window_settings::Rgb rgb) {
    return RGB(rgb.red, rgb.green, rgb.blue);
}

// The shared sizes are pixels at 96 dots per inch. A window on a screen of
// more takes each of them scaled here, so that it looks the same size to the
// eye and its text and edges stay sharp.
inline constexpr int kDesignDpi = 96;
inline int ScaledToDpi(int size, int dpi) {
    return MulDiv(size, dpi, kDesignDpi);
}

// The dots per inch of the monitor that `window` is on, as the system gives
// them to a program that scales itself; on systems before Windows 10, the
// screen's, the same on every monitor.
int DpiOf(HWND window);

// A font of the first family of `setting` that the system has, at its size in
// points on a screen of `dpi` dots per inch; where the system has none of the
// families, its closest match to the first.
HFONT CreateFontOf(const window_settings::FontSetting& setting, int dpi);

// The editor's left margin, in which a band of kHeaderMark stands beside its
// first lines, and a thin rule across the margin under the last of them ends
// the band towards the text; a gap of the editor's own background keeps the
// band off the text. At 96 dots per inch, like every shared size.
inline constexpr int kHeaderBandWidth = 12;
inline constexpr int kHeaderMarginWidth = 18;
inline constexpr int kHeaderRuleHeight = 1;
