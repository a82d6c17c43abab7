// The files that reach the window from outside it: named on the command line
// or dropped on it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>
#include <filesystem>

#include "window_fixture.h"

namespace {

using namespace window_cases;

// Each case in a fresh window; names on the command line as typed in the
// test's folder, relative to it.
TEST_F(EditorWindowTest, OpensAFileNamedAtStartOrDroppedAsIfConfirmedInTheDialog) {
    folder.Write("system.cfg", kStoredFile);
    folder.Write(kUnusualName, kStoredFile);
    const std::filesystem::path other = folder.Write("other.cfg", "other\r\n");
    for (const OpenFilesCase& c : kOpenFilesCases) {
        SCOPED_TRACE(c.name);
        // Each row on its own: a fatal failure ends that row alone.
        [&] {
            TSysCfgForm window{[] { return false; }};
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            ConfigPath.clear();
            if (c.editedFirst) {
                window.OpenFiles({ToQString(other)});
                window.Memo1->setPlainText(ToQString(kOtherEdited));
            }
            driver.boxes.clear();
            if (!c.answer.empty()) driver.answers = {ToQString(c.answer)};

            if (c.way == Way::CommandLine) {
                QStringList names;
                for (const std::u16string_view name : c.names) names.append(ToQString(name));
                const QString started = QDir::currentPath();
                QDir::setCurrent(ToQString(folder.path()));
                window.OpenFiles(names);
                QDir::setCurrent(started);
            } else {
                QMimeData data;
                QList<QUrl> urls;
                for (const std::u16string_view name : c.names)
                    urls.append(QUrl::fromLocalFile(ToQString(folder.Path(name))));
                data.setUrls(urls);
                QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton,
                                      Qt::NoModifier);
                QApplication::sendEvent(window.Memo1->viewport(), &enter);
                EXPECT_TRUE(enter.isAccepted());
                QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton,
                                Qt::NoModifier);
                QApplication::sendEvent(window.Memo1->viewport(), &drop);
                QApplication::processEvents();
            }

            const bool loaded = !c.refused && c.answer != u"Cancel";
            EXPECT_EQ(driver.Notices(), c.refused
                                            ? QStringList{Shown(program_texts::kOneFileAtATime)}
                                            : QStringList{});
            EXPECT_EQ(driver.Questions().size(), c.answer.empty() ? 0 : 1);
            EXPECT_EQ(window.Memo1->toPlainText(), ToQString(c.editor));
            EXPECT_EQ(ConfigPath, loaded          ? folder.Path(c.names.front()).u16string()
                                  : c.editedFirst ? other.u16string()
                                                  : std::u16string());
            EXPECT_EQ(window.bSave->isEnabled(), loaded || c.editedFirst);
            EXPECT_FALSE(driver.unexpectedDialog);
            EXPECT_EQ(driver.unexpectedQuestions, 0);
            window.Memo1->clear();  // closes without a question
        }();
    }
}

// A dropped name whose bytes are not UTF-8 loads that very file, not the one
// beside it whose name reads the same once such bytes are made U+FFFD; a
// save writes it, and the other stays as it was.
TEST_F(EditorWindowTest, ADroppedNameThatIsNotUtf8LoadsAndSavesThatVeryFile) {
    const std::filesystem::path odd = folder.Write(std::string("\xFF.cfg"), kStoredFile);
    const std::string sibling = "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCD\r\n";  // AB=2
    folder.Write(std::string("\xEF\xBF\xBD.cfg"), sibling);
    QMimeData data;
    // What a file manager sends: the name's bytes percent-encoded, which
    // QUrl::toLocalFile() would turn into U+FFFD.
    data.setData(
        QStringLiteral("text/uri-list"),
        "file://" + QByteArray::fromStdString(odd.string()).toPercentEncoding("/") + "\r\n");
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.Memo1->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.Memo1->viewport(), &drop);
    QApplication::processEvents();

    EXPECT_EQ(EditorText(), ToQString(kStoredText));
    EXPECT_TRUE(driver.Notices().isEmpty()) << driver.Notices().join(u'|').toStdString();
    SetEditorText(QStringLiteral("x\ny\nz\nAB=3"));
    ClickSave();
    EXPECT_EQ(TestFolder::Read(odd), "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCC\r\n");
    EXPECT_EQ(TestFolder::Read(folder.Path(std::string("\xEF\xBF\xBD.cfg"))), sibling);
}

// A drag of text, not of files, is the editor's as before.
TEST_F(EditorWindowTest, DroppedTextIsTheEditors) {
    QMimeData data;
    data.setText(QStringLiteral("dropped"));
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.Memo1->viewport(), &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.Memo1->viewport(), &drop);
    QApplication::processEvents();

    EXPECT_EQ(EditorText(), QStringLiteral("dropped"));
    EXPECT_TRUE(driver.boxes.empty());
}

}  // namespace
