/*
 * Finds the dots per inch of a window and builds the fonts of the shared settings at that size.
 * CreateFontOf asks the screen, through EnumFontFamiliesExW, for each family of the setting in
 * turn and takes the first one found, else the first listed.
 */
#include "ui/win32/win32_settings.h"

#include <algorithm>

namespace {

void CopyFaceName(std::u16string_view family, LOGFONTW& font) {
    // At most LF_FACESIZE - 1 units are copied, so a zero-filled LOGFONTW keeps its terminating
    // null.
    std::copy_n(family.begin(), std::min<std::size_t>(family.size(), LF_FACESIZE - 1),
                font.lfFaceName);
}

int CALLBACK NoteFamilyFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    // Returning 0 stops the enumeration at the first match: only whether there is one matters.
    return 0;
}

bool HasFamily(HDC dc, std::u16string_view family) {
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    CopyFaceName(family, query);
    bool found = false;
    EnumFontFamiliesExW(dc, &query, NoteFamilyFound, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

}  // namespace

int DpiOf(HWND window) {
    // Windows 10 brought GetDpiForWindow; imported, it would keep the program
    // from starting on the systems before.
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    // Static, so the lookup runs once per run.
    static const auto getDpiForWindow =
        reinterpret_cast<GetDpiForWindowFunction>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow != nullptr) {
        // A result of 0 falls through to the screen's dots per inch.
        if (const UINT dpi = getDpiForWindow(window); dpi != 0) return static_cast<int>(dpi);
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // A non-positive answer falls back to the design 96.
    return dpi > 0 ? dpi : kDesignDpi;
}

HFONT CreateFontOf(const window_settings::FontSetting& setting, int dpi) {
    HDC screen = GetDC(nullptr);
    LOGFONTW font{};
    // A negative height asks for the character height in pixels: 8 points at 144 dpi gives
    // MulDiv(8, 144, 72) = 16, so -16.
    font.lfHeight = -MulDiv(setting.pointSize, dpi, 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    std::u16string_view chosen = setting.families.front();
    for (const std::u16string_view family : setting.families) {
        // Empty slots are skipped, as kEditorFont's fourth is empty.
        if (!family.empty() && HasFamily(screen, family)) {
            chosen = family;
            break;
        }
    }
    ReleaseDC(nullptr, screen);
    CopyFaceName(chosen, font);
    return CreateFontIndirectW(&font);
}
