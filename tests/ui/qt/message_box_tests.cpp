// The window's boxes under the offscreen platform: the notice box, the
// questions with their buttons, defaults and keys, the error report, and the
// application title that all of them carry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "ui/qt/message_boxes.h"
#include "ui/window_shell.h"
#include "window_fixture.h"

namespace {

using namespace window_cases;

class NoticeBoxTest : public ::testing::Test {
  protected:
    ModalDriver driver;
};

TEST_F(NoticeBoxTest, ShowsTheTextWithoutIconUnderTheApplicationTitle) {
    ShowNotice(u"first line\r\nsecond line");

    ASSERT_EQ(driver.boxes.size(), 1u);
    const SeenBox& box = driver.boxes.front();
    EXPECT_EQ(box.title, kTitle);
    EXPECT_EQ(box.text, QStringLiteral("first line\nsecond line"));
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(box.defaultButton, QStringLiteral("OK"));
}

// A way that leaves the box up fails the case in the driver, which then
// takes the box away, so that ShowNotice returns.
TEST_F(NoticeBoxTest, EnterEscapeAClickAndTheCloseButtonEachDismissIt) {
    const std::pair<const char*, ModalDriver::Dismiss> ways[] = {
        {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
        {"click",
         [](QMessageBox& box) { QTest::mouseClick(box.buttons().first(), Qt::LeftButton); }},
        {"close button", [](QMessageBox& box) { box.close(); }},
    };
    for (const auto& [name, dismiss] : ways) {
        SCOPED_TRACE(name);
        driver.boxes.clear();
        driver.dismiss = dismiss;
        ShowNotice(u"text");
        EXPECT_EQ(driver.boxes.size(), 1u);
    }
}

std::u16string Shared(const QString& text) {
    return text.toStdU16String();
}

// The window of the shared cases (tests/ui/window_cases.h), in-process: its
// boxes answered by the driver, its close button its close().
class QtWindow {
  public:
    QtWindow() {
        ConfigPath.clear();
        form_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form_));
    }
    explicit QtWindow(const std::filesystem::path& file) : QtWindow() {
        driver_.dialogAnswers = {ToQString(file)};
        QTest::mouseClick(form_.bLoad, Qt::LeftButton);
        EXPECT_TRUE(driver_.boxes.empty()) << driver_.Texts().join(" | ").toStdString();
    }

    void SetEditorText(std::u16string_view text) { form_.Memo1->setPlainText(ToQString(text)); }
    void ScriptAnswer(Dismissal how, std::u16string_view button) {
        driver_.answers.push_back(how == Dismissal::Click ? Answer(ToQString(button))
                                                          : Answer(how));
    }
    void SetGameRunning(bool running) { gameRunning_ = running; }
    void ClickSave() { QTest::mouseClick(form_.bSave, Qt::LeftButton); }
    void ClickCloseButton() { form_.close(); }
    void PressEscape() { QTest::keyClick(form_.Memo1, Qt::Key_Escape); }

    std::vector<ShownQuestion> Questions() const {
        std::vector<ShownQuestion> questions;
        for (const SeenBox& box : driver_.boxes) {
            if (!box.IsQuestion()) continue;
            ShownQuestion& shown = questions.emplace_back();
            shown.title = Shared(box.title);
            shown.text = Shared(box.text);
            for (const QString& button : box.buttons) shown.buttons.push_back(Shared(button));
            shown.defaultButton = Shared(box.defaultButton);
            shown.warningIcon = box.icon == QMessageBox::Warning;
        }
        return questions;
    }
    std::vector<std::u16string> Notices() const {
        std::vector<std::u16string> notices;
        for (const QString& notice : driver_.Notices()) notices.push_back(Shared(notice));
        return notices;
    }
    bool Closed() const { return !form_.isVisible(); }
    int UnexpectedQuestions() const { return driver_.unexpectedQuestions; }

  private:
    bool gameRunning_ = false;
    TSysCfgForm form_{[this] { return gameRunning_; }};
    ModalDriver driver_;
};

class QuestionAnswerTest : public ::testing::TestWithParam<QuestionAnswerCase> {};

TEST_P(QuestionAnswerTest, TheAnswerToTheQuestionDoesWhatItSays) {
    RunQuestionAnswerCase<QtWindow>(GetParam(), Shared(kTitle), ButtonPlaces::ByTheirKind);
}

INSTANTIATE_TEST_SUITE_P(Rows, QuestionAnswerTest, ::testing::ValuesIn(kQuestionAnswerCases),
                         RowName());

class SaveQuestionTest : public ::testing::TestWithParam<SaveAskingCase> {};

TEST_P(SaveQuestionTest, SaveAsksWhileTheGameRunsAndOverAFileMarkedReadOnly) {
    RunSaveAskingCase<QtWindow>(GetParam(), Shared(kTitle));
}

