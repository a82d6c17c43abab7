// The window on screens of more dots per inch than 96: the program started
// under Wine with the resolution that Wine gives a new program set in its
// configuration, its window measured, and its buttons and the mark beside
// the first lines looked at on the screen.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "editor_session.h"
#include "screen_dpi.h"
#include "screenshot.h"
#include "window_fixture.h"
#include "window_lookup.h"

inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline void PrintTo(const RECT& rect, std::ostream* out) {
    *out << "(" << rect.left << ", " << rect.top << ")-(" << rect.right << ", " << rect.bottom
         << ")";
}

namespace {

// Text of the kind the file holds, its first three lines marked.
const wchar_t kHeaderedText[] =
    L"Varnholt system.cfg\r\nversion 2\r\n-\r\ng_fullscreen = \"1\"\r\n"
    L"g_width = \"1920\"\r\ng_height = \"1080\"";

// Where a button's caption lies across it, as the screen shows it: the
// columns that hold a light pixel in the dark lower half of the button,
// where the caption is white (or silver, disabled) and the face is dark.
struct CaptionSpan {
    int left = 0;
    int right = 0;
    bool found = false;
};

CaptionSpan CaptionOn(const Screenshot& shot, HWND button) {
    RECT place{};
    GetWindowRect(button, &place);
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    CaptionSpan span;
    // Inside the frame, one pixel wide.
    for (int y = height / 2 + 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            if (GetRValue(shot.Pixel(place.left + x, place.top + y)) < 140) continue;
            if (!span.found) span.left = span.right = x;
            span.found = true;
            span.left = std::min(span.left, x);
            span.right = std::max(span.right, x + 1);
        }
    }
    return span;
}

// The distance between the editor's first two lines.
int LineHeightOf(HWND memo) {
    const auto top = [&](int line) {
        const LRESULT start = SendMessageW(memo, EM_LINEINDEX, line, 0);
        return static_cast<int>(static_cast<short>(
            HIWORD(SendMessageW(memo, EM_POSFROMCHAR, static_cast<WPARAM>(start), 0))));
    };
    return top(1) - top(0);
}

std::string ScreenshotPath(int dpi) {
    const std::string path = SYSCFG_SCREENSHOT_PATH;
    return path.substr(0, path.rfind(".png")) + "-" + std::to_string(dpi) + "dpi.png";
}

