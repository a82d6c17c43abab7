// The window's keys, pressed as the keyboard presses them: Ctrl+O loads and
// Ctrl+S saves wherever the focus is, and Tab types nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "window_fixture.h"
#include "window_lookup.h"

namespace {

using namespace std::chrono_literals;
using namespace window_cases;

TEST_F(EditorWindowTest, TabInsertsNothingAndKeepsTheFocusInTheEditor) {
    editor.Type(L"a");
    editor.PressKey(VK_TAB);
    editor.PressKey(VK_TAB, {VK_SHIFT});
    editor.Type(L"b");
    EXPECT_TRUE(WaitUntil([&] { return editor.EditorText() == L"ab"; }, 10s))
        << Narrow(editor.EditorText());
    EXPECT_EQ(editor.FocusedWindow(), editor.memo);
}

// The buttons take no focus; their tips name the keys that stand in for
// them, which work wherever the focus is in the window and type nothing.
TEST_F(EditorWindowTest, CtrlOLoadsAndCtrlSSavesOnceSaveIsEnabled) {
    editor.Hover(editor.load);
    EXPECT_TRUE(
        WaitUntil([&] { return editor.ShownTip() == L"Load a system.cfg file (Ctrl+O)"; }, 10s))
        << Narrow(editor.ShownTip());

    // Nothing to save yet: Ctrl+S does nothing, and types nothing.
    editor.PressKey('S', {VK_CONTROL});
    editor.Type(L"a");
    ASSERT_TRUE(WaitUntil([&] { return editor.EditorText() == L"a"; }, 10s))
        << Narrow(editor.EditorText());

    // The "a" typed is asked about, and goes.
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    editor.answers = {L"Discard"};
    editor.dialogAnswers = {path.wstring()};
    editor.PressKey('O', {VK_CONTROL});
    ASSERT_TRUE(editor.AnswerUntil([&] {
        return editor.dialogAnswers.empty() && editor.EditorText() == WithCrLf(kStoredText);
    }));
    EXPECT_EQ(editor.offeredNames, std::vector<std::wstring>{L""});
    EXPECT_EQ(editor.Questions(),
              std::vector<std::wstring>{WithCrLf(LookOf(Question::TypedBeforeLoadOnClose).text)});
    EXPECT_TRUE(editor.Notices().empty()) << Joined(editor.BoxTexts());
    editor.boxes.clear();

    editor.SetEditorText(L"x\r\ny\r\nz\r\nAB=2");
    editor.PressKey('S', {VK_CONTROL});
    ASSERT_TRUE(editor.AnswerUntil([&] { return !editor.boxes.empty(); }));
    EXPECT_EQ(editor.BoxTexts(), std::vector<std::wstring>{kSaved});
    EXPECT_EQ(TestFolder::Read(path), "x\r\ny\r\nz\r\n\xbe\xbd\xc2\xcd\r\n");
    EXPECT_EQ(editor.EditorText(), L"x\r\ny\r\nz\r\nAB=2");
    EXPECT_EQ(editor.FocusedWindow(), editor.memo);

    editor.Hover(editor.save);
    EXPECT_TRUE(WaitUntil(
        [&] { return editor.ShownTip() == L"Save the text into the loaded file (Ctrl+S)"; }, 10s))
        << Narrow(editor.ShownTip());
}

}  // namespace
