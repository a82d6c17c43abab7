// Find, as a player looks for one setting among many lines: Ctrl+F opens the
// system's find dialog beside the window, "Find Next" and F3 select the next
// occurrence in any case and scroll to it, and a search that finds nothing
// below says so, the next one starting again at the top.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they build on.
#include <commdlg.h>
#include <dlgs.h>

#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "screen_dpi.h"
#include "screenshot.h"
#include "window_fixture.h"
#include "window_lookup.h"

namespace {

using namespace std::chrono_literals;

// Far enough down that the window must scroll to show it.
std::string FileWithDistantSettings() {
    std::string plain = "h1\r\nh2\r\nh3\r\ng_width = \"1920\"\r\n";
    for (int i = 0; i < 40; ++i) plain += "k_" + std::to_string(i) + " = \"0\"\r\n";
    plain += "g_height = \"1080\"\r\ng_HEIGHT_max = \"2160\"\r\n";
    return StoredBytes(plain);
}

class FindTest : public EditorWindowTest {
  protected:
    // The selection as the control reports it: in its result, which
    // crosses between programs where pointers would not; the text here is
    // short enough for its two halves.
    std::pair<DWORD, DWORD> Selection() const {
        const auto both = static_cast<DWORD>(SendMessageW(editor.memo, EM_GETSEL, 0, 0));
        return {LOWORD(both), HIWORD(both)};
    }
    bool SelectionBecomes(std::pair<DWORD, DWORD> expected) const {
        return WaitUntil([&] { return Selection() == expected; }, 10s);
    }
    // Where `text` starts in the control's text, and where it ends.
    std::pair<DWORD, DWORD> PlaceOf(const std::wstring& text) const {
        const std::size_t start = editor.EditorText().find(text);
        return {static_cast<DWORD>(start), static_cast<DWORD>(start + text.size())};
    }

    // The character at `place` shows on the screen in the selection's
    // colours while the find dialog has the focus, which keeps clear of it.
    void ExpectShownSelected(DWORD place) {
        const LRESULT at = SendMessageW(editor.memo, EM_POSFROMCHAR, place, 0);
        // Inside the first character's cell.
        POINT point{static_cast<short>(LOWORD(at)) + 2, static_cast<short>(HIWORD(at)) + 4};
        ClientToScreen(editor.memo, &point);
        if (!editor.standingDialogs.empty()) {
            RECT covered{};
            GetWindowRect(editor.standingDialogs.front(), &covered);
            EXPECT_FALSE(PtInRect(&covered, point)) << "the find dialog hides the text found";
        }
        std::optional<Screenshot> shot;
        std::string error;
        const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
        WaitUntil([&] {
            shot = TakeScreenshot(ScreenshotPath(), error);
            return !shot || shot->Pixel(point.x, point.y) == highlight;
        });
        ASSERT_TRUE(shot) << error;
        EXPECT_EQ(shot->Pixel(point.x, point.y), highlight)
            << "the found text is not shown selected at (" << point.x << ", " << point.y << ")";
    }
    static std::string ScreenshotPath() {
        const std::string path = SYSCFG_SCREENSHOT_PATH;
        return path.substr(0, path.rfind(".png")) + "-find.png";
    }

