// The real main window under the offscreen platform: its start state, keys,
// the Load and Save commands with their real message boxes and open dialog,
// and the error report.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QUrl>
#include <stdexcept>
#include <vector>

#include "config/config_file.h"
#include "modal_driver.h"
#include "test_files.h"
#include "ui/qt/glass_button.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/sysEditor.h"
#include "ui/qt/vista_panel.h"

namespace {

// The test program's own file name gives every box its caption.
const QString kTitle = QStringLiteral("syscfg-window-tests");
// The expected texts are spelled out whole, so any change to a wording in the program fails the
// test that shows it.
const QString kCaption = QStringLiteral("Varnholt v1.1 - DO NOT MODIFY FIRST 3 LINES");
const QString kNotFound =
    QStringLiteral("system.cfg file not found, make sure Aion path is correctly set");
const QString kReadFailed = QStringLiteral("Error while reading the config file.");
// Shown before every read while the window's client check returns true; the read then goes on as
// usual.
const QString kWarning = QStringLiteral(
    "Warning: Aion client is running\n"
    "Changes won't take effect if you don't close the game before editing.");
// The program's wording for a file that another program holds; OpenError builds the full message
// around it.
const QString kHeld = QStringLiteral(
    "The process cannot access the file because it is being used by another process");

// The lines x, y, z and AB=1 as stored: the fourth line complemented.
const QByteArray kStoredFile = QByteArray::fromHex("780d0a790d0a7a0d0a41423d310d0a")
                                   .replace("AB=1", QByteArray::fromHex("bebdc2ce"));

// Save asks this when the first three lines differ from those last loaded or saved; No is both its
// default and its Escape answer.
const QString kHeaderQuestion = QStringLiteral(
    "The first three lines are not those of the file as it was loaded or last saved. They are "
    "kept as plain text, and a line added or removed among them moves the start of the encoded "
    "part.\nSave anyway?");

// A single arg call with both values fills %1 and %2 in one pass, so a path holding "%2" is not
// expanded again; for /t/system.cfg it gives Cannot open file "/t/system.cfg". followed by kHeld.
QString OpenError(const QString& path) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, kHeld);
}

// Members are made in declaration order: the folder, the flag, the window whose client check reads
// clientRunning through this, then the driver; tests set clientRunning to make the window believe
// the client runs.
class EditorWindowTest : public ::testing::Test {
  protected:
    // ConfigPath is shared by every window, so it is cleared before each test; several tests check
    // the focus and send shortcuts, which need the window active.
    void SetUp() override {
        ConfigPath.clear();
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // The answer is queued before the click because the dialog runs modally inside mouseClick and
    // the driver's timer answers it there; an answer still queued afterwards means no dialog came
    // up.
    void ClickLoad(const std::optional<QString>& answer) {
        driver.dialogAnswers.push_back(answer);
        QTest::mouseClick(form.bLoad, Qt::LeftButton);
        EXPECT_TRUE(driver.dialogAnswers.empty()) << "the open dialog did not come up";
    }

    // Loads `path` for the next case of a table, letting go of whatever edits
    // the last case left in the editor.
    void LoadAfresh(const QString& path) {
        // A standing Discard answers the unsaved-edits question if the last case left edits; it is
        // reset afterwards so that any later unplanned question is counted, and the boxes are
        // cleared so the case sees only its own.
        driver.standingAnswer = QStringLiteral("Discard");
        ClickLoad(path);
        driver.standingAnswer.reset();
        driver.boxes.clear();
    }

    void ClickSave() { QTest::mouseClick(form.bSave, Qt::LeftButton); }

    QString EditorText() const { return form.Memo1->toPlainText(); }
    void SetEditorText(const QString& text) { form.Memo1->setPlainText(text); }

    TestFolder folder;
    bool clientRunning = false;
    TSysCfgForm form{[this] { return clientRunning; }};
    ModalDriver driver;
};

TEST_F(EditorWindowTest, StartsEmptyWithFocusInTheEditorAndSaveDisabled) {
    EXPECT_EQ(form.windowTitle(), kCaption);
    EXPECT_TRUE(EditorText().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), form.Memo1);
    EXPECT_TRUE(form.bLoad->isEnabled());
    EXPECT_FALSE(form.bSave->isEnabled());
    EXPECT_EQ(form.bLoad->text(), QStringLiteral("Load"));
    EXPECT_EQ(form.bSave->text(), QStringLiteral("Save"));
    EXPECT_FALSE(form.windowIcon().isNull());

    // Sizes are exact, in pixels: the bar is 27 high, Load 57 wide, Save 59 wide starting at 57,
    // and the editor fills the rest below the bar, 337 − 27 = 310 high.
    EXPECT_EQ(form.size(), QSize(648, 337));
    EXPECT_EQ(form.vpnlTop->geometry(), QRect(0, 0, 648, 27));
    EXPECT_EQ(form.bLoad->geometry(), QRect(0, 0, 57, 27));
    EXPECT_EQ(form.bSave->geometry(), QRect(57, 0, 59, 27));
    EXPECT_EQ(form.Memo1->geometry(), QRect(0, 27, 648, 310));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred on the work area to within one pixel, measured as the Manhattan distance between the
    // two centres.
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
    // A cancelled Load shows the open dialog, which takes the focus; the checks below then hold
    // after a dialog has come and gone.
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
    // Only the bar's width and the editor follow the window: 900 wide, and the editor 500 − 27 =
    // 473 high.
    EXPECT_EQ(form.Memo1->geometry(), QRect(0, 27, 900, 473));
}

TEST_F(EditorWindowTest, TabInsertsNothingAndKeepsTheFocus) {
    QTest::keyClicks(form.Memo1, QStringLiteral("a"));
    QTest::keyClick(form.Memo1, Qt::Key_Tab);
    // The b goes to whatever has the focus after Tab, so a Tab that moved the focus would leave b
    // out of the editor and fail both checks.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("b"));
    EXPECT_EQ(EditorText(), QStringLiteral("ab"));
    EXPECT_EQ(QApplication::focusWidget(), form.Memo1);
}

