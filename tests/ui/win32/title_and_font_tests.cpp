// The application title in the system's terms, and the editor's font, in
// this program's own process.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>

#include "ui/win32/message_boxes.h"
#include "ui/win32/win32_settings.h"

namespace {

// The rule is the shared one; the lower case is the system's, folders end in
// a backslash.
TEST(ApplicationTitleTest, IsInTheSystemsLowerCaseAfterTheLastBackslash) {
    EXPECT_EQ(ApplicationTitle(u"\\\\server\\share\\\u00c9DIT\u00c9UR.exe"), u"\u00c9dit\u00e9ur");
    EXPECT_EQ(ApplicationTitle(u"C:\\odd.dir\\eDITOR"), u"editor");
}

TEST(ApplicationTitleTest, ThisProgramsTitleComesFromItsFile) {
    EXPECT_EQ(ApplicationTitle(), u"syscfg-win32-inprocess-tests");
}

bool HasTahoma() {
    HDC screen = GetDC(nullptr);
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    wcscpy(query.lfFaceName, L"Tahoma");
    bool found = false;
    EnumFontFamiliesExW(
        screen, &query,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
            *reinterpret_cast<bool*>(found) = true;
            return 0;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// Tahoma comes with every Windows since 2000, and with Wine's own fonts.
// Eight points are 8/72 of an inch, as many pixels as the screen has in that.
TEST(FontTest, TheEditorsFontIsTahomaAtEightPointsOnEveryScreen) {
    ASSERT_TRUE(HasTahoma()) << "this system has no Tahoma: under Wine, install the fonts-wine "
                                "package, which Wine only recommends";
    const std::pair<int, LONG> cases[] = {{96, -11}, {120, -13}, {144, -16}, {192, -21}};
    for (const auto& [dpi, height] : cases) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        HFONT font = CreateFontOf(window_settings::kEditorFont, dpi);
        ASSERT_NE(font, nullptr);
        LOGFONTW description{};
        GetObjectW(font, sizeof description, &description);
        DeleteObject(font);
        EXPECT_STREQ(description.lfFaceName, L"Tahoma");
        EXPECT_EQ(description.lfHeight, height);
    }
}

}  // namespace
