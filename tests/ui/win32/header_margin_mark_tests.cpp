// The mark of the editor's first three lines, on a real editor control of
// this program: a band beside them that follows the lines wherever typing,
// deleting and scrolling move them and stays beside no other line, and a
// rule under the third; both as large as the screen's dots per inch make
// them.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/win32/header_margin_mark.h"
#include "ui/win32/win32_settings.h"

namespace {

constexpr COLORREF kMark = RGB(204, 120, 20);

// Runs what the control has posted to itself, and paints what it has left
// to paint.
void RunMessagesAndPaint(HWND window) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    UpdateWindow(window);
}

void TypeInto(HWND memo, const std::wstring& text) {
    for (wchar_t c : text) SendMessageW(memo, WM_CHAR, c, 1);
}

class HeaderMarginMarkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        font_ = CreateFontOf(window_settings::kEditorFont, kDesignDpi);
        // The editor's own styles, in a window of its own that shows about
        // seven lines.
        memo = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                               WS_POPUP | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                                   ES_AUTOHSCROLL | ES_WANTRETURN,
                               50, 50, 300, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(memo, nullptr);
        SendMessageW(memo, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        mark.Attach(memo, 3, window_settings::kHeaderMark);
        SetFocus(memo);
        RunMessagesAndPaint(memo);
    }

    void TearDown() override {
        DestroyWindow(memo);
        DeleteObject(font_);
    }

    // For each line in view, counted from the first, whether the band stands
    // beside it, as the screen shows it. Lines in view that hold text only.
    std::vector<bool> MarkedLines() {
        RunMessagesAndPaint(memo);
        HDC dc = GetDC(memo);
        std::vector<bool> marked;
        const auto lines = static_cast<int>(SendMessageW(memo, EM_GETLINECOUNT, 0, 0));
        RECT client{};
        GetClientRect(memo, &client);
        for (int line = 0; line < lines; ++line) {
            const LRESULT start = SendMessageW(memo, EM_LINEINDEX, line, 0);
            const LRESULT place = SendMessageW(memo, EM_POSFROMCHAR, start, 0);
            const int top = static_cast<short>(HIWORD(place));
            if (place == -1 || top < 0 || top + 2 > client.bottom) continue;
            // The middle of the line: below its top by half a line.
            marked.push_back(GetPixel(dc, 2, top + lineHeight() / 2) == kMark);
        }
        ReleaseDC(memo, dc);
        return marked;
    }

    // Where the line starts in the control's client area; above it when the
    // line is scrolled out above.
    int lineTop(int line) const {
        return static_cast<short>(HIWORD(
            SendMessageW(memo, EM_POSFROMCHAR, SendMessageW(memo, EM_LINEINDEX, line, 0), 0)));
    }

    int lineHeight() const { return lineTop(1) - lineTop(0); }

    // The rows of the control's client area that the band covers, as the
    // screen shows it: from its first marked pixel down to the last one of
    // the same run, `bottom` the row below; none marked, both 0.
    struct Rows {
        int top = 0;
        int bottom = 0;
    };
    Rows ShownBand() {
        RunMessagesAndPaint(memo);
        RECT client{};
        GetClientRect(memo, &client);
        HDC dc = GetDC(memo);
        Rows band;
        int y = 0;
        while (y < client.bottom && GetPixel(dc, 2, y) != kMark) ++y;
        if (y < client.bottom) {
            band = Rows{y, y};
            while (band.bottom < client.bottom && GetPixel(dc, 2, band.bottom) == kMark)
                ++band.bottom;
        }
        ReleaseDC(memo, dc);
        return band;
    }

    HWND memo = nullptr;
    HeaderMarginMark mark;

  private:
    HFONT font_ = nullptr;
};

