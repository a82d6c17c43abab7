// The window's keys under the offscreen platform: Escape closes, Ctrl+O
// loads and Ctrl+S saves wherever the focus is, and none of them is text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include "window_fixture.h"

namespace {

using window_cases::kStoredFile;

// With no file loaded, typed text is nothing that Save could write.
TEST_F(EditorWindowTest, EscapeWithAnyModifiersAndTheCloseButtonCloseAtOnceWithoutAQuestion) {
    const struct {
        const char* name;
        bool closeButton;  // else Escape
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"Escape", false, Qt::NoModifier},
        {"Shift+Escape", false, Qt::ShiftModifier},
        {"Ctrl+Alt+Escape", false, Qt::ControlModifier | Qt::AltModifier},
        {"the close button", true, Qt::NoModifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) {
            ADD_FAILURE() << "the window did not show again";
            continue;
        }
        QTest::keyClicks(form.Memo1, QStringLiteral("unsaved"));
        if (c.closeButton) {
            EXPECT_TRUE(form.close());
        } else {
            QTest::keyClick(form.Memo1, Qt::Key_Escape, c.modifiers);
        }
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(driver.boxes.empty());
    }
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
