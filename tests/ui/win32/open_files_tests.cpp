// The files that reach the program from outside its window: named on its
// command line, or dropped on it as the shell drops them.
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

// Each case starts a fresh program; names on the command line as typed in
// the test's folder, relative to it.
TEST(OpenFilesTest, OpensAFileNamedAtStartOrDroppedAsIfConfirmedInTheDialog) {
    const TestFolder folder;
    folder.Write("system.cfg", kStoredFile);
    folder.Write(kUnusualName, kStoredFile);
    const std::filesystem::path other = folder.Write("other.cfg", "other\r\n");
    for (const OpenFilesCase& c : kOpenFilesCases) {
        SCOPED_TRACE(c.name);
        // Each row on its own: a fatal failure ends that row alone.
        [&] {
            EditorSession::Start start;
            if (c.way == Way::CommandLine) {
                start.folder = folder.path().wstring();
                for (const std::u16string_view name : c.names)
                    start.arguments += L"\"" + ToWide(name) + L"\" ";
            }
            EditorSession editor(start);
            ASSERT_TRUE(editor.started()) << editor.WhyNotStarted();
            if (c.editedFirst) {
                ASSERT_NO_FATAL_FAILURE(LoadThroughTheDialog(editor, other));
                editor.SetEditorText(ToWide(kOtherEdited));
            }
            if (!c.answer.empty()) editor.answers = {Answer(ToWide(c.answer))};
            if (c.way == Way::Drop) {
                std::vector<std::wstring> paths;
                for (const std::u16string_view name : c.names)
                    paths.push_back(folder.Path(name).wstring());
                // On the editor, which leaves files to the window.
                ASSERT_TRUE(editor.DropFiles(editor.memo, paths)) << "the window takes no files";
            }

            const std::vector<std::wstring> notices =
                c.refused ? std::vector<std::wstring>{ToWide(program_texts::kOneFileAtATime)}
                          : std::vector<std::wstring>{};
            const std::size_t questions = c.answer.empty() ? 0 : 1;
            const std::wstring text = WithCrLf(c.editor);
            EXPECT_TRUE(editor.AnswerUntil(
                [&] {
                    return editor.boxes.size() == questions + notices.size() &&
                           editor.EditorText() == text;
                },
                20s))
                << Joined(editor.BoxTexts()) << " / " << Narrow(editor.EditorText());
            EXPECT_EQ(editor.Notices(), notices);
            EXPECT_EQ(editor.Questions().size(), questions);
            EXPECT_EQ(editor.EditorText(), text);
            const bool saveEnabled = !c.refused || c.editedFirst;
            EXPECT_TRUE(WaitUntil(
                [&] { return (IsWindowEnabled(editor.save) != FALSE) == saveEnabled; }, 5s));
            EXPECT_EQ(editor.unexpectedQuestions, 0);
            EXPECT_EQ(TestFolder::Read(other), "other\r\n");
        }();
    }
}

}  // namespace
