// The window's make-up under the offscreen platform: its start state, the
// sizes and places of its bar, buttons and editor, where the focus goes, and
// the shade behind the first three lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <vector>

#include "ui/qt/status_line.h"
#include "ui/qt/vista_panel.h"
#include "window_fixture.h"

namespace {

using window_cases::kStoredFile;

TEST_F(EditorWindowTest, StartsEmptyWithFocusInTheEditorAndSaveDisabled) {
    EXPECT_EQ(form.windowTitle(), Shown(program_texts::kWindowCaption));
    EXPECT_TRUE(EditorText().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), form.Memo1);
    EXPECT_TRUE(form.bLoad->isEnabled());
    EXPECT_FALSE(form.bSave->isEnabled());
    EXPECT_EQ(form.bLoad->text(), QStringLiteral("Load"));
    EXPECT_EQ(form.bSave->text(), QStringLiteral("Save"));
    EXPECT_FALSE(form.windowIcon().isNull());

    EXPECT_EQ(form.size(), QSize(648, 337));
    EXPECT_EQ(form.vpnlTop->geometry(), QRect(0, 0, 648, 27));
    EXPECT_EQ(form.bLoad->geometry(), QRect(0, 0, 57, 27));
    EXPECT_EQ(form.bSave->geometry(), QRect(57, 0, 59, 27));
    // The status line takes its height from the editor: the window keeps
    // its size.
    EXPECT_EQ(form.Memo1->geometry(), QRect(0, 27, 648, 290));
    EXPECT_EQ(form.StatusLine1->geometry(), QRect(0, 317, 648, 20));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((form.frameGeometry().center() - work.center()).manhattanLength(), 1);
}

TEST_F(EditorWindowTest, EditorNeverWrapsAndScrollsVerticallyOnly) {
    EXPECT_EQ(form.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(form.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(form.Memo1->isReadOnly());
    EXPECT_EQ(form.Memo1->font().pointSize(), 8);
}

TEST_F(EditorWindowTest, ButtonsNeverTakeTheFocus) {
    ClickLoad(std::nullopt);
    EXPECT_EQ(form.bLoad->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(form.bSave->focusPolicy(), Qt::NoFocus);
    // The control that gets the focus when the window is active again.
    EXPECT_EQ(form.focusWidget(), form.Memo1);
}

TEST_F(EditorWindowTest, ResizingKeepsTheBarAndButtonSizes) {
    form.resize(900, 500);
    QApplication::processEvents();
    EXPECT_EQ(form.vpnlTop->geometry(), QRect(0, 0, 900, 27));
    EXPECT_EQ(form.bLoad->geometry(), QRect(0, 0, 57, 27));
    EXPECT_EQ(form.bSave->geometry(), QRect(57, 0, 59, 27));
    EXPECT_EQ(form.Memo1->geometry(), QRect(0, 27, 900, 453));
    EXPECT_EQ(form.StatusLine1->geometry(), QRect(0, 480, 900, 20));
}

TEST_F(EditorWindowTest, TabInsertsNothingAndKeepsTheFocus) {
    QTest::keyClicks(form.Memo1, QStringLiteral("a"));
    QTest::keyClick(form.Memo1, Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("b"));
    EXPECT_EQ(EditorText(), QStringLiteral("ab"));
    EXPECT_EQ(QApplication::focusWidget(), form.Memo1);
}

// The shade spans the editor's width on each of the first three lines, and
// moves with them when a line is typed above.
TEST_F(EditorWindowTest, ShadesTheFirstThreeLines) {
    const QColor shade(226, 230, 240);
    const auto shadedLines = [&] {
        QApplication::processEvents();
        const QImage image = form.Memo1->viewport()->grab().toImage();
        std::vector<bool> shaded;
        for (QTextBlock block = form.Memo1->document()->begin(); block.isValid();
             block = block.next()) {
            const QRect line = form.Memo1->cursorRect(QTextCursor(block));
            const QColor right = image.pixelColor(image.width() - 3, line.center().y());
            shaded.push_back(right == shade);
        }
        return shaded;
    };
    ClickLoad(folder.Write("system.cfg", kStoredFile));
    EXPECT_EQ(shadedLines(), std::vector<bool>({true, true, true, false, false}));

    form.Memo1->moveCursor(QTextCursor::Start);
    QTest::keyClicks(form.Memo1, QStringLiteral("new"));
    QTest::keyClick(form.Memo1, Qt::Key_Return);
    EXPECT_EQ(shadedLines(), std::vector<bool>({true, true, true, false, false, false}));

    SetEditorText({});
    EXPECT_EQ(shadedLines(), std::vector<bool>({true}));
}

}  // namespace
