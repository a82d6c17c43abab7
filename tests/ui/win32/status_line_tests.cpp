// The status line under the editor, the font size keys, and what the window
// keeps for the next start, on the program worked from outside.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "window_fixture.h"
#include "window_lookup.h"

namespace {

using namespace std::chrono_literals;

// The window of the shared steps (tests/ui/window_cases.h).
class Win32StatusWindow {
  public:
    Win32StatusWindow() {
        EXPECT_TRUE(editor_.started()) << editor_.WhyNotStarted();
        status_ = FindChild(editor_.form, L"TStatusLine");
        EXPECT_NE(status_, nullptr) << "no status line";
    }

    void Load(const std::filesystem::path& file) { LoadThroughTheDialog(editor_, file); }
    void GoToTheEnd() { editor_.PressKey(VK_END, {VK_CONTROL}); }
    void Type(std::u16string_view text) { editor_.Type(ToWide(text)); }
    void Undo() { editor_.PressKey('Z', {VK_CONTROL}); }
    void ClickSave() { EXPECT_TRUE(editor_.Click(editor_.save)) << "Save did not end"; }
    void Drop(const std::filesystem::path& file) {
        EXPECT_TRUE(editor_.DropFiles(editor_.memo, {file.wstring()}));
        EXPECT_TRUE(editor_.AnswerUntil([] { return true; }));
    }
    // The window notes where the caret went once the editor has moved it,
    // from a message of its own.
    std::u16string StatusText(std::u16string_view expected) {
        std::u16string shown;
        WaitUntil([&] {
            editor_.WaitUntilHandled();
            shown = FromWide(WindowText(status_));
            return shown == expected;
        });
        return shown;
    }

  private:
    EditorSession editor_;
    HWND status_ = nullptr;
};

TEST(StatusLineTest, NamesTheFileAndSaysWhetherTheTextDiffersWhereTheCursorIsAndReadOnly) {
    window_cases::RunStatusSteps<Win32StatusWindow>();
}

int LineHeightOf(HWND memo) {
    const auto top = [&](int line) {
        const LRESULT start = SendMessageW(memo, EM_LINEINDEX, line, 0);
        return static_cast<int>(static_cast<short>(
            HIWORD(SendMessageW(memo, EM_POSFROMCHAR, static_cast<WPARAM>(start), 0))));
    };
    return top(1) - top(0);
}

// Ctrl+plus and Ctrl+minus step the editor's font through its sizes, and
// Ctrl+0 goes back to 8 points; the lines grow and shrink with it, and
// nothing is typed.
TEST_F(EditorWindowTest, CtrlPlusMinusAndZeroSizeTheEditorsFont) {
    editor.SetEditorText(L"a\r\nb\r\n");
    // Each key is waited for until the lines have changed, before the next.
    const auto pressAndWait = [&](WORD key, std::vector<WORD> modifiers, auto changed) {
        const int before = LineHeightOf(editor.memo);
        editor.PressKey(key, modifiers);
        EXPECT_TRUE(WaitUntil([&] { return changed(before, LineHeightOf(editor.memo)); }))
            << "from a line height of " << before;
    };
    const auto larger = [](int before, int after) { return after > before; };
    const auto smaller = [](int before, int after) { return after < before; };
    const int designed = LineHeightOf(editor.memo);
    pressAndWait(VK_OEM_PLUS, {VK_CONTROL}, larger);
    pressAndWait(VK_OEM_PLUS, {VK_CONTROL, VK_SHIFT}, larger);
    pressAndWait(VK_OEM_MINUS, {VK_CONTROL}, smaller);
    pressAndWait('0', {VK_CONTROL}, [&](int, int after) { return after == designed; });
    pressAndWait(VK_OEM_MINUS, {VK_CONTROL}, smaller);
    EXPECT_EQ(editor.EditorText(), L"a\r\nb\r\n");
    editor.SetEditorText(L"");
}

// The size and place and the font size of one run come back at the next.
TEST(KeptWindowTest, TheNextStartHasTheSizePlaceAndFontSizeOfTheLast) {
    const TestFolder kept;
    EditorSession::Start start;
    start.keptFolder = kept.path().wstring();
    RECT place{};
    int lineHeight = 0;
    {
        EditorSession editor(start);
        ASSERT_TRUE(editor.started()) << editor.WhyNotStarted();
        RECT frame{};
        GetWindowRect(editor.form, &frame);
        SetWindowPos(editor.form, nullptr, frame.left + 10, frame.top + 20, 700, 420,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        editor.SetEditorText(L"a\r\nb\r\n");
        const int designed = LineHeightOf(editor.memo);
        editor.PressKey(VK_OEM_PLUS, {VK_CONTROL});
        ASSERT_TRUE(WaitUntil([&] { return LineHeightOf(editor.memo) > designed; }));
        lineHeight = LineHeightOf(editor.memo);
        GetWindowRect(editor.form, &place);
        editor.SetEditorText(L"");
        PostMessageW(editor.form, WM_CLOSE, 0, 0);
        ASSERT_TRUE(editor.WaitForExit().has_value());
    }
    EditorSession editor(start);
    ASSERT_TRUE(editor.started()) << editor.WhyNotStarted();
    RECT now{};
    GetWindowRect(editor.form, &now);
    EXPECT_EQ(now.left, place.left);
    EXPECT_EQ(now.top, place.top);
    EXPECT_EQ(now.right, place.right);
    EXPECT_EQ(now.bottom, place.bottom);
    editor.SetEditorText(L"a\r\nb\r\n");
    EXPECT_EQ(LineHeightOf(editor.memo), lineHeight);
    editor.SetEditorText(L"");
}

}  // namespace
