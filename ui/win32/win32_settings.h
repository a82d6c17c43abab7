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

// A font of the first family of `setting` that the system has, at its size in
// points; where it has none of them, the system's closest match to the first.
HFONT CreateFontOf(const window_settings::FontSetting& setting);

// The editor's left margin, in which a band of kHeaderShade stands beside each
// of its first lines; a gap of the editor's own background keeps the band off
// the text.
inline constexpr int kHeaderBandWidth = 10;
inline constexpr int kHeaderMarginWidth = 14;