INSTANTIATE_TEST_SUITE_P(Rows, SaveQuestionTest, ::testing::ValuesIn(kSaveAskingCases), RowName());

// Code page 1251, which CTest gives this test through LC_ALL=ru_RU.UTF-8.
TEST(Cp1251WindowTest, TheQuestionNamesRussianCharactersInItsBox) {
    ASSERT_EQ(AnsiCodePage(), 1251u) << "run this test with LC_ALL=ru_RU.UTF-8";
    RunRussianQuestionCase<QtWindow>();
}

// As in a Windows message box, the letter underlined in a button's label,
// pressed alone or with Shift, chooses that answer; the answer of Escape has
// none.
TEST(QuestionLetterTest, TheUnderlinedLetterOfAnAnswerChoosesIt) {
    enum class Box { YesNo, SaveDiscardCancel, DiscardCancel };
    struct Case {
        const char* name;
        Box box;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int answer;  // the index of the answer in the order the box is asked with
    };
    const Case cases[] = {
        {"Y gives Yes", Box::YesNo, Qt::Key_Y, Qt::NoModifier, 0},
        {"Shift+Y gives Yes", Box::YesNo, Qt::Key_Y, Qt::ShiftModifier, 0},
        {"N gives No", Box::YesNo, Qt::Key_N, Qt::NoModifier, 1},
        {"S gives Save", Box::SaveDiscardCancel, Qt::Key_S, Qt::NoModifier, 0},
        {"D gives Discard", Box::SaveDiscardCancel, Qt::Key_D, Qt::NoModifier, 1},
        {"D gives Discard, without Save", Box::DiscardCancel, Qt::Key_D, Qt::NoModifier, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalDriver driver;
        driver.answers = {Answer::Key(c.key, c.modifiers)};
        int answer = -1;
        switch (c.box) {
            case Box::YesNo:
                answer = AskYesNoBox(u"question") ? 0 : 1;
                break;
            case Box::SaveDiscardCancel:
                answer = static_cast<int>(AskSaveDiscardCancelBox(u"question"));
                break;
            case Box::DiscardCancel:
                answer = AskDiscardCancelBox(u"question") ? 0 : 1;
                break;
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_TRUE(driver.answers.empty());
    }
}

// An error that escapes a handler: its text, with the report's full stop,
// under the error icon; the program goes on.
TEST(ErrorReportTest, ShowsTheErrorsTextUnderTheErrorIcon) {
    ModalDriver driver;

    RunGuarded([] { throw FileError("Datei \xc3\xa4"); });

    ASSERT_EQ(driver.boxes.size(), 1u);
    EXPECT_EQ(driver.boxes.front().text, QStringLiteral("Datei \u00e4."));
    EXPECT_EQ(driver.boxes.front().title, kTitle);
    EXPECT_EQ(driver.boxes.front().icon, QMessageBox::Critical);
    EXPECT_EQ(driver.boxes.front().buttons, QStringList{QStringLiteral("OK")});
}

TEST_F(EditorWindowTest, AFileHeldByAnotherProgramGoesToTheErrorReport) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    SetEditorText("typed");
    // The typed text is discarded for each Load, and stays until one succeeds.
    driver.standingAnswer = Answer("Discard");
    {
        const HeldFile held(path);
        ClickLoad(path);
    }

    ASSERT_EQ(driver.Notices().size(), 1u);
    const SeenBox& report = driver.boxes.back();
    EXPECT_TRUE(report.text.startsWith("Cannot open file \"" + ToQString(path) + "\". "))
        << report.text.toStdString();
    EXPECT_TRUE(report.text.endsWith(u'.'));
    EXPECT_EQ(report.title, kTitle);
    EXPECT_EQ(report.icon, QMessageBox::Critical);
    EXPECT_EQ(report.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(EditorText(), QStringLiteral("typed"));
    EXPECT_FALSE(form.bSave->isEnabled());

    // The program goes on: the same file loads once it is free.
    driver.boxes.clear();
    ClickLoad(path);
    EXPECT_TRUE(driver.Notices().empty());
    EXPECT_EQ(EditorText(), ToQString(kStoredText));
}

// The rule is the shared one; the lower case is Qt's, folders end in "/".
TEST(ApplicationTitleTest, IsInQtsLowerCaseAfterTheLastSlash) {
    EXPECT_EQ(ApplicationTitle(QStringLiteral("/usr/bin/\u00c9DIT\u00c9UR")),
              QStringLiteral("\u00c9dit\u00e9ur"));
    EXPECT_EQ(ApplicationTitle(QStringLiteral("/odd.dir/eDITOR")), QStringLiteral("editor"));
}

}  // namespace
