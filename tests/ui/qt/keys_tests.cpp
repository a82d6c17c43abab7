// The window's keys under the offscreen platform: Escape closes, Ctrl+O
// loads and Ctrl+S saves wherever the focus is, and none of them is text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include "window_fixture.h"

namespace {

using namespace window_cases;

// Text typed with no file loaded is asked about first, as every close asks;
// once discarded, it is not asked about again.
TEST_F(EditorWindowTest, EscapeWithAnyModifierClosesOnceTheTypedTextIsDiscarded) {
    const QString question =
        QString::fromStdU16String(std::u16string(LookOf(Question::TypedBeforeLoadOnEscape).text));
    QTest::keyClicks(form.Memo1, QStringLiteral("unsaved"));
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
          Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)}) {
        SCOPED_TRACE(static_cast<int>(modifiers));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTest::keyClick(form.Memo1, '!');
        driver.boxes.clear();
        driver.answers = {"Discard"};
        QTest::keyClick(form.Memo1, Qt::Key_Escape, modifiers);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(driver.Questions(), QStringList{question});
    }
    EXPECT_EQ(driver.unexpectedQuestions, 0);
}

TEST_F(EditorWindowTest, CloseButtonClosesWithoutAQuestionWhenNothingIsTyped) {
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(driver.boxes.empty());
}

// Ctrl+O loads and Ctrl+S saves, the latter only once Save is enabled.
TEST_F(EditorWindowTest, CtrlOLoadsAndCtrlSSavesOnceSaveIsEnabled) {
    EXPECT_EQ(form.bLoad->toolTip(), QStringLiteral("Load a system.cfg file (Ctrl+O)"));
    EXPECT_EQ(form.bSave->toolTip(), QStringLiteral("Save the text into the loaded file (Ctrl+S)"));

    QTest::keyClick(form.Memo1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(driver.boxes.empty());

    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    driver.dialogAnswers = {ToQString(path)};
    QTest::keyClick(form.Memo1, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(driver.dialogAnswers.empty()) << "the open dialog did not come up";
    EXPECT_EQ(EditorText(), QStringLiteral("x\ny\nz\nAB=1\n"));

    SetEditorText("x\ny\nz\nAB=2");
    Reactivate();
    QTest::keyClick(form.Memo1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(driver.Texts(), QStringList{kSaved});
    EXPECT_EQ(ReadBytes(path), QByteArray("x\r\ny\r\nz\r\n\xbe\xbd\xc2\xcd\r\n"));
    EXPECT_EQ(EditorText(), QStringLiteral("x\ny\nz\nAB=2"));
}

}  // namespace
