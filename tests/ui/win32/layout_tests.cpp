// The window's make-up, in the program started under Wine on a private X
// display: its start state, the sizes and places of its bar, buttons and
// editor, and its picture on the screen.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>

#include "screenshot.h"
#include "window_fixture.h"
#include "window_lookup.h"

// Places of windows, compared and printed; RECT is declared in the global
// namespace, where lookup finds these.
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline void PrintTo(const RECT& rect, std::ostream* out) {
    *out << "(" << rect.left << ", " << rect.top << ")-(" << rect.right << ", " << rect.bottom
         << ")";
}

namespace {

using namespace std::chrono_literals;

TEST_F(EditorWindowTest, StartsCentredWithAnEmptyFocusedEditorAndSaveDisabled) {
    EXPECT_EQ(WindowText(editor.form), kCaption);
    RECT client{};
    GetClientRect(editor.form, &client);
    EXPECT_EQ(client, (RECT{0, 0, 648, 337}));
    RECT frame{};
    GetWindowRect(editor.form, &frame);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_LE(std::abs((frame.left + frame.right) - (work.left + work.right)), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (work.top + work.bottom)), 1);

    EXPECT_EQ(PlaceIn(editor.bar, editor.form), (RECT{0, 0, 648, 27}));
    EXPECT_EQ(PlaceIn(editor.load, editor.bar), (RECT{0, 0, 57, 27}));
    EXPECT_EQ(PlaceIn(editor.save, editor.bar), (RECT{57, 0, 116, 27}));
    // The status line takes its height from the editor: the window keeps
    // its size.
    EXPECT_EQ(PlaceIn(editor.memo, editor.form), (RECT{0, 27, 648, 317}));
    EXPECT_EQ(PlaceIn(FindChild(editor.form, L"TStatusLine"), editor.form),
              (RECT{0, 317, 648, 337}));
    EXPECT_TRUE(IsWindowEnabled(editor.load));
    EXPECT_FALSE(IsWindowEnabled(editor.save));

