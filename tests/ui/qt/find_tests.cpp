// Find in the real Qt window under the offscreen platform: Ctrl+F opens the
// find box, Enter and F3 select the next occurrence, a miss says so and the
// next try wraps, Escape puts the box away and leaves the window open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "modal_driver.h"
#include "ui/qt/find_bar.h"
#include "ui/qt/sysEditor.h"

namespace {

class FindTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.Memo1->setPlainText(
            QStringLiteral("-- header --\nversion\nedition\ng_gamma = \"1.0\"\n"
                           "g_resolution = \"1920\"\nG_GAMMA_BOOST = \"0\"\n"));
    }

    QString Selected() const { return form.Memo1->textCursor().selectedText(); }
    int SelectionStart() const { return form.Memo1->textCursor().selectionStart(); }

    void Find(const QString& needle) {
        QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(form.FindBar1->isVisible());
        ASSERT_EQ(QApplication::focusWidget(), form.FindBar1->eFind);
        form.FindBar1->eFind->selectAll();
        QTest::keyClicks(form.FindBar1->eFind, needle);
        QTest::keyClick(form.FindBar1->eFind, Qt::Key_Return);
    }

    TSysCfgForm form{[] { return false; }};
    ModalDriver driver;
};

TEST_F(FindTest, FindsInAnyCaseAndWrapsOnTheTryAfterAMiss) {
    Find(QStringLiteral("g_gamma"));
    EXPECT_EQ(Selected(), QStringLiteral("g_gamma"));
    const int first = SelectionStart();

    QTest::keyClick(form.FindBar1->eFind, Qt::Key_F3);
    EXPECT_EQ(Selected(), QStringLiteral("G_GAMMA"));
    EXPECT_GT(SelectionStart(), first);
    EXPECT_TRUE(driver.boxes.empty());

    // Nothing below: said once, and the selection stays.
    QTest::keyClick(form.Memo1, Qt::Key_F3);
    EXPECT_EQ(driver.Notices(), QStringList{Shown(program_texts::CannotFind(u"g_gamma"))});
    EXPECT_EQ(Selected(), QStringLiteral("G_GAMMA"));

    // The offscreen platform gives the window back no activation after a
    // box, as a desktop does.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(form.Memo1, Qt::Key_F3);
    EXPECT_EQ(SelectionStart(), first);
    EXPECT_EQ(driver.boxes.size(), 1u);
}

TEST_F(FindTest, TextFoundNowhereIsSaidAndNothingIsSelected) {
    Find(QStringLiteral("g_sound"));
    EXPECT_EQ(driver.Notices(), QStringList{Shown(program_texts::CannotFind(u"g_sound"))});
    EXPECT_TRUE(Selected().isEmpty());
}

TEST_F(FindTest, EscapeInTheBoxPutsItAwayAndTheWindowStays) {
    Find(QStringLiteral("version"));
    QTest::keyClick(form.FindBar1->eFind, Qt::Key_Escape);
    EXPECT_FALSE(form.FindBar1->isVisible());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), form.Memo1);
    // The text last looked for is offered again, and F3 finds it.
    form.Memo1->moveCursor(QTextCursor::Start);
    QTest::keyClick(form.Memo1, Qt::Key_F3);
    EXPECT_EQ(Selected(), QStringLiteral("version"));
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(form.FindBar1->eFind->text(), QStringLiteral("version"));
    EXPECT_EQ(form.FindBar1->eFind->selectedText(), QStringLiteral("version"));
}

TEST_F(FindTest, F3BeforeAnyFindOpensTheBox) {
    QTest::keyClick(form.Memo1, Qt::Key_F3);
    EXPECT_TRUE(form.FindBar1->isVisible());
    EXPECT_TRUE(driver.boxes.empty());
}

}  // namespace
