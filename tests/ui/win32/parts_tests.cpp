// The parts of the native window that need no window: the editor's text and
// its lines, the application title, the fonts.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "ui/win32/memo_lines.h"
#include "ui/win32/message_boxes.h"
#include "ui/win32/win32_settings.h"

namespace {

// Each case is checked both ways: the split must give the lines, and joining those lines must give
// back the same text. So join puts CR LF between lines and none after the last. Empty text is one
// empty line, not none, which is what lets "" round-trip. For example, "x\r\n" splits into "x" and
// "", and joining them gives "x" + CR LF + "" again.
TEST(MemoLinesTest, TheEditorsLinesAreThePiecesBetweenItsCrLfPairs) {
    struct Case {
        const char* name;
        std::u16string text;
        ConfigLines lines;
    };
    // Only the pair CR LF breaks a line. A CR or LF on its own stays inside the line, so in
    // "a\r\r\nb" the first CR ends up at the end of the first line.
    const Case cases[] = {
        {"empty", u"", {u""}},
        {"one line", u"x", {u"x"}},
        {"a break at the end", u"x\r\n", {u"x", u""}},
        {"two breaks at the end", u"x\r\n\r\n", {u"x", u"", u""}},
        {"a break alone", u"\r\n", {u"", u""}},
        {"lone CR and LF are text", u"a\rb\nc\n\r", {u"a\rb\nc\n\r"}},
        {"CR CR LF", u"a\r\r\nb", {u"a\r", u"b"}},
    };
    for (const Case& c : cases) {
        // Names the case in any failure message, since the loop shares one test.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitMemoText(c.text), c.lines);
        EXPECT_EQ(JoinMemoLines(c.lines), c.text);
    }
}

TEST(MemoLinesTest, LongLinesStayWhole) {
    // A line of 100000 characters must come out as one piece, neither cut short nor broken up.
    const std::u16string longLine(100000, u'k');
    EXPECT_EQ(SplitMemoText(u"a\r\n" + longLine + u"\r\nb"), (ConfigLines{u"a", longLine, u"b"}));
}

// Each title is the text after the last backslash, cut at its first dot, with the first character
// kept as it is and the rest lowered. "SysTool.Setup.exe" gives "SysTool", then "Systool". The dot
// in "odd.dir" is in a folder, so "eDITOR" is kept whole and becomes "editor". A name that starts
// with a dot gives an empty title. Lowering covers letters beyond ASCII, as the É that becomes é
// shows.
TEST(ApplicationTitleTest, IsTheFileNameCutAtItsFirstDotInLowerCaseAfterItsFirstCharacter) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"C:\\Program Files\\Editor\\syscfg-editor.exe", u"syscfg-editor"},
        {u"C:\\Program Files\\Editor\\SysCfg-Editor.exe", u"Syscfg-editor"},
        {u"C:\\Tools\\SysTool.Setup.exe", u"Systool"},
        {u"CFGEDIT.EXE", u"Cfgedit"},
        {u"D:\\games\\CFG.TOOL.EXE", u"Cfg"},
        {u"C:\\odd.dir\\eDITOR", u"editor"},
        {u"\\\\server\\share\\\u00c9DIT\u00c9UR.exe", u"\u00c9dit\u00e9ur"},
        {u"C:\\x\\.hidden.exe", u""},
    };
    for (const auto& [path, title] : cases) EXPECT_EQ(ApplicationTitle(path), title);
}

TEST(ApplicationTitleTest, ThisProgramsTitleComesFromItsFile) {
    // With no argument the title is taken from this test program's own file, so this holds only
    // while the test executable keeps that name.
    EXPECT_EQ(ApplicationTitle(), u"syscfg-win32-parts-tests");
}

bool HasTahoma() {
    // Asks GDI, on the screen's device context, for font families with this face name. Finding one
    // family is enough.
    HDC screen = GetDC(nullptr);
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    wcscpy(query.lfFaceName, L"Tahoma");
    bool found = false;
    EnumFontFamiliesExW(
        screen, &query,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
            *reinterpret_cast<bool*>(found) = true;
            // The callback runs only for a match. It sets the flag through the LPARAM, and
            // returning 0 stops the enumeration at that first match; with no match the flag stays
            // false.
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
    // A negative height asks for the character height in pixels: 8 × dpi / 72, rounded to the
    // nearest pixel. For example, 8 × 96 / 72 = 10.67 gives -11, 8 × 120 / 72 = 13.33 gives -13,
    // and 8 × 144 / 72 = 16 exactly.
    const std::pair<int, LONG> cases[] = {{96, -11}, {120, -13}, {144, -16}, {192, -21}};
    for (const auto& [dpi, height] : cases) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        HFONT font = CreateFontOf(window_settings::kEditorFont, dpi);
        ASSERT_NE(font, nullptr);
        LOGFONTW description{};
        // Reads back the LOGFONTW the font was made from. Once that is copied the font handle is
        // no longer needed, so it is deleted before the checks.
        GetObjectW(font, sizeof description, &description);
        DeleteObject(font);
        EXPECT_STREQ(description.lfFaceName, L"Tahoma");
        EXPECT_EQ(description.lfHeight, height);
    }
}

}  // namespace
