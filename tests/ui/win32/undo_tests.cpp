// Undo and redo in the editor at any depth, by their keys, as a person types:
// each word, line break, run of Backspaces and deleted selection is one step.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "window_fixture.h"
#include "window_lookup.h"

namespace {

using namespace std::chrono_literals;
using namespace window_cases;

class UndoTest : public EditorWindowTest {
  protected:
    bool Shows(const std::wstring& text) {
        return WaitUntil([&] { return editor.EditorText() == text; }, 10s);
    }
    // Waits until a key that changes nothing has been handled: a sent
    // message comes back only after the input before it.
    bool Unchanged(const std::wstring& text) {
        return editor.WaitUntilHandled() && editor.EditorText() == text;
    }
};

TEST_F(UndoTest, EveryStepGoesBackAndComesAgain) {
    struct Edit {
        const wchar_t* typed;  // or, where null, `key` pressed
        WORD key;
        std::wstring then;
        bool newStep;  // else it goes with the one before into one step
    };
    const std::vector<Edit> edits = {
        {L"one", 0, L"one", true},
        {L" two", 0, L"one two", true},
        {L"\r", 0, L"one two\r\n", true},
        {L"three", 0, L"one two\r\nthree", true},
        {nullptr, VK_BACK, L"one two\r\nthre", true},
        {nullptr, VK_BACK, L"one two\r\nthr", false},
    };
    std::vector<std::wstring> states = {L""};
    for (const Edit& edit : edits) {
        if (edit.typed != nullptr) {
            editor.Type(edit.typed);
        } else {
            editor.PressKey(edit.key);
        }
        ASSERT_TRUE(Shows(edit.then)) << Narrow(editor.EditorText());
        if (!edit.newStep) states.pop_back();
        states.push_back(edit.then);
    }
    // A selection deleted.
    ASSERT_TRUE(editor.Send(editor.memo, EM_SETSEL, 4, 7));
    editor.PressKey(VK_DELETE);
    ASSERT_TRUE(Shows(L"one \r\nthr")) << Narrow(editor.EditorText());
    states.push_back(L"one \r\nthr");

    for (auto state = states.rbegin() + 1; state != states.rend(); ++state) {
        editor.PressKey('Z', {VK_CONTROL});
        EXPECT_TRUE(Shows(*state))
            << Narrow(*state) << " wanted, shown: " << Narrow(editor.EditorText());
    }
    editor.PressKey('Z', {VK_CONTROL});
    EXPECT_TRUE(Unchanged(L"")) << "nothing left to undo";

    // Both keys of redo, in turn.
    for (std::size_t i = 1; i < states.size(); ++i) {
        if (i % 2 == 1) {
            editor.PressKey('Y', {VK_CONTROL});
        } else {
            editor.PressKey('Z', {VK_CONTROL, VK_SHIFT});
        }
        EXPECT_TRUE(Shows(states[i]))
            << Narrow(states[i]) << " wanted, shown: " << Narrow(editor.EditorText());
    }
    editor.PressKey('Y', {VK_CONTROL});
    EXPECT_TRUE(Unchanged(states.back())) << "nothing left to redo";
}

// What was undone goes once something new is typed; text set as a whole
// (a file loaded) cannot be undone.
TEST_F(UndoTest, ANewEditEndsTheRedoAndALoadStartsAfresh) {
    editor.Type(L"ab cd");
    ASSERT_TRUE(Shows(L"ab cd"));
    editor.PressKey('Z', {VK_CONTROL});
    ASSERT_TRUE(Shows(L"ab"));
    editor.Type(L"x");
    ASSERT_TRUE(Shows(L"abx"));
    editor.PressKey('Y', {VK_CONTROL});
    EXPECT_TRUE(Unchanged(L"abx"));

    // The unsaved text is asked about on the way.
    editor.answers = {L"Discard"};
    LoadThroughTheDialog(editor, folder.Write("system.cfg", kStoredFile));
    const std::wstring loaded = WithCrLf(kStoredText);
    ASSERT_TRUE(Shows(loaded)) << Narrow(editor.EditorText());
    editor.PressKey('Z', {VK_CONTROL});
    EXPECT_TRUE(Unchanged(loaded));
    editor.PressKey(VK_END, {VK_CONTROL});
    editor.Type(L"!");
    ASSERT_TRUE(Shows(loaded + L"!"));
    editor.PressKey('Z', {VK_CONTROL});
    EXPECT_TRUE(Shows(loaded));
}

}  // namespace
