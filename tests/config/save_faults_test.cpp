// Saves that meet a fault on their way, on each route: a full file system, a
// limit on file sizes, a file that another program holds, and the world
// changed under the save between its steps. Each ends with the right
// messages and result, the file whole, and nothing of the save's own left in
// the game folder.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "config/config_file.h"
#include "config/platform.h"
#include "save_scene.h"
#include "test_support_posix.h"

namespace {

namespace step = platform::step;

using namespace testing_support;
using testing_support::PrintTo;

std::string RouteName(Route route) {
    std::ostringstream name;
    PrintTo(route, &name);
    return name.str();
}

struct FullCase {
    const char* name;
    Route route;
    std::size_t oldSize;
    std::size_t newSize;
    std::size_t fileSystemSize;
};

class FullFileSystemTest : public ::testing::TestWithParam<FullCase> {
  protected:
    void SetUp() override {
        if (const std::string reason = NoPrivateMounts(); !reason.empty()) GTEST_SKIP() << reason;
    }

    TempFolder folder;
};

TEST_P(FullFileSystemTest, TheSaveFailsAndChangesNothing) {
    const FullCase& c = GetParam();
    const std::string oldBytes = ConfigBytes(c.oldSize, 1);
    const ConfigLines newLines = DecodedLines(ConfigBytes(c.newSize, 2));
    if (c.route == Route::kTempFolder) {
        if (!RunningAsRoot())
            GTEST_SKIP() << "the game folder must belong to another user, which needs root; CI "
                            "runs as root";
        // The user's temporary folder is what fills up.
        const SaveScene scene(c.route, folder.path(), oldBytes);
        RunOnSmallFileSystem(scene.temp(), c.fileSystemSize, [&] {
            ExpectFailedSave(scene, newLines, oldBytes,
                             FailureNotices(c.route, "Cannot write file \"" + scene.CopyPath() +
                                                         "\". No space left on device"));
        });
        return;
    }
    const std::string small = folder / "small";
    ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);
    RunOnSmallFileSystem(small, c.fileSystemSize, [&] {
        const SaveScene scene(c.route, small, oldBytes);
        ExpectFailedSave(scene, newLines, oldBytes,
                         FailureNotices(c.route, "Cannot write file \"" + scene.config() +
                                                     "\". No space left on device"));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullFileSystemTest,
    ::testing::Values(
        // The new file does not fit beside the old one.
        FullCase{"Atomic", Route::kAtomic, 20 * 1024, 60 * 1024, 64 * 1024},
        // The journal of the old and the new content does not fit.
        FullCase{"InPlaceJournal", Route::kInPlace, 20 * 1024, 60 * 1024, 64 * 1024},
        // The journal fits; the file's growth does not.
        FullCase{"InPlaceGrowth", Route::kInPlace, 4 * 1024, 40 * 1024, 64 * 1024},
        // The copy does not fit beside the version that the save keeps.
        FullCase{"TempFolder", Route::kTempFolder, 20 * 1024, 60 * 1024, 40 * 1024}),
    [](const auto& info) { return std::string(info.param.name); });

class RouteTest : public ::testing::TestWithParam<Route> {
  protected:
    void SetUp() override { scene.emplace(GetParam(), folder.path(), kOldBytes); }

    const std::string kOldBytes = ConfigBytes(20 * 1024, 1);
    const ConfigLines kNewLines = DecodedLines(ConfigBytes(60 * 1024, 2));
    TempFolder folder;
    std::optional<SaveScene> scene;
};

TEST_P(RouteTest, AFileSizeLimitFailsTheSaveAndChangesNothing) {
    const std::string failed =
        GetParam() == Route::kTempFolder ? scene->CopyPath() : scene->config();
    RunUnprivileged([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Room for the version that the save keeps first (the old 20 KiB),
        // none for the new 60 KiB.
        const rlimit limit{32 * 1024, 32 * 1024};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        ExpectFailedSave(
            *scene, kNewLines, kOldBytes,
            FailureNotices(GetParam(), "Cannot write file \"" + failed + "\". File too large"));
        // A copy cut short holds no text worth keeping: its folder goes too.
        if (GetParam() == Route::kTempFolder) {
            EXPECT_TRUE(SaveLeftoversIn(scene->temp() + "/syscfg-editor").empty());
        }
    });
}

// The file is held by another program (the running game). On the elevated
// route the helper finds it held, and the copy keeps the text.
TEST_P(RouteTest, AFileThatAnotherProgramHoldsFailsTheSave) {
    const HeldFile holder(PathOf(scene->config()));
    const std::string held =
        "Cannot open file \"" + scene->config() + "\". " + SharingViolationSentence();
    const std::vector<std::string> notices =
        GetParam() == Route::kTempFolder
            ? std::vector<std::string>{kNoDirectAccess, MoveFailedKeeping(scene->CopyPath(), held)}
            : FailureNotices(GetParam(), held);
    RunUnprivileged([&] { ExpectFailedSave(*scene, kNewLines, kOldBytes, notices); });
}

INSTANTIATE_TEST_SUITE_P(Routes, RouteTest,
                         ::testing::Values(Route::kAtomic, Route::kInPlace, Route::kTempFolder),
                         [](const auto& info) { return RouteName(info.param); });

// Another program changes the folder or the file while the save runs, at the
// moment the writer names.
struct ChangeCase {
    const char* name;
    const char* step;
    std::function<void(const SaveScene&, const std::string& root)> change;
    bool saved;
    // After the prefix of a failed direct write, with {config} for the
    // configuration file's path; empty when the save succeeds.
    std::string notice;
    // Where the old content is afterwards, below the scene's root.
    std::string oldContentAt;
};

void MoveAway(const SaveScene& scene, const std::string& root) {
    ASSERT_EQ(::rename(scene.config().c_str(), (root + "/moved.cfg").c_str()), 0);
}

void LinkToVictim(const SaveScene& scene, const std::string& root) {
    MoveAway(scene, root);
    ASSERT_EQ(::symlink((root + "/victim.cfg").c_str(), scene.config().c_str()), 0);
}

void FolderInstead(const SaveScene& scene, const std::string& root) {
    MoveAway(scene, root);
    ASSERT_EQ(::mkdir(scene.config().c_str(), 0755), 0);
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    if (const auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The files that a save makes for itself are marked so; none may outlive it.
std::vector<std::string> SavesOwnFilesBelow(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".syscfg-") != std::string::npos) found.push_back(entry.path().string());
    }
    return found;
}

class ChangeBetweenStepsTest : public ::testing::TestWithParam<ChangeCase> {
  protected:
    TempFolder folder;
};

TEST_P(ChangeBetweenStepsTest, TheSaveNeverWritesWhereItShouldNot) {
    const ChangeCase& c = GetParam();
    const std::string oldBytes = ConfigBytes(20 * 1024, 1);
    const std::string newBytes = ConfigBytes(30 * 1024, 2);
    const std::string root = folder.path();
    const SaveScene scene(Route::kAtomic, root, oldBytes);
    WriteFile(root + "/victim.cfg", "the victim's own");

    RunUnprivileged([&] {
        NoticeRecorder recorder;
        scene.Enter();
        const StepAction change(c.step, [&] { c.change(scene, root); });
        EXPECT_EQ(WriteConfigFile(DecodedLines(newBytes)), c.saved);
        if (c.saved) {
            EXPECT_TRUE(recorder.notices.empty());
            EXPECT_EQ(ReadFile(scene.config()), newBytes);
        } else {
            EXPECT_EQ(recorder.notices,
                      std::vector<std::string>{kWriteAccess +
                                               Replace(c.notice, "{config}", scene.config())});
        }
    });
    EXPECT_EQ(ReadFile(root + "/victim.cfg"), "the victim's own");
    EXPECT_EQ(ReadFile(root + "/" + c.oldContentAt), oldBytes);
    EXPECT_EQ(SavesOwnFilesBelow(root), std::vector<std::string>{});
    struct stat st {};
    if (::lstat(scene.config().c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        EXPECT_TRUE(ListFolder(scene.config()).empty()) << "the save wrote into the folder";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeBetweenStepsTest,
    ::testing::Values(
        ChangeCase{"FolderReadOnlyAfterTheProbe", step::kProbed,
                   [](const SaveScene& scene, const std::string&) {
                       ASSERT_EQ(::chmod(scene.game().c_str(), 0555), 0);
                   },
                   false, "Cannot write file \"{config}\". Permission denied", "game/system.cfg"},
        ChangeCase{"FolderRemovedAfterTheProbe", step::kProbed,
                   [](const SaveScene& scene, const std::string& root) {
                       ASSERT_EQ(::rename(scene.game().c_str(), (root + "/gone").c_str()), 0);
                   },
                   false, "Cannot open file \"{config}\". No such file or directory",
                   "gone/system.cfg"},
        ChangeCase{"FileBecameAFolderAfterTheProbe", step::kProbed, FolderInstead, false,
                   "Cannot open file \"{config}\". Is a directory", "moved.cfg"},
        ChangeCase{"FileBecameAFolderAfterTheOpen", step::kOpened, FolderInstead, false,
                   "Cannot write file \"{config}\". It was replaced by another file while it "
                   "was being saved",
                   "moved.cfg"},
        ChangeCase{"FileBecameALinkAfterTheOpen", step::kOpened, LinkToVictim, false,
                   "Cannot write file \"{config}\". It was replaced by another file while it "
                   "was being saved",
                   "moved.cfg"},
        // The rename replaces the link itself and never writes through it.
        ChangeCase{"FileBecameALinkOnceTheNewContentWasWritten", step::kStaged, LinkToVictim, true,
                   "", "moved.cfg"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
