// The History dialog under the offscreen platform, on the real store of kept
// versions in a fresh state folder: Ctrl+H and the editor's context menu open
// it once a file is loaded; Open puts a version into the editor unsaved, and
// Save writes it and keeps what it replaced.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "tests/support/stored_bytes.h"
#include "tests/support/test_environment.h"
#include "ui/qt/history_dialog.h"
#include "ui/qt/status_line.h"
#include "window_fixture.h"

namespace {

using namespace window_cases;

class HistoryTest : public EditorWindowTest {
  protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        std::filesystem::create_directory(folder.Path("state"));
        environment.Set("XDG_STATE_HOME", folder.Path("state").string());
    }

    // Ctrl+H in the editor; `inDialog` runs once the dialog is up, and must
    // close it. False when no dialog came up.
    bool WithHistory(const std::function<void(THistoryDialog&)>& inDialog) {
        bool shown = false;
        // Looked for from the event loop of whatever is modal: a notice may
        // come before the dialog.
        QTimer look;
        look.setInterval(5);
        QObject::connect(&look, &QTimer::timeout, &form, [&] {
            if (form.HistoryDialog1 == nullptr || !form.HistoryDialog1->isVisible()) return;
            look.stop();
            shown = true;
            inDialog(*form.HistoryDialog1);
            if (form.HistoryDialog1 != nullptr && form.HistoryDialog1->isVisible()) {
                ADD_FAILURE() << "the dialog stayed up";
                form.HistoryDialog1->reject();
            }
        });
        look.start();
        QTest::keyClick(form.Memo1, Qt::Key_H, Qt::ControlModifier);
        look.stop();
        Reactivate();
        return shown;
    }
    static QStringList Listed(const THistoryDialog& dialog) {
        QStringList listed;
        for (int row = 0; row < dialog.lstVersions->count(); ++row)
            listed.append(
                dialog.lstVersions->item(row)->text().section(QStringLiteral("    "), 0, 0));
        return listed;
    }
    // Types `text` over the editor's and saves it.
    void SaveText(const QString& text) {
        SetEditorText(text);
        ClickSave();
    }
    bool ShowsModified() const {
        return form.StatusLine1->StateLabel()->text().contains(Shown(program_texts::kModifiedMark));
    }

    ScopedEnvironment environment;
};

TEST_F(HistoryTest, CtrlHOpensNothingBeforeAFileIsLoaded) {
    EXPECT_FALSE(WithHistory([](THistoryDialog&) {}));
    QTest::keyClicks(form.Memo1, QStringLiteral("typed"));
    EXPECT_FALSE(WithHistory([](THistoryDialog&) {}));
    EXPECT_EQ(EditorText(), QStringLiteral("typed"));
}

// The table through the window: save three times, list, open the second
// version, save it, list again.
TEST_F(HistoryTest, SaveThreeTimesOpenTheSecondVersionAndSaveIt) {
    const std::filesystem::path path =
        folder.Write("system.cfg", StoredBytes("h1\r\nh2\r\nh3\r\nv=0\r\n"));
    ClickLoad(path);
    SaveText(QStringLiteral("h1\nh2\nh3\nv=1\n"));
    SaveText(QStringLiteral("h1\nh2\nh3\nv=2\n"));
    SaveText(QStringLiteral("h1\nh2\nh3\nv=3\n"));
    ASSERT_EQ(driver.Texts(), QStringList({kSaved, kSaved, kSaved}));
    const QByteArray third = ReadBytes(path);

    ASSERT_TRUE(WithHistory([&](THistoryDialog& dialog) {
        // The file as the last save wrote it is no version: it is on disk now.
        const QStringList listed = Listed(dialog);
        ASSERT_EQ(listed.size(), 4) << listed.join(u',').toStdString();
        EXPECT_EQ(listed[0], QStringLiteral("on disk now"));
        EXPECT_EQ(dialog.lstVersions->currentRow(), 0);
        EXPECT_EQ(dialog.memDifference->toPlainText(),
                  QStringLiteral("The same as the editor's text."));
        // The second version: what the second save replaced.
        dialog.lstVersions->setCurrentRow(2);
        EXPECT_EQ(dialog.memDifference->toPlainText(), QStringLiteral("- 4  v=3\n+ 4  v=1"));
        QTest::mouseClick(dialog.bOpen, Qt::LeftButton);
    }));
    EXPECT_EQ(EditorText(), QStringLiteral("h1\nh2\nh3\nv=1\n"));
    EXPECT_TRUE(ShowsModified());
    EXPECT_EQ(ReadBytes(path), third) << "the file was written before Save";

    ClickSave();
    EXPECT_EQ(ReadBytes(path), ToBytes(StoredBytes("h1\r\nh2\r\nh3\r\nv=1\r\n")));
    EXPECT_FALSE(ShowsModified());

    ASSERT_TRUE(WithHistory([&](THistoryDialog& dialog) {
        // Four versions now, the file the restore replaced the newest; the
        // restored text is a version already, so nothing is on disk beside.
        const QStringList listed = Listed(dialog);
        ASSERT_EQ(listed.size(), 4) << listed.join(u',').toStdString();
        EXPECT_FALSE(listed.contains(QStringLiteral("on disk now")));
        EXPECT_EQ(dialog.memDifference->toPlainText(), QStringLiteral("- 4  v=1\n+ 4  v=3"));
        dialog.lstVersions->setCurrentRow(2);
        EXPECT_EQ(dialog.memDifference->toPlainText(),
                  QStringLiteral("The same as the editor's text."));
        QTest::keyClick(dialog.lstVersions, Qt::Key_Escape);
    }));
}