TEST(ScalingTest, TheLayoutTheButtonsAndTheirCaptionsScaleWithTheScreensDpi) {
    if (!RunsUnderWine())
        GTEST_SKIP() << "the screen's dots per inch are set for a new program "
                        "under Wine only; Windows takes them at the next logon";
    struct Case {
        int dpi;
        // The client area; the bar's height; the right edges of Load and
        // Save; the width of the band beside the first lines.
        SIZE client;
        int bar;
        int loadRight;
        int saveRight;
        int band;
    };
    const Case cases[] = {
        {96, {648, 337}, 27, 57, 116, 12},
        {120, {810, 421}, 34, 71, 145, 15},
        {144, {972, 506}, 41, 86, 174, 18},
        {192, {1296, 674}, 54, 114, 232, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi");
        const ScreenDpi screen(static_cast<DWORD>(c.dpi));
        ASSERT_TRUE(screen.set()) << "LogPixels cannot be set";
        EditorSession editor;
        ASSERT_TRUE(editor.started()) << "the editor's window did not appear";

        RECT client{};
        GetClientRect(editor.form, &client);
        EXPECT_EQ(client, (RECT{0, 0, c.client.cx, c.client.cy}));
        EXPECT_EQ(PlaceIn(editor.bar, editor.form), (RECT{0, 0, client.right, c.bar}));
        EXPECT_EQ(PlaceIn(editor.load, editor.bar), (RECT{0, 0, c.loadRight, c.bar}));
        EXPECT_EQ(PlaceIn(editor.save, editor.bar), (RECT{c.loadRight, 0, c.saveRight, c.bar}));
        const int status = MulDiv(20, c.dpi, 96);
        EXPECT_EQ(PlaceIn(editor.memo, editor.form),
                  (RECT{0, c.bar, client.right, client.bottom - status}));

        editor.SetEditorText(kHeaderedText);
        std::string error;
        std::optional<Screenshot> shot;
        // The window reaches the X server a moment after it is painted.
        WaitUntil([&] {
            shot = TakeScreenshot(ScreenshotPath(c.dpi), error);
            return !shot || CaptionOn(*shot, editor.save).found;
        });
        ASSERT_TRUE(shot) << error;
        for (HWND button : {editor.load, editor.save}) {
            SCOPED_TRACE(Narrow(WindowText(button)));
            const RECT place = PlaceIn(button, editor.bar);
            const int width = place.right - place.left;
            const CaptionSpan caption = CaptionOn(*shot, button);
            ASSERT_TRUE(caption.found);
            // The font and the button grow alike: the room on each side of
            // the caption stays a good part of the button, as at 96 dots per
            // inch, where it is a quarter.
            EXPECT_GE(caption.left, width / 6) << "right " << caption.right << " of " << width;
            EXPECT_LE(caption.right, width - width / 6) << "left " << caption.left;
        }
        POINT memo{0, 0};
        ClientToScreen(editor.memo, &memo);
        const int firstLine = LineHeightOf(editor.memo) / 2;
        EXPECT_EQ(shot->Pixel(memo.x + c.band - 1, memo.y + firstLine), RGB(204, 120, 20))
            << "the band beside the first lines";
        EXPECT_EQ(shot->Pixel(memo.x + c.band, memo.y + firstLine), RGB(255, 255, 255))
            << "the gap between the band and the text";
    }
}

// At a scale whose window does not fit the work area (200 % on a small
// laptop's screen), the window opens no larger than the work area, centred
// in it, and lays its parts out in what it has. The test's screen is
// 1440 x 900: the window fits at 192 dots per inch, not at 240 or 288.
TEST(ScalingTest, AWindowTooLargeForTheWorkAreaOpensNoLargerThanIt) {
    if (!RunsUnderWine())
        GTEST_SKIP() << "the screen's dots per inch are set for a new program "
                        "under Wine only; Windows takes them at the next logon";
    struct Case {
        int dpi;
        bool fits;
    };
    const Case cases[] = {{192, true}, {240, false}, {288, false}};
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi");
        const ScreenDpi screen(static_cast<DWORD>(c.dpi));
        ASSERT_TRUE(screen.set()) << "LogPixels cannot be set";
        EditorSession editor;
        ASSERT_TRUE(editor.started()) << "the editor's window did not appear";

        RECT frame{};
        GetWindowRect(editor.form, &frame);
        EXPECT_GE(frame.left, work.left);
        EXPECT_GE(frame.top, work.top);
        EXPECT_LE(frame.right, work.right);
        EXPECT_LE(frame.bottom, work.bottom);
        EXPECT_LE(std::abs((frame.left + frame.right) - (work.left + work.right)), 1);
        EXPECT_LE(std::abs((frame.top + frame.bottom) - (work.top + work.bottom)), 1);
        RECT client{};
        GetClientRect(editor.form, &client);
        const SIZE designed{MulDiv(648, c.dpi, 96), MulDiv(337, c.dpi, 96)};
        if (c.fits) {
            EXPECT_EQ(client, (RECT{0, 0, designed.cx, designed.cy}));
        } else {
            EXPECT_TRUE(client.right < designed.cx || client.bottom < designed.cy);
        }
        // The bar and the editor fill what the window has.
        const int bar = MulDiv(27, c.dpi, 96);
        EXPECT_EQ(PlaceIn(editor.bar, editor.form), (RECT{0, 0, client.right, bar}));
        EXPECT_EQ(PlaceIn(editor.memo, editor.form),
                  (RECT{0, bar, client.right, client.bottom - MulDiv(20, c.dpi, 96)}));
    }
}

// Windows tells a window when it has moved to a monitor of other dots per
// inch, and suggests its place there; Wine has the same dots per inch on
// every monitor and never does, so the test tells the window itself.
TEST_F(EditorWindowTest, OnAMonitorOfOtherDpiTheWindowTakesTheSuggestedPlaceAndScales) {
    editor.SetEditorText(kHeaderedText);
    const int lineHeight = LineHeightOf(editor.memo);
    RECT frame{};
    GetWindowRect(editor.form, &frame);
    // From 96 to 144 dots per inch the client area grows by half: Wine
    // draws the frame the same on every monitor.
    const RECT suggested{frame.left - 20, frame.top - 10, frame.right - 20 + 324,
                         frame.bottom - 10 + 169};
    ASSERT_TRUE(editor.ChangeDpi(144, suggested)) << "the message cannot be posted";

    // The editor is laid out last.
    RECT now{};
    EXPECT_TRUE(WaitUntil([&] {
        GetWindowRect(editor.form, &now);
        return now == suggested && PlaceIn(editor.memo, editor.form).right == 972;
    })) << "the window stays at its place";
    RECT client{};
    GetClientRect(editor.form, &client);
    EXPECT_EQ(client, (RECT{0, 0, 972, 506}));
    EXPECT_EQ(PlaceIn(editor.bar, editor.form), (RECT{0, 0, 972, 41}));
    EXPECT_EQ(PlaceIn(editor.load, editor.bar), (RECT{0, 0, 86, 41}));
    EXPECT_EQ(PlaceIn(editor.save, editor.bar), (RECT{86, 0, 174, 41}));
    EXPECT_EQ(PlaceIn(editor.memo, editor.form), (RECT{0, 41, 972, 476}));
    EXPECT_GE(LineHeightOf(editor.memo), lineHeight * 3 / 2 - 1) << "the editor's font grows";
    EXPECT_EQ(LOWORD(SendMessageW(editor.memo, EM_GETMARGINS, 0, 0)), 27)
        << "the margin of the first lines' mark grows";
    EXPECT_EQ(editor.EditorText(), kHeaderedText);
}

}  // namespace
