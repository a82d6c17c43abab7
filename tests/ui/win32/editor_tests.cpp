// The editor control's lines, in the program under Wine: what a Load puts
// into it, what typing does to it, and what a Save takes from it to the file.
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

TEST_F(EditorWindowTest, LoadThroughTheOpenDialogEditAndSaveWritesTheEncodedFile) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);

    ClickLoad(path);

    EXPECT_EQ(editor.offeredNames, std::vector<std::wstring>{L""});
    EXPECT_TRUE(editor.boxes.empty()) << Joined(editor.BoxTexts());
    EXPECT_EQ(editor.EditorText(), WithCrLf(kStoredText));
    EXPECT_TRUE(IsWindowEnabled(editor.save));
    EXPECT_EQ(editor.FocusedWindow(), editor.memo) << "the buttons never take the focus";

    // The caret to the end of the last line, then typed there.
    SendMessageW(editor.memo, EM_SETSEL, 13, 13);
    editor.Type(L"2\rCD=3");
    ASSERT_TRUE(
        WaitUntil([&] { return editor.EditorText() == L"x\r\ny\r\nz\r\nAB=12\r\nCD=3\r\n"; }, 10s))
        << Narrow(editor.EditorText());

    ClickSave();

    EXPECT_EQ(editor.BoxTexts(), std::vector<std::wstring>{kSaved});
    EXPECT_EQ(TestFolder::Read(path), StoredBytes("x\r\ny\r\nz\r\nAB=12\r\nCD=3\r\n"));
}

// The control breaks lines at CR LF alone: a lone CR or LF is a character of
// its line, as the control shows it.
TEST_F(EditorWindowTest, SaveWritesTheEditorsLines) {
    struct Case {
        const char* name;
        std::wstring editor;
        std::string file;
    };
    std::vector<Case> cases;
    for (const EditorTextCase& c : kEditorTextCases)
        cases.push_back({c.name, WithCrLf(c.text), std::string(c.file)});
    cases.push_back({"lone CR and LF stay in their line", L"a\rb\nc", "a\rb\nc\r\n"});
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    ClickLoad(path);
    // Most of these change the first three lines.
    editor.standingAnswer = Answer(L"Yes");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.boxes.clear();
        editor.SetEditorText(c.editor);

        ClickSave();

        EXPECT_EQ(editor.Notices(), std::vector<std::wstring>{kSaved});
        EXPECT_EQ(TestFolder::Read(path), c.file);
    }
}

TEST_F(EditorWindowTest, LinesLongerThan4096CharactersStayWholeAndUnwrapped) {
    const std::string stored = LongLinesFile();
    const std::filesystem::path path = folder.Write("system.cfg", stored);

    ClickLoad(path);
    EXPECT_EQ(SendMessageW(editor.memo, EM_GETLINECOUNT, 0, 0), 6) << "no line wraps";
    folder.Write("system.cfg", "");
    editor.answers = {L"Yes"};  // the file has changed since the load
    ClickSave();

    EXPECT_EQ(editor.Questions().size(), 1u);
    EXPECT_EQ(editor.Notices(), std::vector<std::wstring>{kSaved});
    EXPECT_EQ(TestFolder::Read(path), stored);
}

// The editor control ends its text at a NUL: such a file would lose the rest
// of its text at the next Save, so it is not loaded at all.
TEST_F(EditorWindowTest, FileWithANulCharacterIsNotLoaded) {
    const std::wstring path =
        folder.Write("system.cfg", StoredBytes(std::string("x\r\ny\r\nz\r\nA\0B\r\n", 15)));
    editor.SetEditorText(L"typed");
    editor.answers = {L"Discard"};

    ClickLoad(path);

    ASSERT_EQ(editor.Notices().size(), 1u);
    EXPECT_EQ(editor.boxes.back().text,
              L"The file holds a NUL character, which the editor cannot show, so it was not "
              L"loaded.");
    EXPECT_TRUE(editor.boxes.back().hasIcon);
    EXPECT_EQ(editor.EditorText(), L"typed");
    EXPECT_FALSE(IsWindowEnabled(editor.save));
}

}  // namespace