    // Ctrl+F in the editor, and the dialog that comes up, which stays.
    HWND OpenFindDialog() {
        editor.PressKey('F', {VK_CONTROL});
        HWND dialog = nullptr;
        WaitUntil([&] { return (dialog = editor.OwnedDialog()) != nullptr; }, 10s);
        if (dialog != nullptr) editor.standingDialogs.push_back(dialog);
        return dialog;
    }
};

TEST_F(FindTest, SelectsEachOccurrenceInAnyCaseAndWrapsAfterSayingThereIsNoMore) {
    ClickLoad(folder.Write("system.cfg", FileWithDistantSettings()));
    ASSERT_TRUE(editor.boxes.empty()) << Joined(editor.BoxTexts());

    HWND dialog = OpenFindDialog();
    ASSERT_NE(dialog, nullptr) << "Ctrl+F brought up no dialog";
    // Any case, always downwards: the dialog offers no other way.
    for (const int hidden : {chx1, chx2, rad1, rad2}) {
        HWND control = GetDlgItem(dialog, hidden);
        EXPECT_TRUE(control == nullptr || !IsWindowVisible(control)) << hidden;
    }
    SetWindowTextW(GetDlgItem(dialog, edt1), L"G_Height");
    ASSERT_TRUE(editor.Click(GetDlgItem(dialog, IDOK)));

    const std::pair<DWORD, DWORD> first = PlaceOf(L"g_height");
    const std::pair<DWORD, DWORD> second = PlaceOf(L"g_HEIGHT");
    EXPECT_TRUE(SelectionBecomes(first));
    EXPECT_GT(SendMessageW(editor.memo, EM_GETFIRSTVISIBLELINE, 0, 0), 0)
        << "scrolled down to the line found";
    EXPECT_TRUE(editor.boxes.empty()) << Joined(editor.BoxTexts());
    ExpectShownSelected(first.first);

    editor.PressKey(VK_F3);
    EXPECT_TRUE(SelectionBecomes(second));

    // Nothing below: a notice, and the selection stays.
    editor.PressKey(VK_F3);
    ASSERT_TRUE(editor.AnswerUntil([&] { return !editor.boxes.empty(); }));
    EXPECT_EQ(editor.BoxTexts(),
              std::vector<std::wstring>{ToWide(program_texts::CannotFind(u"G_Height"))});
    EXPECT_EQ(editor.boxes.front().title, kTitle);
    EXPECT_EQ(Selection(), second);

    // The next try starts again at the top.
    editor.PressKey(VK_F3);
    EXPECT_TRUE(SelectionBecomes(first));
    EXPECT_EQ(editor.boxes.size(), 1u) << Joined(editor.BoxTexts());

    // Closed, the dialog gives the focus back to the editor; opened again, it
    // offers the text last looked for.
    PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 10s));
    EXPECT_TRUE(WaitUntil([&] { return editor.FocusedWindow() == editor.memo; }, 10s));
    editor.standingDialogs.clear();
    dialog = OpenFindDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WindowText(GetDlgItem(dialog, edt1)), L"G_Height");
    PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 10s));
}

// Where the selection lies on the screen: the line of its first character,
// from there to its end, which the text found never passes.
RECT SelectionOnScreen(HWND memo) {
    DWORD start = 0;
    DWORD end = 0;
    const auto both = static_cast<DWORD>(SendMessageW(memo, EM_GETSEL, 0, 0));
    start = LOWORD(both);
    end = HIWORD(both);
    const auto placeOf = [&](DWORD character) {
        const LRESULT place = SendMessageW(memo, EM_POSFROMCHAR, character, 0);
        return POINT{static_cast<short>(LOWORD(place)), static_cast<short>(HIWORD(place))};
    };
    const LRESULT line = SendMessageW(memo, EM_LINEFROMCHAR, start, 0);
    const LRESULT nextLine = SendMessageW(memo, EM_LINEINDEX, static_cast<WPARAM>(line + 1), 0);
    const POINT first = placeOf(start);
    RECT selection{first.x, first.y, placeOf(end).x, placeOf(static_cast<DWORD>(nextLine)).y};
    MapWindowPoints(memo, nullptr, reinterpret_cast<POINT*>(&selection), 2);
    return selection;
}

// What the dialog must leave in sight besides the text: the title bar and the
// Load and Save buttons, on the screen.
std::vector<std::pair<RECT, const char*>> TitleBarAndButtons(const EditorSession& editor) {
    RECT window{};
    GetWindowRect(editor.form, &window);
    POINT client{0, 0};
    ClientToScreen(editor.form, &client);
    RECT load{};
    GetWindowRect(editor.load, &load);
    RECT save{};
    GetWindowRect(editor.save, &save);
    return {{{window.left, window.top, window.right, client.y}, "the title bar"},
            {load, "the Load button"},
            {save, "the Save button"}};
}

// "g_width" in three places: the fourth line, over which the dialog opens;
// the twelfth, in sight at once; and far down, where the editor scrolls.
std::string FileWithThreeWidths() {
    std::string plain = "h1\r\nh2\r\nh3\r\ng_width = \"1920\"\r\n";
    for (int i = 0; i < 7; ++i) plain += "k_" + std::to_string(i) + " = \"0\"\r\n";
    plain += "g_Width_min = \"640\"\r\n";
    for (int i = 7; i < 40; ++i) plain += "k_" + std::to_string(i) + " = \"0\"\r\n";
    plain += "g_WIDTH_max = \"3840\"\r\n";
    return StoredBytes(plain);
}

