// The editor control's lines under the offscreen platform: what a Load puts
// into it, and what a Save takes from it to the file.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>

#include "window_fixture.h"

namespace {

using namespace window_cases;

TEST_F(EditorWindowTest, LoadFillsTheEditorWithTheDecodedLinesAndEnablesSave) {
    ClickLoad(folder.Write("system.cfg", kStoredFile));

    EXPECT_TRUE(driver.boxes.empty());
    EXPECT_EQ(EditorText(), ToQString(kStoredText));
    EXPECT_TRUE(form.bSave->isEnabled());
}

TEST_F(EditorWindowTest, SaveWritesTheEditorsLines) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    ClickLoad(path);
    // Most of these change the first three lines.
    driver.standingAnswer = QStringLiteral("Yes");
    for (const EditorTextCase& c : kEditorTextCases) {
        SCOPED_TRACE(c.name);
        driver.boxes.clear();
        SetEditorText(ToQString(c.text));

        ClickSave();

        EXPECT_EQ(driver.Notices(), QStringList{kSaved});
        EXPECT_EQ(ReadBytes(path), ToBytes(c.file));
    }
}

// The editor shows a line separator (Shift+Enter types one) as a line break,
// so the file gets one there too, never the "?" that the code page has for it.
TEST_F(EditorWindowTest, ALineSeparatorIsSavedAsALineBreak) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    ClickLoad(path);
    driver.answers = {QStringLiteral("Yes")};  // the first three lines change
    SetEditorText({});
    QTest::keyClicks(form.Memo1, QStringLiteral("a"));
    QTest::keyClick(form.Memo1, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(form.Memo1, QStringLiteral("b"));
    form.Memo1->insertPlainText(QStringLiteral("\u2028c"));  // as a paste brings it

    ClickSave();

    EXPECT_EQ(driver.Notices(), QStringList{kSaved});
    EXPECT_EQ(ReadBytes(path), QByteArray("a\r\nb\r\nc\r\n"));
}

TEST_F(EditorWindowTest, LoadThenSaveKeepsLinesLongerThan4096CharactersWhole) {
    const std::string stored = LongLinesFile();
    const std::filesystem::path path = folder.Write("system.cfg", stored);

    ClickLoad(path);
    folder.Write("system.cfg", "");
    driver.answers = {QStringLiteral("Yes")};  // the file has changed since the load
    ClickSave();

    EXPECT_EQ(driver.Notices(), QStringList{kSaved});
    EXPECT_EQ(ReadBytes(path), ToBytes(stored));
}

}  // namespace
