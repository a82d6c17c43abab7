// What the next load or save makes of what a dead save left: a file rewritten
// in place half way gets its old content back from the journal beside it,
// and the save's own temporary files go, never anybody else's.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "config/config_file.h"
#include "save_scene.h"
#include "test_support_posix.h"

namespace {

using namespace testing_support;
using testing_support::PrintTo;

constexpr const char* kRestored =
    "The last save of this file was interrupted before it ended.\r\nThe file has been given back "
    "the content it had before that save.";

const std::string kOldBytes = ConfigBytes(30 * 1024, 1);
const std::string kNewBytes = ConfigBytes(20 * 1024, 2);
const std::string kOtherBytes = ConfigBytes(25 * 1024, 3);

std::string JournalOf(const std::string& config) {
    return config.substr(0, config.rfind('/')) + "/.syscfg-journal-" +
           std::to_string(StatOf(config).st_ino);
}

// Writes `bytes` over the start of the file, as far as a save in place got.
void WriteOver(const std::string& path, std::string_view bytes, bool cut) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (cut) {
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    }
    ::close(fd);
}

// How far a save in place got before it died, done to the file at `path`
// that is to hold `newBytes`.
using Progress = std::function<void(const std::string& path, const std::string& newBytes)>;

Progress Nothing() {
    return [](const std::string&, const std::string&) {};
}

Progress NewHead(std::size_t size) {
    return [size](const std::string& path, const std::string& newBytes) {
        WriteOver(path, std::string_view(newBytes).substr(0, size), false);
    };
}

Progress AllNew(bool cut) {
    return [cut](const std::string& path, const std::string& newBytes) {
        WriteOver(path, newBytes, cut);
    };
}

// What the file holds once the next load or save has looked at it.
enum class After { kOld, kNew };

struct DeathCase {
    const char* name;
    std::string oldBytes;
    std::string newBytes;
    Progress progress;
    bool restored;
    After after;
};

void PrintTo(const DeathCase& c, std::ostream* out) {
    *out << c.name;
}

class InterruptedSaveTest : public ::testing::TestWithParam<DeathCase> {
  protected:
    // A save in place of the new content, killed once its journal is kept:
    // the moment after which it starts to write over the file.
    void SetUp() override {
        const DeathCase& c = GetParam();
        scene.emplace(Route::kInPlace, folder.path(), c.oldBytes);
        SaveProcess save(*scene, DecodedLines(c.newBytes));
        save.Start("staged");
        const int status = save.Finish();
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not stopped at its step";
        ASSERT_NE(ListFolder(scene->game()), scene->ExpectedGameListing())
            << "the save kept no journal";
        c.progress(scene->config(), c.newBytes);
    }

    std::string ContentAfter() const {
        const DeathCase& c = GetParam();
        switch (c.after) {
            case After::kOld:
                return c.oldBytes;
            case After::kNew:
                return c.newBytes;
        }
        return {};
    }

    TempFolder folder;
    std::optional<SaveScene> scene;
};

TEST_P(InterruptedSaveTest, TheNextLoadPutsTheOldContentBackWhereTheFileIsTorn) {
    const DeathCase& c = GetParam();
    const std::string after = ContentAfter();
    RunUnprivileged([&] {
        NoticeRecorder recorder;
        scene->Enter();
        ConfigLines lines;
        ASSERT_TRUE(ReadConfigFile(lines));
        EXPECT_EQ(lines, DecodedLines(after));
        EXPECT_EQ(recorder.notices,
                  c.restored ? std::vector<std::string>{kRestored} : std::vector<std::string>{});
    });
    EXPECT_EQ(ReadFile(scene->config()), after);
    EXPECT_EQ(ReadFile(scene->game() + "/links/system.cfg"), after);
    EXPECT_EQ(ListFolder(scene->game()), scene->ExpectedGameListing());
}

TEST_P(InterruptedSaveTest, TheNextSaveFindsTheFileWholeAndLeavesNoJournal) {
    const std::string later = ConfigBytes(10 * 1024, 4);
    RunUnprivileged([&] {
        NoticeRecorder recorder;
        scene->Enter();
        EXPECT_TRUE(WriteConfigFile(DecodedLines(later)));
        EXPECT_TRUE(recorder.notices.empty());
    });
    EXPECT_EQ(ReadFile(scene->config()), later);
    EXPECT_EQ(ReadFile(scene->game() + "/links/system.cfg"), later);
    EXPECT_EQ(ListFolder(scene->game()), scene->ExpectedGameListing());
}

const std::string kLonger = ConfigBytes(40 * 1024, 2);