TEST_F(HeaderMarginMarkTest, StandsBesideTheFirstThreeLinesWhereverTheyMove) {
    const std::wstring tenLines = L"a1\r\nb2\r\nc3\r\nd4\r\ne5\r\nf6\r\ng7\r\nh8\r\ni9\r\nj10";
    struct Case {
        const char* name;
        std::function<void(HWND)> change;
        // The lines in view that hold text, from the first in view.
        std::vector<bool> marked;
    };
    const Case cases[] = {
        {"ten lines", [](HWND) {}, {true, true, true, false, false, false}},
        {"scrolled down by two lines",
         [](HWND memo) { SendMessageW(memo, EM_LINESCROLL, 0, 2); },
         {true, false, false, false, false, false}},
        {"scrolled past the first three",
         [](HWND memo) { SendMessageW(memo, EM_LINESCROLL, 0, 4); },
         {false, false, false, false, false, false}},
        {"scrolled down and back",
         [](HWND memo) {
             SendMessageW(memo, EM_LINESCROLL, 0, 4);
             SendMessageW(memo, WM_VSCROLL, SB_TOP, 0);
         },
         {true, true, true, false, false, false}},
        {"a line typed above the first",
         [](HWND memo) {
             SendMessageW(memo, EM_SETSEL, 0, 0);
             TypeInto(memo, L"new\r");
         },
         {true, true, true, false, false, false}},
        {"the second line deleted with its break",
         [](HWND memo) {
             SendMessageW(memo, EM_SETSEL, 4, 8);
             SendMessageW(memo, WM_CLEAR, 0, 0);
         },
         {true, true, true, false, false, false}},
        {"a selection over the first lines",
         [](HWND memo) { SendMessageW(memo, EM_SETSEL, 1, 12); },
         {true, true, true, false, false, false}},
        {"two lines", [](HWND memo) { SetWindowTextW(memo, L"a1\r\nb2"); }, {true, true}},
        {"the caret moved to the end, which scrolls",
         [](HWND memo) {
             const auto length = GetWindowTextLengthW(memo);
             SendMessageW(memo, EM_SETSEL, length, length);
             SendMessageW(memo, EM_SCROLLCARET, 0, 0);
         },
         {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWindowTextW(memo, tenLines.c_str());
        RunMessagesAndPaint(memo);
        c.change(memo);
        std::vector<bool> marked = MarkedLines();
        marked.resize(std::min(marked.size(), c.marked.size()));
        EXPECT_EQ(marked, c.marked);
    }
}

// Below the last of fewer than three lines, the margin is the editor's own.
TEST_F(HeaderMarginMarkTest, EndsWithTheText) {
    SetWindowTextW(memo, L"a1\r\nb2\r\nc3\r\nd4");
    RunMessagesAndPaint(memo);
    SetWindowTextW(memo, L"a1\r\nb2");
    RunMessagesAndPaint(memo);
    const int height = lineHeight();
    const Rows band = ShownBand();
    EXPECT_EQ(band.top, lineTop(0));
    EXPECT_EQ(band.bottom - band.top, 2 * height);
    HDC dc = GetDC(memo);
    EXPECT_EQ(GetPixel(dc, 2, band.bottom + 1), GetSysColor(COLOR_WINDOW));
    ReleaseDC(memo, dc);

    // An empty editor has one line, which is the first.
    SetWindowTextW(memo, L"");
    RunMessagesAndPaint(memo);
    const Rows one = ShownBand();
    EXPECT_EQ(one.bottom - one.top, height);
}

// The band as wide as 12 pixels of 96 dots per inch, then a gap of the
// editor's own colour up to the text; the rule in the last pixels of the third
// line, across the margin, wherever that line is in view.
TEST_F(HeaderMarginMarkTest, IsABandAndARuleScaledToTheScreensDpi) {
    struct Case {
        int dpi;
        int band;
        int margin;
        int rule;
    };
    const Case cases[] = {{96, 12, 18, 1}, {144, 18, 27, 2}};
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    SetWindowTextW(memo, L"a1\r\nb2\r\nc3\r\nd4\r\ne5\r\nf6\r\ng7\r\nh8");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi");
        mark.SetDpi(c.dpi);
        SendMessageW(memo, WM_VSCROLL, SB_TOP, 0);
        RunMessagesAndPaint(memo);
        EXPECT_EQ(LOWORD(SendMessageW(memo, EM_GETMARGINS, 0, 0)), c.margin);
        // Scrolled so that the third line is the first in view, its foot
        // and the rule stay.
        for (const int scrolled : {0, 2}) {
            SCOPED_TRACE("scrolled down by " + std::to_string(scrolled) + " lines");
            SendMessageW(memo, WM_VSCROLL, SB_TOP, 0);
            SendMessageW(memo, EM_LINESCROLL, 0, scrolled);
            RunMessagesAndPaint(memo);
            HDC dc = GetDC(memo);
            const int middle = lineTop(2) + lineHeight() / 2;
            EXPECT_EQ(GetPixel(dc, 0, middle), kMark);
            EXPECT_EQ(GetPixel(dc, c.band - 1, middle), kMark);
            EXPECT_EQ(GetPixel(dc, c.band, middle), window);
            EXPECT_EQ(GetPixel(dc, c.margin - 1, middle), window);
            const int foot = lineTop(3);
            EXPECT_EQ(GetPixel(dc, c.band, foot - 1), kMark);
            EXPECT_EQ(GetPixel(dc, c.margin - 1, foot - c.rule), kMark);
            EXPECT_EQ(GetPixel(dc, c.margin - 1, foot - c.rule - 1), window);
            EXPECT_EQ(GetPixel(dc, 0, foot), window) << "the fourth line is not marked";
            ReleaseDC(memo, dc);
        }
    }
}

}  // namespace
