// The program's boxes under Wine: the notice box, the questions with their
// buttons, defaults and keys, and the error report; each carries the
// application title.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "window_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace window_cases;

// Every message box of the program: its title, its text, no icon and one
// default OK button, which Enter, Escape, a click and the close button each
// dismiss.
TEST_F(EditorWindowTest, MissingFileOrFolderGivesBothMessagesAndChangesNothing) {
    editor.SetEditorText(L"typed");
    // The typed text is discarded for each Load, and stays as none succeeds.
    editor.standingAnswer = L"Discard";
    editor.dismissals = {Dismissal::Enter, Dismissal::Escape, Dismissal::CloseButton,
                         Dismissal::Click};

    ClickLoad(folder.Path("absent.cfg"));
    ClickLoad(folder.Path("no-folder") / "system.cfg");

    EXPECT_EQ(editor.Notices(),
              (std::vector<std::wstring>{kNotFound, kReadFailed, kNotFound, kReadFailed}));
    EXPECT_EQ(editor.Questions().size(), 2u);
    for (const SeenBox& box : editor.boxes) {
        if (box.IsQuestion()) continue;
        EXPECT_EQ(box.title, kTitle);
        EXPECT_FALSE(box.hasIcon);
        EXPECT_EQ(box.buttons, std::vector<std::wstring>{L"OK"});
        EXPECT_EQ(box.defaultButton, L"OK");
    }
    EXPECT_EQ(editor.EditorText(), L"typed");
    EXPECT_FALSE(IsWindowEnabled(editor.save));
}

TEST_F(EditorWindowTest, FileHeldByAnotherProgramGoesToTheErrorReport) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    editor.SetEditorText(L"typed");
    editor.standingAnswer = L"Discard";
    {
        const HeldFile held(path);
        ClickLoad(path);
    }

    ASSERT_EQ(editor.Notices().size(), 1u);
    const SeenBox& report = editor.boxes.back();
    EXPECT_EQ(report.text, L"Cannot open file \"" + path.wstring() + L"\". " +
                               SystemSentence(ERROR_SHARING_VIOLATION) + L".");
    EXPECT_EQ(report.title, kTitle);
    EXPECT_TRUE(report.hasIcon) << "the error icon";
    EXPECT_EQ(report.buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_EQ(editor.EditorText(), L"typed");
    EXPECT_FALSE(IsWindowEnabled(editor.save));

    // The program goes on: the same file loads once it is free.
    editor.boxes.clear();
    ClickLoad(path);
    EXPECT_TRUE(editor.Notices().empty()) << Joined(editor.BoxTexts());
    EXPECT_EQ(editor.EditorText(), WithCrLf(kStoredText));
}

// In the terms of the shared cases, whose lines end in "\n" alone.
std::u16string Shared(const std::wstring& text) {
    std::u16string converted;
    for (const wchar_t c : text) {
        if (c != L'\r') converted += static_cast<char16_t>(c);
    }
    return converted;
}

// The window of the shared cases (tests/ui/window_cases.h): the program
// started under Wine, its boxes answered from outside.
class Win32Window {
  public:
    Win32Window() { EXPECT_TRUE(editor_.started()) << editor_.WhyNotStarted(); }
    explicit Win32Window(const std::filesystem::path& file) {
        LoadThroughTheDialog(editor_, file);
        EXPECT_TRUE(editor_.boxes.empty()) << Joined(editor_.BoxTexts());
    }

    void SetEditorText(std::u16string_view text) { editor_.SetEditorText(WithCrLf(text)); }
    void ScriptAnswer(Dismissal how, std::u16string_view button) {
        editor_.answers.push_back(how == Dismissal::Click ? Answer(ToWide(button)) : Answer(how));
    }
    // A window of this test program stands for the game's: the editor walks
    // every program's windows.
    void SetGameRunning(bool running) {
        if (running && gameWindow_ == nullptr) {
            gameWindow_ = CreateWindowExW(0, L"STATIC", L"aion client", WS_OVERLAPPED, 0, 0, 10, 10,
                                          nullptr, nullptr, nullptr, nullptr);
            EXPECT_NE(gameWindow_, nullptr);
        } else if (!running && gameWindow_ != nullptr) {
            DestroyWindow(std::exchange(gameWindow_, nullptr));
        }
    }
    void ClickSave() { EXPECT_TRUE(editor_.Click(editor_.save)); }
    void ClickCloseButton() { EXPECT_TRUE(editor_.Send(editor_.form, WM_SYSCOMMAND, SC_CLOSE, 0)); }
    void PressEscape() {
        editor_.PressKey(VK_ESCAPE);
        EXPECT_TRUE(
            editor_.AnswerUntil([&] { return editor_.Exited() || editor_.answers.empty(); }));
    }

    std::vector<ShownQuestion> Questions() const {
        std::vector<ShownQuestion> questions;
        for (const SeenBox& box : editor_.boxes) {
            if (!box.IsQuestion()) continue;
            ShownQuestion& shown = questions.emplace_back();
            shown.title = Shared(box.title);
            shown.text = Shared(box.text);
            for (const std::wstring& button : box.buttons) shown.buttons.push_back(Shared(button));
            shown.defaultButton = Shared(box.defaultButton);
            shown.warningIcon = box.hasIcon;
        }
        return questions;
    }
    std::vector<std::u16string> Notices() const {
        std::vector<std::u16string> notices;
        for (const std::wstring& notice : editor_.Notices()) notices.push_back(Shared(notice));
        return notices;
    }
    // A window that closes ends the program.
    bool Closed() {
        if (editor_.WaitUntilHandled()) return false;
        return editor_.WaitForExit().has_value();
    }
    int UnexpectedQuestions() const { return editor_.unexpectedQuestions; }

  private:
    EditorSession editor_;
    HWND gameWindow_ = nullptr;
};

class QuestionAnswerTest : public ::testing::TestWithParam<QuestionAnswerCase> {};

TEST_P(QuestionAnswerTest, TheAnswerToTheQuestionDoesWhatItSays) {
    RunQuestionAnswerCase<Win32Window>(GetParam(), Shared(kTitle), ButtonPlaces::AsGiven);
}

INSTANTIATE_TEST_SUITE_P(Rows, QuestionAnswerTest, ::testing::ValuesIn(kQuestionAnswerCases),
                         RowName());

class SaveQuestionTest : public ::testing::TestWithParam<SaveAskingCase> {};

TEST_P(SaveQuestionTest, SaveAsksWhileTheGameRunsAndOverAFileMarkedReadOnly) {
    RunSaveAskingCase<Win32Window>(GetParam(), Shared(kTitle));
}

INSTANTIATE_TEST_SUITE_P(Rows, SaveQuestionTest, ::testing::ValuesIn(kSaveAskingCases), RowName());

// Code page 1251, which CTest gives this test through LC_ALL=ru_RU.UTF-8:
// Wine takes the system's code page from it, and the program started here
// inherits it.
TEST(Cp1251WindowTest, TheQuestionNamesRussianCharactersInItsBox) {
    ASSERT_EQ(GetACP(), 1251u) << "run this test with LC_ALL=ru_RU.UTF-8";
    RunRussianQuestionCase<Win32Window>();
}

}  // namespace