TEST_F(EditorWindowTest, EscapeWithAnyModifierClosesAtOnceWithoutAQuestion) {
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
          Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)}) {
        SCOPED_TRACE(static_cast<int>(modifiers));
        // Each pass shows the window again, since the Escape of the pass before hid it; the text
        // typed is never saved, yet no box may come up.
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTest::keyClicks(form.Memo1, QStringLiteral("unsaved"));
        QTest::keyClick(form.Memo1, Qt::Key_Escape, modifiers);
        EXPECT_FALSE(form.isVisible());
    }
    EXPECT_TRUE(driver.boxes.empty());
}

TEST_F(EditorWindowTest, CloseButtonClosesWithoutAQuestion) {
    QTest::keyClicks(form.Memo1, QStringLiteral("unsaved"));
    // close() returns true only when the close event was accepted, so a refused close would fail
    // here as well as leave a box in driver.boxes.
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(driver.boxes.empty());
}

// Ctrl+O loads and Ctrl+S saves, the latter only once Save is enabled.
TEST_F(EditorWindowTest, CtrlOLoadsAndCtrlSSavesOnceSaveIsEnabled) {
    EXPECT_EQ(form.bLoad->toolTip(), QStringLiteral("Load a system.cfg file (Ctrl+O)"));
    EXPECT_EQ(form.bSave->toolTip(), QStringLiteral("Save the text into the loaded file (Ctrl+S)"));

    // Before any load Save is disabled, so Ctrl+S must do nothing at all, not even show a box.
    QTest::keyClick(form.Memo1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(driver.boxes.empty());

    const QString path = folder.Write("system.cfg", kStoredFile);
    driver.dialogAnswers = {path};
    QTest::keyClick(form.Memo1, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(driver.dialogAnswers.empty()) << "the open dialog did not come up";
    // Each stored line ends in CR LF and comes into the editor ending in \n, the last one
    // included.
    EXPECT_EQ(EditorText(), QStringLiteral("x\ny\nz\nAB=1\n"));

    SetEditorText("x\ny\nz\nAB=2");
    // A window manager gives the focus back once the dialog is gone; the
    // offscreen platform leaves that to the test.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(form.Memo1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(driver.Texts(), QStringList{QStringLiteral("File saved.")});
    // The editor's text lacks a final \n, yet every line written ends in CR LF; the three plain
    // lines stay as they were and only the fourth is written encoded.
    EXPECT_EQ(TestFolder::Read(path), QByteArray("x\r\ny\r\nz\r\n\xbe\xbd\xc2\xcd\r\n"));
    EXPECT_EQ(EditorText(), QStringLiteral("x\ny\nz\nAB=2"));
}

// A file named on the command line or dropped on the window loads as if it
// had been confirmed in the open dialog.
TEST_F(EditorWindowTest, OpensAFileNamedAtStartOrDroppedAsIfConfirmedInTheDialog) {
    enum class Way { CommandLine, Drop };
    // An empty configPath means the window must hold no file afterwards: ConfigPath empty and Save
    // disabled.
    struct Case {
        const char* name;
        Way way;
        QStringList names;  // in the test's folder
        bool editedFirst;   // other.cfg loaded and edited before
        QStringList answers;
        QStringList notices;
        QString editor;  // afterwards
        QString configPath;
    };
    const QString edited = QStringLiteral("other edited");
    const QString decoded = QStringLiteral("x\ny\nz\nAB=1\n");
    const QStringList oneAtATime{QStringLiteral("Only one file can be opened at a time.")};
    // Two names load nothing and show only the one-file notice; a folder or a missing name goes
    // the same way as a name confirmed in the dialog and shows both not-found notices.
    const Case cases[] = {
        {"one name", Way::CommandLine, {"system.cfg"}, false, {}, {}, decoded, "system.cfg"},
        {"two names", Way::CommandLine, {"system.cfg", "other.cfg"}, false, {}, oneAtATime, {}, {}},
        {"a folder", Way::CommandLine, {"folder"}, false, {}, {kNotFound, kReadFailed}, {}, {}},
        {"a name that does not exist",
         Way::CommandLine,
         {"absent.cfg"},
         false,
         {},
         {kNotFound, kReadFailed},
         {},
         {}},
        {"one file dropped", Way::Drop, {"system.cfg"}, false, {}, {}, decoded, "system.cfg"},
        {"two files dropped",
         Way::Drop,
         {"system.cfg", "other.cfg"},
         false,
         {},
         oneAtATime,
         {},
         {}},
        {"dropped over unsaved edits, Discard",
         Way::Drop,
         {"system.cfg"},
         true,
         {"Discard"},
         {},
         decoded,
         "system.cfg"},
        {"dropped over unsaved edits, Cancel",
         Way::Drop,
         {"system.cfg"},
         true,
         {"Cancel"},
         {},
         edited,
         "other.cfg"},
    };
    folder.Write("system.cfg", kStoredFile);
    folder.Write("other.cfg", "other\r\n");
    // folder.Path({}) is the test folder itself; the subfolder gives the case of a name that is
    // not a file.
    ASSERT_TRUE(QDir(folder.Path({})).mkdir("folder"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window per case, so one case's file or edits cannot reach the next; the
        // fixture's form stays idle meanwhile.
        TSysCfgForm window{[] { return false; }};
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ConfigPath.clear();
        if (c.editedFirst) {
            // Loads other.cfg the way a name from the command line does, then edits it, so that
            // the drop meets unsaved edits and asks about them.
            window.OpenFiles({folder.Path("other.cfg")});
            window.Memo1->setPlainText(edited);
        }
        // The boxes of that first load are dropped, so the checks see only this case's boxes.
        driver.boxes.clear();
        driver.answers.assign(c.answers.begin(), c.answers.end());

        if (c.way == Way::CommandLine) {
            // Names as typed in the test's folder, relative to it.
            const QString started = QDir::currentPath();
            // Relative names resolve against the current folder, which is switched to the test
            // folder and put back at once so later tests are not affected.
            QDir::setCurrent(folder.Path({}));
            window.OpenFiles(c.names);
            QDir::setCurrent(started);
        } else {
            QMimeData data;
            QList<QUrl> urls;
            for (const QString& name : c.names) urls.append(QUrl::fromLocalFile(folder.Path(name)));
            data.setUrls(urls);
            QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            // Sent straight to the viewport, where the editor takes drags; the enter event must be
            // accepted for a real drag to be allowed to drop.
            QApplication::sendEvent(window.Memo1->viewport(), &enter);
            EXPECT_TRUE(enter.isAccepted());
            QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window.Memo1->viewport(), &drop);
            // Runs any events still pending after the drop, so a load that it left to the event
            // loop happens before the checks.
            QApplication::processEvents();
        }

        EXPECT_EQ(driver.Notices(), c.notices);
        // One question per answer given: Discard or Cancel each answers the single unsaved-edits
        // question.
        EXPECT_EQ(driver.Questions().size(), c.answers.size());
        EXPECT_EQ(window.Memo1->toPlainText(), c.editor);
        EXPECT_EQ(ConfigPath, c.configPath.isEmpty() ? std::u16string()
                                                     : folder.Path(c.configPath).toStdU16String());
        // Save is enabled exactly when the window holds a file.
        EXPECT_EQ(window.bSave->isEnabled(), !c.configPath.isEmpty());
        EXPECT_FALSE(driver.unexpectedDialog);
        window.Memo1->clear();  // closes without a question
    }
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
    // No box at all: dropped text is not taken for a file name.
    EXPECT_TRUE(driver.boxes.empty());
}

// The real program answers --help and --version on its standard output and
// refuses an option that it does not know.
TEST(StartedProgramTest, AnswersHelpAndVersionAndRefusesUnknownOptions) {
    struct Case {
        QStringList arguments;
        int exitCode;
        QByteArray out;
        QByteArray error;
    };
    // --help and --version exit 0 with this exact standard output; an unknown option exits 2 even
    // after a file name, and its error text must end the standard error output, while an empty
    // expected error matches any ending.
    const Case cases[] = {
        {{"--help"},
         0,
         "Usage: syscfg-editor [FILE]\n"
         "Edit system.cfg, the client configuration file of the game Aion.\n\n"
         "  FILE       the system.cfg to load at start\n"
         "  --help     show this help and exit\n"
         "  --version  show the version and exit\n\n"
         "In the window, Ctrl+O loads a file, Ctrl+S saves it and Escape closes the\n"
         "window; a file dropped on the window is loaded too.\n",
         ""},
        {{"--version"}, 0, "syscfg-editor 1.1\n", ""},
        {{"system.cfg", "--bogus"},
         2,
         "",
         "syscfg-editor: unknown option \"--bogus\"\nTry \"syscfg-editor --help\".\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess program;
        // No display is needed for any of these.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Only the refused case gets the offscreen platform; the help and version cases run with
        // no display and no platform, so they pass only if they answer without one.
        if (c.exitCode != 0) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), "offscreen");
        program.setProcessEnvironment(environment);
        // SYSCFG_EDITOR_PROGRAM is a macro given at compile time with the program's path.
        program.start(QStringLiteral(SYSCFG_EDITOR_PROGRAM), c.arguments);
        // A ten-second limit, so a program that hangs fails here instead of blocking the whole
        // run.
        ASSERT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode);
        EXPECT_EQ(program.readAllStandardOutput(), c.out);
        const QByteArray error = program.readAllStandardError();
        // Matched on its end only, so any output the program writes before its own message does
        // not matter.
        EXPECT_TRUE(error.endsWith(c.error)) << error.toStdString();
    }
}

