// The window on a real X server: an Xvfb that this test starts itself. Here
// the game client is found the way the program finds it, by the titles of
// the desktop's windows, and the started program is photographed.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "config/config_file.h"
#include "fresh_kept_window.h"
#include "modal_driver.h"
#include "tests/support/test_files.h"
#include "tests/support/xvfb_server.h"
#include "ui/qt/glass_button.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/sysEditor.h"

namespace {

// kCaption is the exact title that the started-program test hands to xwininfo. kWarning is the
// text that must be the only box when a window titled like the client is on the desktop.
const QString kCaption = Shown(program_texts::kWindowCaption);
const QString kWarning = Shown(program_texts::kGameRunningWarning);

// The window that xwininfo finds by its exact title, with its place on the
// screen; an invalid rect when there is none.
struct FoundWindow {
    // Zero means no window was found. WaitForWindowNamed keeps polling until this is non-zero, and
    // the tests check it before using the geometry.
    quint32 id = 0;
    QRect geometry;
};

// Runs xwininfo with -name and the title, waiting up to five seconds. Each value is pulled from
// its output by a pattern: the label, a colon, spaces, then an optional minus and word characters.
// The id is parsed in base 16, and a value that fails to parse gives 0, which is the not-found
// value. A label that is missing captures nothing and so gives 0 in the rect.
FoundWindow FindWindowNamed(const QString& title) {
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {"-name", title});
    // A timeout or a non-zero exit, as when no window has that exact title, gives the default
    // FoundWindow with id 0.
    if (!xwininfo.waitForFinished(5000) || xwininfo.exitCode() != 0) return {};
    const QString info = QString::fromUtf8(xwininfo.readAllStandardOutput());
    const auto number = [&](const char* label) {
        const QRegularExpression pattern(QString::fromLatin1(label) + R"(:\s*(-?\w+))");
        return pattern.match(info).captured(1);
    };
    FoundWindow found;
    found.id = number("Window id").toUInt(nullptr, 16);
    found.geometry =
        QRect(number("Absolute upper-left X").toInt(), number("Absolute upper-left Y").toInt(),
              number("Width").toInt(), number("Height").toInt());
    return found;
}

// Polls 100 times, 100 ms apart, so it gives up after about ten seconds plus the time xwininfo
// takes. QTest::qWait keeps the event loop running between tries.
FoundWindow WaitForWindowNamed(const QString& title) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (const FoundWindow found = FindWindowNamed(title); found.id != 0) return found;
        QTest::qWait(100);
    }
    return {};
}

// Interns the atom by name. The second argument is 0, so the server creates the atom if it does
// not exist yet. The reply is freed with std::free, and XCB_NONE is returned when no reply comes.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : XCB_NONE;
}

// What a window manager sends when the user clicks a window's close button.
void ClickCloseButton(quint32 window) {
    // Uses the test application's own xcb connection, so the message goes out on the same X server
    // as the editor.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes data32 hold the WM_DELETE_WINDOW atom and the timestamp as 32-bit items, as
    // the WM_PROTOCOLS message expects.
    message.format = 32;
    message.window = window;
    message.type = Atom(connection, "WM_PROTOCOLS");
    message.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With propagation off and an empty event mask, the server delivers the event to the client
    // that created the destination window, which is the editor.
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

// HSL lightness of one pixel, from 0 to 255, used to compare the top and bottom of the title bar.
int Lightness(const QImage& image, QPoint point) {
    return QColor(image.pixel(point)).lightness();
}

class ClientDetectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ConfigPath.clear();
        form.show();
        // The form must be mapped before each test, so that the detection sees the program's own
        // window on the desktop.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // The file holds two CR LF lines, and the tests expect the memo to show them as "a\nb\n".
        path = QString::fromStdU16String(folder.Write("system.cfg", "a\r\nb\r\n").u16string());
    }

    void ClickLoad() {
        // The path is queued before the click, so it is in place when the click opens the file
        // dialog.
        driver.dialogAnswers.push_back(path);
        QTest::mouseClick(form.bLoad, Qt::LeftButton);
    }

    TestFolder folder;
    QString path;
    TSysCfgForm form;
    ModalDriver driver;
};

// Only the form's own windows exist here, so the load must show no box at all. On failure the
// texts of any boxes are joined into the message.
TEST_F(ClientDetectionTest, TheProgramsOwnWindowsAloneGiveNoWarning) {
    ClickLoad();
    EXPECT_TRUE(driver.boxes.empty()) << driver.Texts().join(" | ").toStdString();
    EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("a\nb\n"));
}