INSTANTIATE_TEST_SUITE_P(
    Cases, InterruptedSaveTest,
    ::testing::Values(
        DeathCase{"BeforeWriting", kOldBytes, kNewBytes, Nothing(), false, After::kOld},
        DeathCase{"HalfWay", kOldBytes, kNewBytes, NewHead(8 * 1024), true, After::kOld},
        // The new content is shorter: the old tail is still there.
        DeathCase{"BeforeCuttingTheOldTail", kOldBytes, kNewBytes, AllNew(false), true,
                  After::kOld},
        // The new content is longer: the file has grown past the old end.
        DeathCase{"PastTheOldEnd", kOldBytes, kLonger, NewHead(35 * 1024), true, After::kOld},
        DeathCase{"AfterTheNewContent", kOldBytes, kNewBytes, AllNew(true), false, After::kNew},
        DeathCase{"AfterALongerNewContent", kOldBytes, kLonger, AllNew(true), false, After::kNew},
        // A power cut after the file grew and before its new bytes reached the
        // disk: the old bytes, then zeros up to the new length.
        DeathCase{"GrownButNotWrittenWhenThePowerFailed", kOldBytes, kLonger,
                  [](const std::string& path, const std::string& newBytes) {
                      SetFileSize(path, newBytes.size());
                  },
                  true, After::kOld},
        // While the journal exists, nothing but the new content counts as a
        // save that ended: whatever else is there is torn, not another
        // program's write to be taken silently.
        DeathCase{
            "NeitherOldNorNew", kOldBytes, kNewBytes,
            [](const std::string& path, const std::string&) { WriteOver(path, kOtherBytes, true); },
            true, After::kOld}),
    [](const auto& info) { return std::string(info.param.name); });

// A save in place of `newBytes` killed once its journal was kept, and the
// file then written half way, as far as the save got.
void TearBySave(const SaveScene& scene, const std::string& newBytes) {
    SaveProcess save(scene, DecodedLines(newBytes));
    save.Start("staged");
    ASSERT_TRUE(WIFSIGNALED(save.Finish()));
    WriteOver(scene.config(), std::string_view(newBytes).substr(0, 8 * 1024), false);
}

TEST(InterruptedSaveTest, ATornFileThatMayNotBeWrittenIsNotLoaded) {
    TempFolder folder;
    const SaveScene scene(Route::kInPlace, folder.path(), kOldBytes);
    ASSERT_NO_FATAL_FAILURE(TearBySave(scene, kNewBytes));
    const std::string torn = ReadFile(scene.config());
    ASSERT_EQ(::chmod(scene.config().c_str(), 0444), 0);
    RunUnprivileged([&] {
        NoticeRecorder recorder;
        scene.Enter();
        ConfigLines lines;
        try {
            ReadConfigFile(lines);
            ADD_FAILURE() << "a torn file was loaded";
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Cannot restore file \"" + scene.config() +
                          "\". A save that was interrupted left it half written, and its earlier "
                          "content cannot be put back without the right to write it");
        }
        EXPECT_TRUE(lines.empty());
    });
    EXPECT_EQ(ReadFile(scene.config()), torn);
    // The journal stays for a load that may write the file.
    EXPECT_NE(ListFolder(scene.game()), scene.ExpectedGameListing());
}

// The journal belongs to the file, not to the name it was saved through.
// (A name of the file in another folder does not see it.)
TEST(InterruptedSaveTest, AnotherNameOfTheFileInItsFolderFindsTheJournal) {
    TempFolder folder;
    const SaveScene scene(Route::kInPlace, folder.path(), kOldBytes);
    TearBySave(scene, kNewBytes);
    const std::string other = scene.game() + "/other.cfg";
    ASSERT_EQ(::link(scene.config().c_str(), other.c_str()), 0);
    RunUnprivileged([&] {
        NoticeRecorder recorder;
        scene.Enter();
        ConfigPath = U16(other);
        ConfigLines lines;
        ASSERT_TRUE(ReadConfigFile(lines));
        EXPECT_EQ(lines, DecodedLines(kOldBytes));
        EXPECT_EQ(recorder.notices, std::vector<std::string>{kRestored});
    });
    EXPECT_EQ(ReadFile(scene.config()), kOldBytes);
    EXPECT_EQ(ListFolder(scene.game()),
              (std::vector<std::string>{"links", "other.cfg", "system.cfg"}));
}

// A file that belongs to one user and that another, of its group, saved: the
// journal that the other left is the owner's to read, as the file is.
class JournalAccessTest : public ::testing::Test {
  protected:
    static constexpr uid_t kOwner = kUnprivilegedId;
    static constexpr uid_t kGroupMember = kUnprivilegedId - 1;