TEST_F(EditorWindowTest, CancelledLoadChangesNothing) {
    const QString loaded = folder.Write("system.cfg", kStoredFile);
    ClickLoad(loaded);
    SetEditorText("edited");
    driver.answers = {QStringLiteral("Discard")};  // the edits may go, if another file comes

    // The Discard answers the edits question, which comes before the dialog; cancelling the dialog
    // must then leave the edits, the path and Save as they were.
    ClickLoad(std::nullopt);

    EXPECT_TRUE(driver.Notices().empty());
    EXPECT_EQ(EditorText(), QStringLiteral("edited"));
    EXPECT_EQ(ConfigPath, loaded.toStdU16String());
    EXPECT_TRUE(form.bSave->isEnabled());
}

TEST_F(EditorWindowTest, LoadFillsTheEditorWithTheDecodedLinesAndEnablesSave) {
    ClickLoad(folder.Write("system.cfg", kStoredFile));

    // A load that succeeds with no client running shows no box at all.
    EXPECT_TRUE(driver.boxes.empty());
    EXPECT_EQ(EditorText(), QStringLiteral("x\ny\nz\nAB=1\n"));
    EXPECT_TRUE(form.bSave->isEnabled());
}

TEST_F(EditorWindowTest, EmptyFileEmptiesTheEditorAndEnablesSave) {
    SetEditorText("typed before any load");
    // An empty file counts as loaded: the editor is emptied and Save enabled, unlike a missing
    // file.
    ClickLoad(folder.Write("system.cfg", {}));

    EXPECT_TRUE(driver.boxes.empty());
    EXPECT_TRUE(EditorText().isEmpty());
    EXPECT_TRUE(form.bSave->isEnabled());
}

TEST_F(EditorWindowTest, MissingFileOrFolderGivesBothMessagesAndChangesNothing) {
    // A missing file and a missing folder give the same two notices in the same order, and neither
    // touches the editor or enables Save.
    for (const QString& name :
         {QStringLiteral("absent.cfg"), QStringLiteral("no-folder/system.cfg")}) {
        SCOPED_TRACE(name.toStdString());
        // Cleared for each name, so each pass checks only its own two notices.
        driver.boxes.clear();
        SetEditorText("typed");

        ClickLoad(folder.Path(name));

        ASSERT_EQ(driver.Texts(), QStringList({kNotFound, kReadFailed}));
        for (const SeenBox& box : driver.boxes) {
            EXPECT_EQ(box.title, kTitle);
            // The notices carry no icon, unlike the error report with its Critical icon.
            EXPECT_EQ(box.icon, QMessageBox::NoIcon);
            EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
        }
        EXPECT_EQ(EditorText(), QStringLiteral("typed"));
        EXPECT_FALSE(form.bSave->isEnabled());
    }
}