// The dialog never hides what it finds, nor the title bar and the buttons: it
// moves clear of the selection (above it where that leaves them in sight and
// the work area has room, else below), as Notepad moves its own, at every
// scale: from where it opens, from where the user dragged it, and once the
// editor has scrolled.
TEST(FindPlacementTest, TheDialogMovesClearOfEachOccurrenceItFinds) {
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    for (const int dpi : {96, 144, 192}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        if (dpi != 96 && !RunsUnderWine()) {
            std::cout << "skipped at " << dpi << " dpi: the screen's dots per inch are set for "
                      << "a new program under Wine only\n";
            continue;
        }
        const ScreenDpi screen(static_cast<DWORD>(dpi));
        ASSERT_TRUE(screen.set()) << "LogPixels cannot be set";
        const TestFolder folder;
        EditorSession editor;
        ASSERT_NO_FATAL_FAILURE(
            LoadThroughTheDialog(editor, folder.Write("system.cfg", FileWithThreeWidths())));
        const std::wstring text = editor.EditorText();
        const DWORD occurrences[] = {static_cast<DWORD>(text.find(L"g_width")),
                                     static_cast<DWORD>(text.find(L"g_Width")),
                                     static_cast<DWORD>(text.find(L"g_WIDTH"))};

        editor.PressKey('F', {VK_CONTROL});
        HWND dialog = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (dialog = editor.OwnedDialog()) != nullptr; }, 10s));
        editor.standingDialogs.push_back(dialog);
        SetWindowTextW(GetDlgItem(dialog, edt1), L"G_Width");
        for (const DWORD start : occurrences) {
            SCOPED_TRACE(start);
            if (start == occurrences[0]) {
                ASSERT_TRUE(editor.Click(GetDlgItem(dialog, IDOK)));
            } else {
                if (start == occurrences[1]) {
                    // Dragged over the next one, which is in sight.
                    const LRESULT at = SendMessageW(editor.memo, EM_POSFROMCHAR, start, 0);
                    POINT over{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
                    ClientToScreen(editor.memo, &over);
                    SetWindowPos(dialog, nullptr, over.x - 10, over.y - 10, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                }
                editor.PressKey(VK_F3);
            }
            const auto selected = static_cast<DWORD>(MAKELONG(start, start + 7));
            ASSERT_TRUE(WaitUntil(
                [&] {
                    return static_cast<DWORD>(SendMessageW(editor.memo, EM_GETSEL, 0, 0)) ==
                           selected;
                },
                10s));
            const RECT found = SelectionOnScreen(editor.memo);
            RECT place{};
            RECT covered{};
            EXPECT_TRUE(WaitUntil(
                [&] {
                    GetWindowRect(dialog, &place);
                    return !IntersectRect(&covered, &place, &found);
                },
                10s))
                << "the dialog hides the text found";
            for (const auto& [kept, name] : TitleBarAndButtons(editor)) {
                EXPECT_FALSE(IntersectRect(&covered, &place, &kept)) << "the dialog hides " << name;
            }
            EXPECT_GE(place.top, work.top);
            EXPECT_LE(place.bottom, work.bottom);
            EXPECT_GE(place.left, work.left);
            EXPECT_LE(place.right, work.right);
        }
        PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 10s));
        EXPECT_TRUE(editor.boxes.empty()) << Joined(editor.BoxTexts());
    }
}

// F3 before anything was looked for asks for the text, as Ctrl+F does; the
// search types nothing into the text.
TEST_F(FindTest, F3WithNothingLookedForYetOpensTheDialog) {
    ClickLoad(folder.Write("system.cfg", FileWithDistantSettings()));
    const std::wstring text = editor.EditorText();

    editor.PressKey(VK_F3);
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (dialog = editor.OwnedDialog()) != nullptr; }, 10s));
    editor.standingDialogs.push_back(dialog);
    EXPECT_EQ(WindowText(GetDlgItem(dialog, edt1)), L"");
    PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 10s));
    EXPECT_EQ(editor.EditorText(), text);
    EXPECT_TRUE(editor.boxes.empty()) << Joined(editor.BoxTexts());
}

}  // namespace