    EXPECT_TRUE(editor.EditorText().empty());
    EXPECT_EQ(editor.FocusedWindow(), editor.memo);
    const LONG style = GetWindowLongW(editor.memo, GWL_STYLE);
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & WS_VSCROLL);
    EXPECT_FALSE(style & WS_HSCROLL) << "no horizontal scroll bar";
    EXPECT_TRUE(style & ES_AUTOHSCROLL) << "long lines scroll instead of wrapping";
    EXPECT_FALSE(style & ES_READONLY);
    EXPECT_GE(static_cast<DWORD>(SendMessageW(editor.memo, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu);
}

TEST_F(EditorWindowTest, SaveTakesNoClicksBeforeALoad) {
    editor.SetEditorText(L"typed");
    ClickSave();
    EXPECT_TRUE(editor.boxes.empty()) << Joined(editor.BoxTexts());
    EXPECT_EQ(editor.EditorText(), L"typed");
}

TEST_F(EditorWindowTest, ResizingKeepsTheBarAndTheButtonsAtTheirSizes) {
    RECT frame{};
    GetWindowRect(editor.form, &frame);
    RECT client{};
    GetClientRect(editor.form, &client);
    SetWindowPos(editor.form, nullptr, 0, 0, frame.right - frame.left + 252,
                 frame.bottom - frame.top + 163, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_TRUE(WaitUntil([&] {
        GetClientRect(editor.form, &client);
        return client.right == 900;
    }));
    EXPECT_EQ(client, (RECT{0, 0, 900, 500}));
    EXPECT_EQ(PlaceIn(editor.bar, editor.form), (RECT{0, 0, 900, 27}));
    EXPECT_EQ(PlaceIn(editor.load, editor.bar), (RECT{0, 0, 57, 27}));
    EXPECT_EQ(PlaceIn(editor.save, editor.bar), (RECT{57, 0, 116, 27}));
    EXPECT_EQ(PlaceIn(editor.memo, editor.form), (RECT{0, 27, 900, 480}));
}

// The window as Xvfb shows it, kept for a person to compare with the Qt
// window's picture, and looked at here where its look is described.
TEST_F(EditorWindowTest, ScreenshotShowsTheBarTheButtonsAndTheEditor) {
    // Text of the kind the file holds: the first three lines are shaded.
    editor.SetEditorText(
        L"Varnholt system.cfg\r\nversion 2\r\n-\r\ng_fullscreen = \"1\"\r\n"
        L"g_width = \"1920\"\r\ng_height = \"1080\"");
    POINT origin{0, 0};
    ClientToScreen(editor.form, &origin);
    const auto at = [&](int x, int y) { return POINT{origin.x + x, origin.y + y}; };
    POINT memoOrigin{0, 0};
    ClientToScreen(editor.memo, &memoOrigin);
    const auto lineTop = [&](int line) {
        const LRESULT start = SendMessageW(editor.memo, EM_LINEINDEX, line, 0);
        return static_cast<int>(static_cast<short>(
            HIWORD(SendMessageW(editor.memo, EM_POSFROMCHAR, static_cast<WPARAM>(start), 0))));
    };
    const int lineHeight = lineTop(1) - lineTop(0);
    ASSERT_GT(lineHeight, 0);
    std::optional<Screenshot> shot;
    std::string error;
    const auto inMemo = [&](int x, int y) {
        return shot->Pixel(memoOrigin.x + x, memoOrigin.y + y);
    };
    // The window reaches the X server a while after it is painted, the
    // editor before its margin: look until both have come, the editor white
    // and the margin beside the first line no longer.
    WaitUntil([&] {
        shot = TakeScreenshot(SYSCFG_SCREENSHOT_PATH, error);
        if (!shot) return true;
        const POINT inEditor = at(300, 180);
        return shot->Pixel(inEditor.x, inEditor.y) == RGB(255, 255, 255) &&
               inMemo(2, lineTop(0) + lineHeight / 2) != RGB(255, 255, 255);
    });
    ASSERT_TRUE(shot) << error;

    const auto pixel = [&](int x, int y) {
        const POINT p = at(x, y);
        return shot->Pixel(p.x, p.y);
    };
    const auto lightness = [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); };
    EXPECT_EQ(pixel(300, 180), RGB(255, 255, 255)) << "the editor";
    EXPECT_GT(lightness(pixel(300, 4)), lightness(pixel(300, 22))) << "light above, dark below";
    const COLORREF barRight = pixel(640, 22);
    EXPECT_GT(GetBValue(barRight), GetRValue(barRight)) << "tinted blue at the right";

    // The brightest caption pixel in the dark lower half of each button:
    // white on Load, silver on the disabled Save.
    const auto brightestCaption = [&](int left, int width) {
        int brightest = 0;
        for (int y = 14; y < 24; ++y) {
            for (int x = left + 2; x < left + width - 2; ++x)
                brightest = std::max(brightest, static_cast<int>(GetRValue(pixel(x, y))));
        }
        return brightest;
    };
    EXPECT_GE(brightestCaption(0, 57), 235) << "Load's caption is white";
    const int save = brightestCaption(57, 59);
    EXPECT_GE(save, 150) << "Save's caption is drawn";
    EXPECT_LE(save, 200) << "Save's caption is silver";

    // A band of the shade in the editor's margin beside each of the first
    // three lines, and none beside the others; the text keeps its place
    // clear of it.
    for (int line = 0; line < 6; ++line) {
        SCOPED_TRACE(line + 1);
        const int middle = lineTop(line) + lineHeight / 2;
        EXPECT_EQ(inMemo(2, middle), line < 3 ? RGB(204, 120, 20) : RGB(255, 255, 255));
    }
    RECT format{};
    SendMessageW(editor.memo, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    EXPECT_EQ(inMemo(format.left - 1, lineTop(0) + lineHeight / 2), RGB(255, 255, 255))
        << "a gap between the band and the text";
}

}  // namespace