TEST_F(EditorWindowTest, FileHeldByAnotherProgramGoesToTheErrorReport) {
    const QString path = folder.Write("system.cfg", kStoredFile);
    SetEditorText("typed");
    {
        // The lock lasts for this block only: the first load meets the held file, and the lock is
        // gone before the retry below.
        const HeldFile held(path);
        ClickLoad(path);
    }

    ASSERT_EQ(driver.boxes.size(), 1u);
    const SeenBox& report = driver.boxes.front();
    // The report adds a full stop because kHeld ends in "s", which codes above "." (see
    // ErrorReportTest).
    EXPECT_EQ(report.text, OpenError(path) + ".");
    EXPECT_EQ(report.title, kTitle);
    EXPECT_EQ(report.icon, QMessageBox::Critical);
    EXPECT_EQ(report.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(EditorText(), QStringLiteral("typed"));
    EXPECT_FALSE(form.bSave->isEnabled());

    // The program goes on: the same file loads once it is free.
    driver.boxes.clear();
    ClickLoad(path);
    EXPECT_TRUE(driver.boxes.empty());
    EXPECT_EQ(EditorText(), QStringLiteral("x\ny\nz\nAB=1\n"));
}

TEST_F(EditorWindowTest, RunningClientIsWarnedAboutBeforeEveryRead) {
    clientRunning = true;

    ClickLoad(folder.Path("absent.cfg"));
    // The warning comes first, then the read goes on and fails as it would without it.
    EXPECT_EQ(driver.Texts(), QStringList({kWarning, kNotFound, kReadFailed}));

    driver.boxes.clear();
    ClickLoad(folder.Write("system.cfg", kStoredFile));
    // With the file present only the warning shows, and the text still loads.
    EXPECT_EQ(driver.Texts(), QStringList({kWarning}));
    EXPECT_EQ(EditorText(), QStringLiteral("x\ny\nz\nAB=1\n"));
}

TEST_F(EditorWindowTest, OpenDialogOffersTheLastConfirmedName) {
    const QString first = folder.Write("first.cfg", kStoredFile);
    const QString absent = folder.Path("absent.cfg");

    ClickLoad(first);
    ClickLoad(std::nullopt);
    ClickLoad(absent);
    // The notices of the failed load are cleared; they have no effect on the name offered next.
    driver.boxes.clear();
    ClickLoad(absent);

    // Four dialogs; the first offers whatever a new dialog starts with and is not checked. The
    // cancel keeps first, and the failed load of absent still makes absent the name offered.
    ASSERT_EQ(driver.offeredNames.size(), 4);
    EXPECT_EQ(driver.offeredNames[1], first);
    EXPECT_EQ(driver.offeredNames[2], first);
    EXPECT_EQ(driver.offeredNames[3], absent);
}

TEST_F(EditorWindowTest, OpenDialogListsEveryFileAndAcceptsNamesThatDoNotExist) {
    // The window starts without it; the first Load makes it.
    EXPECT_EQ(form.OpenDialog1, nullptr);
    ClickLoad(std::nullopt);
    ASSERT_NE(form.OpenDialog1, nullptr);
    QFileDialog& dialog = *form.OpenDialog1;
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
    // Either no filter at all or only the single all-files filter; both list every file.
    EXPECT_TRUE(dialog.nameFilters().isEmpty() ||
                dialog.nameFilters() == QStringList{QFileDialog::tr("All Files (*)")});
    EXPECT_FALSE(dialog.testOption(QFileDialog::ReadOnly));
    EXPECT_EQ(dialog.parentWidget(), &form);
}

// Save hands the writer the editor's lines: the editor's own lines less an
// empty last one.
TEST_F(EditorWindowTest, SaveWritesTheEditorsLines) {
    struct Case {
        QString editor;
        QByteArray file;
    };
    // Traced: x gets a CR LF; x\n loses its empty last line and writes the same; x\n\n keeps one
    // empty line; \n writes one empty line; an empty editor writes nothing. The last row keeps
    // lines four on from kStoredFile, whose first 9 bytes are x, y and z with their CR LFs.
    const Case cases[] = {
        {"x", "x\r\n"},
        {"x\n", "x\r\n"},
        {"x\n\n", "x\r\n\r\n"},
        {"\n", "\r\n"},
        {"", ""},
        {"a\nb\nc\nAB=1", QByteArray("a\r\nb\r\nc\r\n") + kStoredFile.mid(9)},
    };
    const QString path = folder.Write("system.cfg", kStoredFile);
    ClickLoad(path);
    // Most of these change the first three lines.
    driver.standingAnswer = QStringLiteral("Yes");
    // The standing Yes answers the header question in every row that asks it, and stays unused in
    // rows that do not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor.toStdString());
        driver.boxes.clear();
        SetEditorText(c.editor);

        ClickSave();

        EXPECT_EQ(driver.Notices(), QStringList{QStringLiteral("File saved.")});
        EXPECT_EQ(TestFolder::Read(path), c.file);
    }
}

