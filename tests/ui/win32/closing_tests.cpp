// Every way the window closes: Escape, its close button, and the desktop
// session ending, which the system asks the window about first.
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

// Text typed with no file loaded is asked about first, as every close asks.
TEST(EditorEndTest, EscapeWithAnyModifiersClosesOnceTheTypedTextIsDiscarded) {
    const std::pair<const char*, std::vector<WORD>> cases[] = {
        {"Escape", {}},
        {"Shift+Escape", {VK_SHIFT}},
        {"Ctrl+Alt+Escape", {VK_CONTROL, VK_MENU}},
    };
    const std::wstring question = WithCrLf(LookOf(Question::TypedBeforeLoadOnEscape).text);
    for (const auto& [name, modifiers] : cases) {
        SCOPED_TRACE(name);
        EditorSession editor;
        if (!editor.started()) {
            ADD_FAILURE() << editor.WhyNotStarted();
            continue;
        }
        editor.Type(L"unsaved");
        ASSERT_TRUE(WaitUntil([&] { return editor.EditorText() == L"unsaved"; }, 10s));
        editor.answers = {L"Discard"};
        editor.PressKey(VK_ESCAPE, modifiers);
        EXPECT_TRUE(editor.AnswerUntil([&] { return editor.Exited(); }));
        EXPECT_EQ(editor.WaitForExit(), std::optional<DWORD>(0));
        EXPECT_EQ(editor.Questions(), std::vector<std::wstring>{question});
    }
}

TEST(EditorEndTest, TheCloseButtonEndsTheProgramWithExitCodeZero) {
    EditorSession editor;
    ASSERT_TRUE(editor.started()) << editor.WhyNotStarted();
    PostMessageW(editor.form, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(editor.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(editor.boxes.empty()) << "nothing typed, nothing to ask";
}

// The system asks whether the session may end (WM_QUERYENDSESSION), and then
// ends it (WM_ENDSESSION); a critical shutdown leaves no time to ask. Each
// case starts a fresh program with kStoredFile loaded and edited.
TEST(SessionEndTest, AsksAboutUnsavedEditsWhereTheSystemLeavesTimeToAsk) {
    struct Case {
        const char* name;
        LPARAM how;
        std::vector<const wchar_t*> answers;
        bool mayEnd;
        std::string file;  // afterwards
    };
    const std::string saved = StoredBytes("x\r\ny\r\nz\r\nAB=2\r\n");
    const std::string stored(kStoredFile);
    const Case cases[] = {
        {"logout, Save", ENDSESSION_LOGOFF, {L"Save"}, true, saved},
        {"logout, Discard", ENDSESSION_LOGOFF, {L"Discard"}, true, stored},
        {"logout, Cancel", ENDSESSION_LOGOFF, {L"Cancel"}, false, stored},
        {"a critical shutdown, without a question",
         ENDSESSION_LOGOFF | ENDSESSION_CRITICAL,
         {},
         true,
         stored},
    };
    const QuestionLook& unsavedEdits = LookOf(Question::UnsavedEditsOnClose);
    const TestFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
        EditorSession editor;
        ASSERT_NO_FATAL_FAILURE(LoadThroughTheDialog(editor, path));
        editor.SetEditorText(WithCrLf(unsavedEdits.editorText));
        editor.answers.assign(c.answers.begin(), c.answers.end());

        const bool mayEnd =
            editor.Send(editor.form, WM_QUERYENDSESSION, 0, c.how) == std::optional<LRESULT>(TRUE);

        EXPECT_EQ(mayEnd, c.mayEnd);
        EXPECT_EQ(editor.Questions(), c.answers.empty()
                                          ? std::vector<std::wstring>{}
                                          : std::vector<std::wstring>{WithCrLf(unsavedEdits.text)})
            << Joined(editor.BoxTexts());
        EXPECT_EQ(editor.unexpectedQuestions, 0);
        EXPECT_EQ(TestFolder::Read(path), c.file);
        // The session then ends, and the program with it: nothing more is
        // asked.
        if (mayEnd) {
            editor.boxes.clear();
            EXPECT_TRUE(editor.Send(editor.form, WM_ENDSESSION, TRUE, c.how));
            EXPECT_EQ(editor.WaitForExit(), std::optional<DWORD>(0));
            EXPECT_TRUE(editor.boxes.empty()) << Joined(editor.BoxTexts());
            EXPECT_EQ(TestFolder::Read(path), c.file);
        } else {
            EXPECT_EQ(editor.EditorText(), WithCrLf(unsavedEdits.editorText));
        }
    }
}

}  // namespace