TEST_F(ClientDetectionTest, AWindowTitledLikeTheClientGivesTheWarningBeforeTheLoad) {
    QWidget client;
    client.setWindowTitle(QStringLiteral("aion client"));
    client.show();
    // A plain QWidget of this process, titled like the client, is enough for the warning. The load
    // still happens after the warning, as the memo check shows.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&client));

    ClickLoad();

    EXPECT_EQ(driver.Texts(), QStringList{kWarning});
    EXPECT_EQ(form.Memo1->toPlainText(), QStringLiteral("a\nb\n"));
}

// The started program, photographed for a person to compare with the
// window's description, and closed by its close button.
TEST(StartedProgramTest, ShowsItsWindowCentredAndEndsWithExitCodeZeroWhenClosed) {
    QProcess editor;
    // The editor's output goes straight to the test's own streams, so its messages show up in the
    // test log.
    editor.setProcessChannelMode(QProcess::ForwardedChannels);
    editor.start(QStringLiteral(SYSCFG_EDITOR_PROGRAM), {});
    ASSERT_TRUE(editor.waitForStarted(10000)) << editor.errorString().toStdString();

    const FoundWindow window = WaitForWindowNamed(kCaption);
    ASSERT_NE(window.id, 0u) << "the editor's window did not appear";
    // On the 1024x768 screen, a centred 648x337 window sits at (188, 215). Its right edge is 835
    // and its bottom 551, so its centre is (511, 383). That equals the screen's centre,
    // ((0+1023)/2, (0+767)/2).
    EXPECT_EQ(window.geometry.size(), QSize(648, 337));
    EXPECT_EQ(window.geometry.center(), QRect(0, 0, 1024, 768).center());
    // The window is mapped before its first paint lands: photograph it until
    // the editor shows white.
    const QString screenshot = QStringLiteral(SYSCFG_SCREENSHOT_PATH);
    QDir().mkpath(QFileInfo(screenshot).path());
    const QPoint origin = window.geometry.topLeft();
    // This point is 300 px right and 180 px down from the window's corner, where the editor area
    // is expected.
    const QPoint inEditor = origin + QPoint(300, 180);
    QImage image;
    // Takes up to 50 photos, 200 ms apart. A break keeps the first photo whose editor point is
    // white; otherwise the last photo is checked below and the check fails there.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Captures the whole root window into the screenshot file. A non-zero exit from the
        // capture ends the test.
        ASSERT_EQ(QProcess::execute(QStringLiteral("import"), {"-window", "root", screenshot}), 0);
        image.load(screenshot);
        ASSERT_FALSE(image.isNull());
        if (QColor(image.pixel(inEditor)) == QColor(Qt::white)) break;
        QTest::qWait(200);
    }
    EXPECT_EQ(QColor(image.pixel(inEditor)), QColor(Qt::white)) << "editor";
    // Rows 4 and 22 of the window lie in its title bar, and the upper row must be the lighter one.
    EXPECT_GT(Lightness(image, origin + QPoint(300, 4)), Lightness(image, origin + QPoint(300, 22)))
        << "the bar is light above and dark below";
    // Column 640 is 8 px from the right edge of the 648-wide window.
    const QColor barRight(image.pixel(origin + QPoint(640, 22)));
    EXPECT_GT(barRight.blue(), barRight.red()) << "the bar is tinted blue at its right";

    // Only after the photos, closes the editor through WM_DELETE_WINDOW and expects a normal exit
    // with code 0 within ten seconds.
    ClickCloseButton(window.id);
    ASSERT_TRUE(editor.waitForFinished(10000));
    EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(editor.exitCode(), 0);
}

}  // namespace

// The X server starts before QApplication, because DISPLAY and QT_QPA_PLATFORM must be set before
// Qt connects. The xvfb object is declared first, so it outlives the application. If the server
// cannot start, main prints the error and returns 1 before any test runs.
int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    InstallFreshKeptWindow();
    // Large enough for the whole window and the screen around it.
    std::string error;
    const std::unique_ptr<XvfbServer> xvfb = XvfbServer::Start(error, "1024x768x24");
    if (!xvfb) {
        std::cerr << "FAILED: " << error << '\n';
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(xvfb->display()));
    qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication application(argc, argv);
    SetUpApplication(application);
    return RUN_ALL_TESTS();
}
