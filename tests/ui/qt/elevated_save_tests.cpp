// The real window saving into a folder that only an administrator may
// change, through a stand-in for pkexec on PATH. A program of its own: it
// runs as the unprivileged user from its start (root, which CI runs as, may
// write every folder), before the Qt application is made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/config_file.h"
#include "fresh_kept_window.h"
#include "modal_driver.h"
#include "tests/support/test_files.h"
#include "ui/qt/glass_button.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/sysEditor.h"
#include "unprivileged_user.h"

namespace {

const QString kNoDirectAccess = QStringLiteral(
    "Can't get direct write access to Aion folder.\nPlease confirm you want to overwrite in the "
    "following step");

// The box shows each CR LF of a message as one line break.
// The lines x, y, z and AB=1 as stored, and the same with AB=2.
const std::string kStoredFile = "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCE\r\n";
const std::string kSavedFile = "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCD\r\n";

void WriteText(const std::filesystem::path& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
}

int CountLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

// Counts the paint events that reach the window and its children.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

class ElevatedSaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        game = folder.path() / "game";
        std::filesystem::create_directory(game);
        WriteText(game / "system.cfg", kStoredFile, 0666);
        std::filesystem::permissions(game, std::filesystem::perms(0555));
        std::filesystem::create_directory(folder.path() / "bin");
        std::filesystem::create_directory(folder.path() / "state");
        setenv("XDG_STATE_HOME", (folder.path() / "state").c_str(), 1);
        previousPath = std::getenv("PATH");
        setenv("PATH", ((folder.path() / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
        ConfigPath.clear();
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.OpenFiles({QString::fromStdString((game / "system.cfg").string())});
        ASSERT_TRUE(form.bSave->isEnabled());
        driver.boxes.clear();
    }
    void TearDown() override {
        std::filesystem::permissions(game, std::filesystem::perms(0755));
        setenv("PATH", previousPath.c_str(), 1);
        unsetenv("XDG_STATE_HOME");
        ConfigPath.clear();
    }

    // A pkexec that notes each request, marks itself waiting, then runs
    // `then` (shell text) with the helper's arguments.
    void StandInForPkexec(const std::string& then) {
        const std::filesystem::path bin = folder.path() / "bin";
        WriteText(bin / "pkexec",
                  "#!/bin/sh\necho \"$@\" >> '" + (bin / "requests").string() + "'\ntouch '" +
                      (bin / "waiting").string() + "'\n" + then + "\n",
                  0755);
    }

    TestFolder folder;
    std::filesystem::path game;
    std::string previousPath;
    TSysCfgForm form{[] { return false; }};
    ModalDriver driver;
};

// While the request for rights is up, the window repaints, and what the user
// does to it is dropped: a click on Save meanwhile starts no second save,
// then or later.
TEST_F(ElevatedSaveTest, TheWindowDrawsWhileTheRequestForRightsIsUpAndTakesNoInput) {
    const std::filesystem::path bin = folder.path() / "bin";
    // It waits for the test to release it; should the window block, it goes
    // on after a while, so that the test fails instead of hanging.
    StandInForPkexec("i=0; until [ -e '" + (bin / "release").string() +
                     "' ] || [ $i -ge 2000 ]; do sleep 0.01; i=$((i+1)); done; "
                     "cat \"$4\" > \"$5\" && rm \"$4\"; touch '" +
                     (bin / "moved").string() + "'");
    form.Memo1->setPlainText(QStringLiteral("x\ny\nz\nAB=2\n"));
    PaintCounter counter;
    form.installEventFilter(&counter);
    form.Memo1->viewport()->installEventFilter(&counter);
    int paintsWhileWaiting = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (paintsWhileWaiting >= 0 || !std::filesystem::exists(bin / "waiting") ||
            std::filesystem::exists(bin / "moved"))
            return;
        counter.paints = 0;
        form.update();
        form.Memo1->viewport()->update();
        QTest::mouseClick(form.bSave, Qt::LeftButton);
        QApplication::processEvents();
        paintsWhileWaiting = counter.paints;
        WriteText(bin / "release", "", 0644);
    });
    watch.start(10);

    QTest::mouseClick(form.bSave, Qt::LeftButton);
    QApplication::processEvents();
    watch.stop();

    EXPECT_GT(paintsWhileWaiting, 0) << "the window did not repaint while the request was up";
    EXPECT_EQ(driver.Notices(), (QStringList{kNoDirectAccess, QStringLiteral("File saved.")}));
    EXPECT_EQ(driver.Questions(), QStringList{});
    EXPECT_EQ(CountLines(bin / "requests"), 1) << "a second save was started";
    EXPECT_EQ(TestFolder::Read(game / "system.cfg"), kSavedFile);
}

// With no authentication agent in the session, no prompt ever came up: the
// message says so, and what to do.
TEST_F(ElevatedSaveTest, WithoutAnAgentTheMessageSaysSoAndNamesTheKeptCopy) {
    StandInForPkexec(
        "echo 'Error executing command as another user: No authentication agent found.' >&2; "
        "exit 127");
    form.Memo1->setPlainText(QStringLiteral("x\ny\nz\nAB=2\n"));

    QTest::mouseClick(form.bSave, Qt::LeftButton);

    const QStringList notices = driver.Notices();
    ASSERT_EQ(notices.size(), 3);
    EXPECT_EQ(notices[0], kNoDirectAccess);
    EXPECT_TRUE(notices[1].startsWith(
        QStringLiteral("Fatal error, movefile failed or was cancelled\nNo window could be shown "
                       "to ask for the administrator's password: no password agent")))
        << notices[1].toStdString();
    EXPECT_TRUE(notices[1].contains(
        QString::fromStdString((folder.path() / "state/syscfg-editor/save-").string())))
        << notices[1].toStdString();
    EXPECT_EQ(notices[2], QStringLiteral("Edit failed."));
    EXPECT_EQ(TestFolder::Read(game / "system.cfg"), kStoredFile);
}

}  // namespace

int main(int argc, char* argv[]) {
    const UnprivilegedUser user;
    InstallFreshKeptWindow();
    QApplication application(argc, argv);
    SetUpApplication(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
