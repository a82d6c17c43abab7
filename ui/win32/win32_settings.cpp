#include "ui/win32/win32_settings.h"

#include <algorithm>

namespace {

void CopyFaceName(std::u16string_view family, LOGFONTW& font) {
    std::copy_n(family.begin(), std::min<std::size_t>(family.size(), LF_FACESIZE - 1),
                font.lfFaceName);
}

int CALLBACK NoteFamilyFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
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

HFONT CreateFontOf(const window_settings::FontSetting& setting) {
    HDC screen = GetDC(nullptr);
    LOGFONTW font{};
    // The program is not aware of the screen's resolution: the system reports
    // 96 dots per inch and scales the whole window where it has more.
    font.lfHeight = -MulDiv(setting.pointSize, GetDeviceCaps(screen, LOGPIXELSY), 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    std::u16string_view chosen = setting.families.front();
    for (const std::u16string_view family : setting.families) {
        if (!family.empty() && HasFamily(screen, family)) {
            chosen = family;
            break;
        }
    }
    ReleaseDC(nullptr, screen);
    CopyFaceName(chosen, font);
    return CreateFontIndirectW(&font);
}