// Close and Escape leave the editor's text as it was, edits and all.
TEST_F(HistoryTest, CloseAndEscapeLeaveTheEditorAlone) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    ClickLoad(path);
    SaveText(QStringLiteral("x\ny\nz\nAB=2\n"));
    QTest::keyClicks(form.Memo1, QStringLiteral("typed"));
    const QString typed = EditorText();
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Close");
        ASSERT_TRUE(WithHistory([&](THistoryDialog& dialog) {
            dialog.lstVersions->setCurrentRow(dialog.lstVersions->count() - 1);
            if (escape) {
                QTest::keyClick(dialog.lstVersions, Qt::Key_Escape);
            } else {
                QTest::mouseClick(dialog.bClose, Qt::LeftButton);
            }
        }));
        EXPECT_EQ(EditorText(), typed);
        EXPECT_TRUE(ShowsModified());
    }
}

// What the game wrote after the last save is listed first, and can be
// opened as any version.
TEST_F(HistoryTest, TheGamesWriteIsListedAsOnDiskNow) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    ClickLoad(path);
    SaveText(QStringLiteral("x\ny\nz\nAB=2\n"));
    // The game, on its exit.
    folder.Write("system.cfg", StoredBytes("x\r\ny\r\nz\r\nAB=3\r\nadded=1\r\n"));
    ASSERT_TRUE(WithHistory([&](THistoryDialog& dialog) {
        EXPECT_EQ(Listed(dialog).first(), QStringLiteral("on disk now"));
        EXPECT_EQ(dialog.memDifference->toPlainText(),
                  QStringLiteral("- 4  AB=2\n+ 4  AB=3\n+ 5  added=1"));
        QTest::keyClick(dialog.lstVersions, Qt::Key_Return);
    }));
    EXPECT_EQ(EditorText(), QStringLiteral("x\ny\nz\nAB=3\nadded=1\n"));
    EXPECT_TRUE(ShowsModified());
}

// The editor's own context menu, with History after its commands, enabled
// once a file is loaded.
TEST_F(HistoryTest, TheContextMenuOffersHistoryOnceAFileIsLoaded) {
    // Whether the menu had History enabled; it is chosen where it is.
    const auto historyItem = [&]() -> std::optional<bool> {
        std::optional<bool> enabled;
        QTimer look;
        look.setInterval(5);
        QObject::connect(&look, &QTimer::timeout, &form, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !menu->isVisible()) return;
            look.stop();
            for (QAction* action : menu->actions()) {
                if (action->text() != QStringLiteral("History\u2026")) continue;
                enabled = action->isEnabled();
                if (action->isEnabled()) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            menu->close();
        });
        look.start();
        emit form.Memo1->customContextMenuRequested(QPoint(5, 5));
        look.stop();
        return enabled;
    };
    EXPECT_EQ(historyItem(), std::optional(false));

    ClickLoad(folder.Write("system.cfg", kStoredFile));
    bool opened = false;
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, &form, [&] {
        if (form.HistoryDialog1 == nullptr || !form.HistoryDialog1->isVisible()) return;
        look.stop();
        opened = true;
        form.HistoryDialog1->reject();
    });
    look.start();
    EXPECT_EQ(historyItem(), std::optional(true));
    look.stop();
    EXPECT_TRUE(opened);
}

}  // namespace