    void SetUp() override {
        if (!RunningAsRoot()) GTEST_SKIP() << "two users of one group need root; CI runs as root";
        game = folder / "game";
        config = game + "/system.cfg";
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(game.c_str(), 0775), 0);
        ASSERT_EQ(::chown(game.c_str(), kOwner, kOwner), 0);
        ASSERT_EQ(::chmod(game.c_str(), 0775), 0);
        WriteFile(config, kOldBytes, 0660);
        ASSERT_EQ(::chown(config.c_str(), kOwner, kOwner), 0);
        // The member cannot give a new file the owner, so the file is
        // rewritten in place; the save dies once its journal is kept.
        RunAsUser(kGroupMember, {kOwner}, [&] {
            NoticeRecorder recorder;
            ConfigPath = U16(config);
            const StepAction die("staged", [] { ::_exit(0); });
            WriteConfigFile(DecodedLines(kNewBytes));
        });
        WriteOver(config, std::string_view(kNewBytes).substr(0, 8 * 1024), false);
        torn = ReadFile(config);
    }

    // What the owner's load makes of it: the notices, or the error's text.
    std::vector<std::string> OwnersLoad() {
        std::vector<std::string> said;
        RunAsUser(kOwner, {}, [&] {
            NoticeRecorder recorder;
            ConfigPath = U16(config);
            ConfigLines lines;
            try {
                EXPECT_TRUE(ReadConfigFile(lines));
                EXPECT_EQ(lines, DecodedLines(kOldBytes));
                said = recorder.notices;
            } catch (const FileError& error) {
                said = {error.what()};
                EXPECT_TRUE(lines.empty());
            }
            // Back to the parent through the file system.
            std::string all;
            for (const auto& line : said) all += line + "\n";
            WriteFile(game + "/said", all);
        });
        return {ReadFile(game + "/said")};
    }

    TempFolder folder;
    std::string game;
    std::string config;
    std::string torn;
};

TEST_F(JournalAccessTest, TheOwnerReadsTheJournalThatAGroupMemberLeft) {
    EXPECT_EQ(OwnersLoad(), std::vector<std::string>{std::string(kRestored) + "\n"});
    EXPECT_EQ(ReadFile(config), kOldBytes);
}

TEST_F(JournalAccessTest, AJournalThatCannotBeReadIsAnErrorNotNoJournal) {
    const std::string journal = JournalOf(config);
    ASSERT_EQ(::chown(journal.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(journal.c_str(), 0600), 0);
    EXPECT_EQ(OwnersLoad(),
              std::vector<std::string>{"Cannot restore file \"" + config +
                                       "\". A save of it that was interrupted kept its earlier "
                                       "content in \"" +
                                       journal + "\", which cannot be read: Permission denied\n"});
    EXPECT_EQ(ReadFile(config), torn);
}

// Dead saves leave temporary files of a shape only this program makes; the
// next load or save removes those and nothing else.
TEST(LeftoversTest, OnlyTheSavesOwnStaleFilesAreRemoved) {
    const std::vector<std::string> ours = {".system.cfg.syscfg-tmp-AbC123", ".syscfg-probe-Xy9Z00"};
    const std::vector<std::string> theirs = {
        ".system.cfg.syscfg-tmp-AbC12",   ".system.cfg.syscfg-tmp-AbC1234",
        ".other.cfg.syscfg-tmp-AbC123",   "system.cfg.syscfg-tmp-AbC123",
        ".system.cfg.syscfg-tmp-Ab-123",  "testdummyfile",
        ".system.cfg.syscfg-journal.old", "system.cfg.bak",
    };
    for (const bool byLoad : {true, false}) {
        SCOPED_TRACE(byLoad ? "load" : "save");
        TempFolder folder;
        const SaveScene scene(Route::kAtomic, folder.path(), kOldBytes);
        for (const auto& name : ours) WriteFile(scene.game() + "/" + name, "left by a dead save");
        for (const auto& name : theirs) WriteFile(scene.game() + "/" + name, "the user's own");
        ASSERT_EQ(::mkdir((scene.game() + "/.syscfg-probe-ABCDEF").c_str(), 0755), 0);
        RunUnprivileged([&] {
            NoticeRecorder recorder;
            scene.Enter();
            ConfigLines lines;
            EXPECT_TRUE(byLoad ? ReadConfigFile(lines) : WriteConfigFile(DecodedLines(kNewBytes)));
            EXPECT_TRUE(recorder.notices.empty());
        });
        std::vector<std::string> expected = theirs;
        expected.push_back(".syscfg-probe-ABCDEF");
        expected.push_back("system.cfg");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ListFolder(scene.game()), expected);
        for (const auto& name : theirs) {
            EXPECT_EQ(ReadFile(scene.game() + "/" + name), "the user's own") << name;
        }
    }
}

}  // namespace