// The editor shows a line separator (Shift+Enter types one) as a line break,
// so the file gets one there too, never the "?" that the code page has for it.
TEST_F(EditorWindowTest, ALineSeparatorIsSavedAsALineBreak) {
    const QString path = folder.Write("system.cfg", kStoredFile);
    ClickLoad(path);
    driver.answers = {QStringLiteral("Yes")};  // the first three lines change
    SetEditorText({});
    QTest::keyClicks(form.Memo1, QStringLiteral("a"));
    // Shift+Return in a QPlainTextEdit inserts U+2028 within the same block, not a new block.
    QTest::keyClick(form.Memo1, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(form.Memo1, QStringLiteral("b"));
    form.Memo1->insertPlainText(QStringLiteral("\u2028c"));  // as a paste brings it

    ClickSave();

    EXPECT_EQ(driver.Notices(), QStringList{QStringLiteral("File saved.")});
    // Both separators, the typed one and the pasted one, become CR LF, giving three lines.
    EXPECT_EQ(TestFolder::Read(path), QByteArray("a\r\nb\r\nc\r\n"));
}

TEST_F(EditorWindowTest, LoadThenSaveKeepsLinesLongerThan4096CharactersWhole) {
    // Two lines of 10002 and 5000 characters, both beyond 4096, after three plain header lines.
    const QByteArray plain =
        "h1\r\nh2\r\nh3\r\n" + QByteArray(10000, 'k') + "=1\r\n" + QByteArray(5000, 'v') + "\r\n";
    QByteArray stored = plain;
    // Byte 12 is where the fourth line starts, after three 4-byte lines h1, h2 and h3 with their
    // CR LFs; from there every byte but CR and LF is complemented, as the fourth line of
    // kStoredFile is.
    for (qsizetype i = 12; i < stored.size(); ++i) {
        if (stored[i] != '\r' && stored[i] != '\n') stored[i] = static_cast<char>(~stored[i]);
    }
    const QString path = folder.Write("system.cfg", stored);

    ClickLoad(path);
    // Emptying the file after the load makes Save ask whether to overwrite it, and the queued Yes
    // lets it; every byte must then come from the editor.
    folder.Write("system.cfg", {});
    driver.answers = {QStringLiteral("Yes")};  // the file has changed since the load
    ClickSave();

    EXPECT_EQ(driver.Notices(), QStringList{QStringLiteral("File saved.")});
    // Byte for byte the same as before: neither long line was cut or split.
    EXPECT_EQ(TestFolder::Read(path), stored);
}

TEST_F(EditorWindowTest, FailedSaveShowsTheWritersMessageThenEditFailed) {
    const QString path = folder.Write("system.cfg", kStoredFile);
    ClickLoad(path);
    SetEditorText("changed");
    driver.standingAnswer = QStringLiteral("Yes");  // the first three lines change

    {
        SCOPED_TRACE("held by another program");
        // The write fails while the lock is held: the writer's message carries the path through
        // OpenError, and a second notice says the edit failed.
        const HeldFile held(path);
        ClickSave();
        EXPECT_EQ(driver.Notices(),
                  QStringList({"Can't get write access to system.cfg file. Try running Kestrel as "
                               "admin. Err = " +
                                   OpenError(path),
                               "Edit failed."}));
        EXPECT_EQ(TestFolder::Read(path), kStoredFile);
    }
    {
        SCOPED_TRACE("removed after the load");
        driver.boxes.clear();
        // The file is removed after the load, so the save must report it missing and not create it
        // anew.
        QFile::remove(path);
        ClickSave();
        // Nothing is asked about a file that is gone.
        EXPECT_EQ(driver.Texts(),
                  QStringList({"Error, system.cfg file not found.", "Edit failed."}));
        EXPECT_FALSE(QFile::exists(path));
    }
}

// The first three lines are the file's plain part; the other lines of
// kStoredFile stay as they were in every case.
TEST_F(EditorWindowTest, AsksBeforeSavingChangedFirstThreeLines) {
    struct Case {
        const char* name;
        QString editor;
        bool asked;
        std::optional<QString> answer;
        QByteArray file;  // afterwards
    };
    // Any change to the first three lines asks, whether a line is inserted, edited or removed, and
    // No leaves the file untouched; with a line inserted, z moves to the fourth place and is
    // written encoded.
    const Case cases[] = {
        {"a line inserted above the fourth, saved anyway", "new\nx\ny\nz\nAB=1", true, "Yes",
         "new\r\nx\r\ny\r\n\x85\r\n\xbe\xbd\xc2\xce\r\n"},
        {"a line inserted above the fourth, not saved", "new\nx\ny\nz\nAB=1", true, "No",
         kStoredFile},
        {"the first line edited, not saved", "X\ny\nz\nAB=1", true, "No", kStoredFile},
        {"the third line removed, not saved", "x\ny\nAB=1", true, "No", kStoredFile},
        {"only the fourth line edited", "x\ny\nz\nAB=2", false, std::nullopt,
         "x\r\ny\r\nz\r\n\xbe\xbd\xc2\xcd\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.Write("system.cfg", kStoredFile);
        // Each row starts from the file as written, with no edits pending and no boxes recorded.
        LoadAfresh(path);
        SetEditorText(c.editor);
        // Only rows that expect the question queue an answer; a question without one would be
        // counted in unexpectedQuestions and answered with Escape, failing the last check.
        if (c.answer) driver.answers.push_back(*c.answer);

        ClickSave();

        EXPECT_EQ(driver.Questions(), c.asked ? QStringList{kHeaderQuestion} : QStringList{});
        EXPECT_EQ(driver.Notices(), c.answer == QStringLiteral("No")
                                        ? QStringList{}
                                        : QStringList{QStringLiteral("File saved.")});
        EXPECT_EQ(TestFolder::Read(path), c.file);
        // The editor keeps its text whether the file was saved or not.
        EXPECT_EQ(EditorText(), c.editor);
        EXPECT_EQ(driver.unexpectedQuestions, 0);
    }
}

TEST_F(EditorWindowTest, TheQuestionsDefaultAndEscapeAnswerIsNo) {
    const QString path = folder.Write("system.cfg", kStoredFile);
    ClickLoad(path);
    SetEditorText("new\nx\ny\nz\nAB=1");
    driver.answers = {QStringLiteral("no such button")};  // answered with Escape

    ClickSave();

    ASSERT_EQ(driver.boxes.size(), 1u);
    const SeenBox& question = driver.boxes.front();
    EXPECT_EQ(question.title, kTitle);
    // No is both default and Escape button, so neither Enter nor Escape writes over the file.
    EXPECT_EQ(question.buttons, QStringList({"Yes", "No"}));
    EXPECT_EQ(question.defaultButton, QStringLiteral("No"));
    EXPECT_EQ(question.escapeButton, QStringLiteral("No"));
    EXPECT_EQ(TestFolder::Read(path), kStoredFile);
}

// Once saved, the new first lines are the file's: the next save asks nothing.
TEST_F(EditorWindowTest, FirstLinesOnceSavedAreAskedAboutNoMore) {
    const QString path = folder.Write("system.cfg", kStoredFile);
    ClickLoad(path);
    SetEditorText("new\nx\ny\nz\nAB=1");
    driver.answers = {QStringLiteral("Yes")};
    ClickSave();
    ASSERT_EQ(driver.Questions(), QStringList{kHeaderQuestion});

    driver.boxes.clear();
    SetEditorText("new\nx\ny\nz\nAB=2");
    // The first three lines now match those saved, only the fourth line differs, and no question
    // comes.
    ClickSave();

    EXPECT_EQ(driver.Texts(), QStringList{QStringLiteral("File saved.")});
}

// Another program (the game, when it exits) writes the file between the load
// and the save.
TEST_F(EditorWindowTest, AsksBeforeOverwritingAFileChangedSinceItWasLoaded) {
    const QByteArray rewritten = QByteArray(kStoredFile).replace("\xce", "\xcd");  // AB=2
    struct Case {
        const char* name;
        std::optional<QByteArray> meanwhile;  // removed when nothing
        std::optional<QString> answer;        // asked when any
        QStringList notices;
        QByteArray file;  // afterwards; none when removed
    };
    const QByteArray edited = "x\r\ny\r\nz\r\n\xbe\xbd\xc2\xcc\r\n";  // AB=3
    const QStringList saved{QStringLiteral("File saved.")};
    // The same bytes written again ask nothing, even though the file was rewritten; an emptied
    // file counts as changed; a removed one gets the not-found notices instead of the question.
    const Case cases[] = {
        {"rewritten, overwritten", rewritten, "Yes", saved, edited},
        {"rewritten, not overwritten", rewritten, "No", {}, rewritten},
        {"emptied, not overwritten", QByteArray(), "No", {}, QByteArray()},
        {"rewritten with the same bytes", kStoredFile, std::nullopt, saved, edited},
        {"removed",
         std::nullopt,
         std::nullopt,
         {"Error, system.cfg file not found.", "Edit failed."},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.Write("system.cfg", kStoredFile);
        LoadAfresh(path);
        SetEditorText("x\ny\nz\nAB=3");
        if (c.meanwhile) {
            folder.Write("system.cfg", *c.meanwhile);
        } else {
            QFile::remove(path);
        }
        // An answer is queued only for the rows that expect the question.
        if (c.answer) driver.answers.push_back(*c.answer);

        ClickSave();

        const QString question =
            "The file has been changed by another program since it was loaded or last saved (the "
            "game rewrites it when it exits):\n" +
            path + "\nOverwrite it with the text in the editor?";
        EXPECT_EQ(driver.Questions(), c.answer ? QStringList{question} : QStringList{});
        EXPECT_EQ(driver.Notices(), c.notices);
        EXPECT_EQ(TestFolder::Read(path), c.file);
        // A removed file stays removed: Save does not create it.
        EXPECT_EQ(QFile::exists(path), c.meanwhile.has_value());
        EXPECT_EQ(driver.unexpectedQuestions, 0);
    }
}

// The shade spans the editor's width on each of the first three lines, and
// moves with them when a line is typed above.
TEST_F(EditorWindowTest, ShadesTheFirstThreeLines) {
    // The shade is compared exactly, pixel for pixel.
    const QColor shade(226, 230, 240);
    const auto shadedLines = [&] {
        QApplication::processEvents();
        // Grabs the viewport as drawn and samples 3 pixels in from its right edge at the middle of
        // each block's line, so a shade that does not span the width fails.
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
    // Five blocks: the four lines and the empty block after the final \n; only the first three are
    // shaded.
    EXPECT_EQ(shadedLines(), std::vector<bool>({true, true, true, false, false}));

    form.Memo1->moveCursor(QTextCursor::Start);
    QTest::keyClicks(form.Memo1, QStringLiteral("new"));
    QTest::keyClick(form.Memo1, Qt::Key_Return);
    // The typed line pushes the others down, and still only the first three lines are shaded.
    EXPECT_EQ(shadedLines(), std::vector<bool>({true, true, true, false, false, false}));

    SetEditorText({});
    // An empty editor has a single block, shaded as the first line.
    EXPECT_EQ(shadedLines(), std::vector<bool>({true}));
}

// Every way of leaving edits behind in the window: closing it, loading
// another file. Each case starts from kStoredFile loaded into a fresh window.
TEST(UnsavedEditsTest, AsksSaveDiscardOrCancelBeforeEditsAreLeft) {
    enum class Leave { Escape, CloseButton, Load };
    struct Case {
        const char* name;
        Leave leave;
        QString editor;       // unedited when null
        QStringList answers;  // one per question, the first about the edits
        // The window closed, the open dialog came up, the session may end.
        bool goesOn;
        QByteArray file;  // afterwards
    };
    const QString edited = QStringLiteral("x\ny\nz\nAB=1\nmore");
    // kStoredFile followed by edited's extra line more, written encoded.
    const QByteArray saved = kStoredFile + "\x92\x90\x8d\x9a\r\n";
    // The text typed back without the final \n of the loaded text counts as unedited and asks
    // nothing; in the stopped Save, the new first line makes the save ask the header question, and
    // No keeps the window open and the file as it was.
    const Case cases[] = {
        {"Escape with nothing edited", Leave::Escape, {}, {}, true, kStoredFile},
        {"Escape, Save", Leave::Escape, edited, {"Save"}, true, saved},
        {"Escape, Save that its own question stops",
         Leave::Escape,
         "new\n" + edited,
         {"Save", "No"},
         false,
         kStoredFile},
        {"Escape, text typed back as it was",
         Leave::Escape,
         "x\ny\nz\nAB=1",
         {},
         true,
         kStoredFile},
        {"the close button, Discard", Leave::CloseButton, edited, {"Discard"}, true, kStoredFile},
        {"the close button, Cancel", Leave::CloseButton, edited, {"Cancel"}, false, kStoredFile},
        {"Load with nothing edited", Leave::Load, {}, {}, true, kStoredFile},
        {"Load, Save", Leave::Load, edited, {"Save"}, true, saved},
        {"Load, Discard", Leave::Load, edited, {"Discard"}, true, kStoredFile},
        {"Load, Cancel", Leave::Load, edited, {"Cancel"}, false, kStoredFile},
    };
    const TestFolder folder;
    const QString path = folder.Path("system.cfg");
    const QString other = folder.Write("other.cfg", "other\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("system.cfg", kStoredFile);
        // Each case has its own window and driver, so a window that a Cancel left open goes at the
        // end of its pass.
        TSysCfgForm form{[] { return false; }};
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ModalDriver driver;
        driver.dialogAnswers = {path};
        QTest::mouseClick(form.bLoad, Qt::LeftButton);
        // A null editor keeps the loaded text; an empty but non-null one would count as an edit.
        if (!c.editor.isNull()) form.Memo1->setPlainText(c.editor);
        driver.boxes.clear();
        driver.answers.assign(c.answers.begin(), c.answers.end());

        bool goesOn = false;
        switch (c.leave) {
            case Leave::Escape:
                QTest::keyClick(form.Memo1, Qt::Key_Escape);
                // Escape closes by hiding the window, so the window went on exactly when it is no
                // longer visible.
                goesOn = !form.isVisible();
                break;
            case Leave::CloseButton:
                // close() reports whether the close event was accepted.
                goesOn = form.close();
                break;
            case Leave::Load:
                driver.dialogAnswers = {std::nullopt};
                QTest::mouseClick(form.bLoad, Qt::LeftButton);
                // The edits question comes before the dialog, so the dialog took its answer only
                // if the question let the Load go on.
                goesOn = driver.dialogAnswers.empty();
                break;
        }

        // Every answer given was used by a question; the failure message lists every box's text.
        ASSERT_EQ(driver.Questions().size(), c.answers.size())
            << driver.Texts().join(" | ").toStdString();
        if (!c.answers.isEmpty()) {
            // The edits question is the first box, whatever follows it.
            const SeenBox& question = driver.boxes.front();
            EXPECT_EQ(question.text, QStringLiteral("The text has been edited since it was loaded "
                                                    "or last saved.\nSave the changes?"));
            EXPECT_EQ(question.buttons.size(), 3);
            for (const char* button : {"Save", "Discard", "Cancel"})
                EXPECT_TRUE(question.buttons.contains(QString::fromLatin1(button)));
            EXPECT_EQ(question.defaultButton, QStringLiteral("Save"));
            EXPECT_EQ(question.escapeButton, QStringLiteral("Cancel"));
        }
        EXPECT_EQ(goesOn, c.goesOn);
        EXPECT_EQ(driver.unexpectedQuestions, 0);
        EXPECT_EQ(TestFolder::Read(path), c.file);
        EXPECT_EQ(TestFolder::Read(other), QByteArray("other\r\n"));
        // A window left open keeps its text, and asks again before it goes.
        if (!c.goesOn) {
            EXPECT_EQ(form.Memo1->toPlainText(), c.editor);
            // Discard lets the final close go through, and the extra question it answers shows the
            // window still knew of its edits.
            driver.answers = {QStringLiteral("Discard")};
            EXPECT_TRUE(form.close());
            EXPECT_EQ(driver.Questions().size(), c.answers.size() + 1);
        }
    }
}

// A Load that fails must not leave Save aimed at the newly chosen file while
// the editor still holds the text of the file loaded before.
TEST_F(EditorWindowTest, SaveAfterAFailedLoadWritesTheFileWhoseTextTheEditorHolds) {
    const QString loaded = folder.Write("loaded.cfg", kStoredFile);
    const QString other = folder.Write("other.cfg", "other content");
    ClickLoad(loaded);
    SetEditorText("edited");
    // Each load asks about the edits, which stay while no other file comes.
    driver.answers = {QStringLiteral("Discard"), QStringLiteral("Discard")};

    {
        const HeldFile held(other);
        ClickLoad(other);  // the error report
    }
    ClickLoad(folder.Path("absent.cfg"));  // not found
    // Three notices: the error report for the held file and the two not-found notices; each load
    // asked about the edits first.
    ASSERT_EQ(driver.Notices().size(), 3) << driver.Texts().join(" | ").toStdString();
    ASSERT_EQ(driver.Questions().size(), 2);
    // Both failed loads leave the path on loaded.cfg.
    EXPECT_EQ(ConfigPath, loaded.toStdU16String());

    driver.boxes.clear();
    // The single line edited replaces the three header lines, so the header question comes.
    driver.answers = {QStringLiteral("Yes")};  // the first three lines change
    ClickSave();

    EXPECT_EQ(driver.Notices(), QStringList{QStringLiteral("File saved.")});
    // Written into loaded.cfg, whose text the editor holds, while other.cfg keeps its content and
    // absent.cfg is not made.
    EXPECT_EQ(TestFolder::Read(loaded), QByteArray("edited\r\n"));
    EXPECT_EQ(TestFolder::Read(other), QByteArray("other content"));
    EXPECT_FALSE(QFile::exists(folder.Path("absent.cfg")));
}

// Code page 1251, which CTest gives this test through LC_ALL=ru_RU.UTF-8.
class Cp1251WindowTest : public EditorWindowTest {
  protected:
    void SetUp() override {
        // Stops the test at once when the code page is not 1251, since every expected byte below
        // depends on it.
        ASSERT_EQ(AnsiCodePage(), 1251u) << "run this test with LC_ALL=ru_RU.UTF-8";
        EditorWindowTest::SetUp();
    }
};

// Russian text as users write it: "т" and "х" are stored as 0xF2 and 0xF5,
// which the body turns into CR and LF.
TEST_F(Cp1251WindowTest, AsksBeforeSavingCharactersTheFileCannotHold) {
    const QString lead = QStringLiteral(
        "Some characters cannot be saved as they are (the file is written in "
        "code page 1251):\n");
    struct Case {
        const char* name;
        QString editor;
        QString question;  // none when empty
        std::optional<QString> answer;
        QByteArray file;  // afterwards
    };
    // The file loaded first: the lines т, х, c and k=1. In the first three
    // lines 0xF2 and 0xF5 are stored as they are.
    const QByteArray loaded = QByteArray("\xf2\r\n\xf5\r\nc\r\n\x94\xc2\xce\r\n");
    const QString header = QStringLiteral("\u0442\n\u0445\nc\n");
    const QByteArray storedHeader = QByteArray("\xf2\r\n\xf5\r\nc\r\n");
    // Positions count from 1 within the line: in т=х, т is character 1, = is 2 and х is 3.
    const QString splitTandKha = lead +
                                 "Line 4, character 1: \"\u0442\" (U+0442) would become a line "
                                 "break.\nLine 4, character 3: \"\u0445\" (U+0445) would become a "
                                 "line break.\nSave anyway?";
    // With seven characters to name, only the first five are listed and the last two are summed up
    // as And 2 more; in the last row the Cyrillic letters after the header, none of them т or х,
    // save without a question.
    const Case cases[] = {
        {"t and kha after the third line, saved anyway", header + "\u0442=\u0445", splitTandKha,
         "Yes", storedHeader + "\r\xc2\n\r\n"},
        {"t and kha after the third line, not saved", header + "\u0442=\u0445", splitTandKha, "No",
         loaded},
        {"a character that code page 1251 lacks", header + "k=\u4e2d",
         lead + "Line 4, character 3: \"\u4e2d\" (U+4E2D) would become \"?\".\nSave anyway?", "Yes",
         storedHeader + "\x94\xc2\xc0\r\n"},
        {"only the first five are named", header + "\u0442\u0442\u0442\u0442\u0442\u0445\u0445",
         lead + "Line 4, character 1: \"\u0442\" (U+0442) would become a line break.\n" +
             "Line 4, character 2: \"\u0442\" (U+0442) would become a line break.\n" +
             "Line 4, character 3: \"\u0442\" (U+0442) would become a line break.\n" +
             "Line 4, character 4: \"\u0442\" (U+0442) would become a line break.\n" +
             "Line 4, character 5: \"\u0442\" (U+0442) would become a line break.\n" +
             "And 2 more.\nSave anyway?",
         "No", loaded},
        {"Russian that the file holds: t and kha only in the first three lines",
         header + "\u0434\u043e\u043c=1",
         {},
         std::nullopt,
         storedHeader + "\x1b\x11\x13\xc2\xce\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.Write("system.cfg", loaded);
        LoadAfresh(path);
        SetEditorText(c.editor);
        // An answer is queued only for the rows that expect a question.
        if (c.answer) driver.answers.push_back(*c.answer);

        ClickSave();

        EXPECT_EQ(driver.Questions(),
                  c.question.isEmpty() ? QStringList{} : QStringList{c.question});
        EXPECT_EQ(driver.Notices(), c.answer == QStringLiteral("No")
                                        ? QStringList{}
                                        : QStringList{QStringLiteral("File saved.")});
        EXPECT_EQ(TestFolder::Read(path), c.file);
        EXPECT_EQ(EditorText(), c.editor);
        EXPECT_EQ(driver.unexpectedQuestions, 0);
    }
}

class NoticeBoxTest : public ::testing::Test {
  protected:
    ModalDriver driver;
};

TEST_F(NoticeBoxTest, ShowsTheTextWithoutIconUnderTheApplicationTitle) {
    // The CR LF in the text shows as a single \n in the box.
    ShowNotice(u"first line\r\nsecond line");

    ASSERT_EQ(driver.boxes.size(), 1u);
    const SeenBox& box = driver.boxes.front();
    EXPECT_EQ(box.title, kTitle);
    EXPECT_EQ(box.text, QStringLiteral("first line\nsecond line"));
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(box.defaultButton, QStringLiteral("OK"));
}

TEST_F(NoticeBoxTest, EnterEscapeAClickAndTheCloseButtonEachDismissIt) {
    // Each way must close the single OK box and leave no modal widget behind.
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
        // dismiss replaces the driver's first-button click for notices only; questions are still
        // answered from answers.
        driver.dismiss = dismiss;
        ShowNotice(u"text");
        EXPECT_EQ(driver.boxes.size(), 1u);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// The error report: every error that escapes a handler, shown with a full
// stop after a last character that codes above "."; the program goes on.
TEST(ErrorReportTest, ShowsTheErrorsTextUnderTheErrorIcon) {
    struct Case {
        std::string message;
        QString shown;
    };
    // Traced against the rule: "e", "?", ":", "7" and ä all code above ".", so a stop is added;
    // ".", "!", ")" and the space code at or below it, so nothing is; an empty message stays
    // empty.
    const Case cases[] = {
        {"Disk on fire", "Disk on fire."},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},
        {"Why?", "Why?."},
        {"Path:", "Path:."},
        {"Ends in 7", "Ends in 7."},
        {"(note)", "(note)"},
        {"a, ", "a, "},
        {"", ""},
        {"Datei \xc3\xa4", "Datei \u00e4."},
    };
    ModalDriver driver;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        driver.boxes.clear();

        // RunGuarded catches the FileError and reports it; the loop going on shows the error did
        // not escape.
        RunGuarded([&] { throw FileError(c.message); });

        ASSERT_EQ(driver.boxes.size(), 1u);
        EXPECT_EQ(driver.boxes.front().text, c.shown);
        EXPECT_EQ(driver.boxes.front().title, kTitle);
        EXPECT_EQ(driver.boxes.front().icon, QMessageBox::Critical);
        EXPECT_EQ(driver.boxes.front().buttons, QStringList{QStringLiteral("OK")});
    }
}

TEST(ErrorReportTest, ShowsTheInnermostMessageUnlessItIsEmpty) {
    const auto nested = [](const char* outer, const char* inner) {
        try {
            throw std::runtime_error(inner);
        } catch (...) {
            std::throw_with_nested(std::runtime_error(outer));
        }
    };
    ModalDriver driver;
    RunGuarded([&] { nested("outer", "inner"); });
    RunGuarded([&] { nested("outer", ""); });
    // The first shows the inner message; the second's inner message is empty, so the outer one is
    // shown, and each gets its full stop.
    EXPECT_EQ(driver.Texts(), QStringList({"inner.", "outer."}));
}

TEST(ApplicationTitleTest, IsTheFileNameCutAtItsFirstDotInLowerCaseAfterItsFirstCharacter) {
    // Traced: /usr/local/bin/SysCfg-Editor has no dot, keeps its first S and lowers the rest to
    // Syscfg-editor; in /odd.dir/eDITOR only the file name counts, and its first character keeps
    // its case; É and the other letters outside ASCII follow the same rule.
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/syscfg-editor", "syscfg-editor"},
        {"/usr/local/bin/SysCfg-Editor", "Syscfg-editor"},
        {"/opt/tools/SysTool.Setup.exe", "Systool"},
        {"CFGEDIT.EXE", "Cfgedit"},
        {"/home/u/CFG.TOOL.EXE", "Cfg"},
        {"/odd.dir/eDITOR", "editor"},
        {"/usr/bin/\u00c9DIT\u00c9UR", "\u00c9dit\u00e9ur"},
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(ApplicationTitle(path), title) << path.toStdString();
}

}  // namespace

int main(int argc, char* argv[]) {
    // The application is made before InitGoogleTest, so Qt takes its own options out of argc and
    // argv first, and it lives for the whole run, as every widget test needs.
    QApplication application(argc, argv);
    SetUpApplication(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
