// What the next load or save makes of what a dead save left: a file rewritten
// in place half way gets its old content back from the journal beside it,
// and the save's own temporary files go, never anybody else's.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>

#include "config/config_file.h"
#include "config/platform.h"
#include "save_scene.h"
#include "test_support_posix.h"

namespace {

namespace step = platform::step;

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
enum class After { kOld, kNew, kOther };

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
        save.Start(step::kStaged);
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
            case After::kOther:
                return kOtherBytes;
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
        // Content that is neither the old nor the new one at some place is no
        // work of the save: another program (the game) wrote the file after
        // it, and that stays.
        DeathCase{
            "AnotherProgramWroteItSince", kOldBytes, kNewBytes,
            [](const std::string& path, const std::string&) { WriteOver(path, kOtherBytes, true); },
            false, After::kOther},
        DeathCase{"AnotherProgramWroteItAfterTheNewContent", kOldBytes, kNewBytes,
                  [](const std::string& path, const std::string& newBytes) {
                      WriteOver(path, newBytes, true);
                      WriteOver(path, kOtherBytes, true);
                  },
                  false, After::kOther},
        // The save's own bytes and the old ones mixed, block by block, as a
        // power cut that lost some of the save's writes leaves them.
        DeathCase{"OldAndNewBlocksMixed", kOldBytes, kNewBytes,
                  [](const std::string& path, const std::string& newBytes) {
                      std::string mixed = ReadFile(path);
                      for (std::size_t at = 4096; at < newBytes.size(); at += 8192) {
                          const std::size_t n = std::min<std::size_t>(4096, newBytes.size() - at);
                          mixed.replace(at, n, newBytes, at, n);
                      }
                      WriteOver(path, mixed, true);
                  },
                  true, After::kOld}),
    [](const auto& info) { return std::string(info.param.name); });

// A save in place of `newBytes` killed once its journal was kept, and the
// file then written half way, as far as the save got.
void TearBySave(const SaveScene& scene, const std::string& newBytes) {
    SaveProcess save(scene, DecodedLines(newBytes));
    save.Start(step::kStaged);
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
            const StepAction die(step::kStaged, [] { ::_exit(0); });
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

// A save in place killed after the file was written whole and flushed, but
// before its journal went; then the game writes its settings. The journal may
// undo only its own save: the game's write stays, and nothing is said.
TEST(InterruptedSaveTest, ALaterWriteByAnotherProgramIsNeverUndone) {
    TempFolder folder;
    const SaveScene scene(Route::kInPlace, folder.path(), kOldBytes);
    {
        SaveProcess save(scene, DecodedLines(kNewBytes));
        save.Start(step::kReplaced);
        ASSERT_TRUE(WIFSIGNALED(save.Finish()));
    }
    ASSERT_EQ(ReadFile(scene.config()), kNewBytes);
    ASSERT_NE(ListFolder(scene.game()), scene.ExpectedGameListing()) << "no journal was left";
    WriteOver(scene.config(), kOtherBytes, true);
    RunUnprivileged([&] {
        NoticeRecorder recorder;
        scene.Enter();
        ConfigLines lines;
        ASSERT_TRUE(ReadConfigFile(lines));
        EXPECT_EQ(lines, DecodedLines(kOtherBytes));
        EXPECT_TRUE(recorder.notices.empty());
    });
    EXPECT_EQ(ReadFile(scene.config()), kOtherBytes);
    EXPECT_EQ(ListFolder(scene.game()), scene.ExpectedGameListing());
}

// --- Files that another user put where a journal would be --------------------

// A journal as anybody can make it: its form, the file's number, the sizes
// and the checksum are all public. Each part apart, so that a case can spoil
// one of them.
struct JournalParts {
    JournalParts(ino_t fileInode, const std::string& oldContent, const std::string& newContent)
        : inode(std::to_string(fileInode)),
          oldSize(std::to_string(oldContent.size())),
          newSize(std::to_string(newContent.size())),
          body(oldContent + newContent) {
        std::uint64_t hash = 14695981039346656037ull;
        for (const char c : body) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
        checksum = std::to_string(hash);
    }

    std::string Text() const {
        return magic + " " + version + "\n" + inode + " " + born + " " + oldSize + " " + newSize +
               " " + mode + " " + checksum + "\n" + body;
    }

    std::string magic = "syscfg-editor journal";
    std::string version = "3";
    std::string inode;
    std::string born = "-";  // the file's birth time, where the file system keeps one
    std::string oldSize;
    std::string newSize;
    std::string mode = "-";  // the read-only mode to put back, where the save lifted it
    std::string checksum;
    std::string body;
};

// Content of the other user's choosing, and a journal that would put it into
// the file: the file as it is now reads as a save torn half way.
const std::string kPlantedBytes = [] {
    std::string planted = ConfigBytes(40 * 1024, 5);
    planted[kOldBytes.size() - 1] = kOldBytes.back();
    return planted;
}();

JournalParts PlantedParts(const std::string& config) {
    std::string newer = kOldBytes;
    newer.back() = static_cast<char>(newer.back() ^ 1);
    return JournalParts(StatOf(config).st_ino, kPlantedBytes, newer);
}

std::string PlantedJournal(const std::string& config) {
    return PlantedParts(config).Text();
}

// Loads the file twice and saves it, in the calling process: the file as it
// was, a word about the file under the journal's name that was left alone
// the first time only, and a save that works.
void LoadTwiceAndSave(const std::string& config, const std::string& journal) {
    NoticeRecorder recorder;
    ConfigPath = U16(config);
    for (int load = 0; load < 2; ++load) {
        ConfigLines lines;
        ASSERT_TRUE(ReadConfigFile(lines));
        EXPECT_EQ(lines, DecodedLines(kOldBytes));
    }
    EXPECT_EQ(recorder.notices,
              std::vector<std::string>{
                  "\"" + journal +
                  "\" beside the file has the name of a record that this program keeps while it "
                  "saves, but it did not make it: another user did, or it is not a plain file. It "
                  "was left alone, and the file loads as it is."});
    EXPECT_TRUE(WriteConfigFile(DecodedLines(kNewBytes)));
}

// The file saved, and what was planted under the journal's name still there
// as it was.
void ExpectSavedBesidePlanted(const std::string& config, const std::string& journal,
                              const struct stat& planted) {
    EXPECT_EQ(ReadFile(config), kNewBytes);
    struct stat after {};
    ASSERT_EQ(::lstat(journal.c_str(), &after), 0) << "the planted file was removed";
    EXPECT_EQ(after.st_ino, planted.st_ino);
    EXPECT_EQ(after.st_size, planted.st_size);
}

// A folder that the file's owner and another user may both add files to.
enum class Shared { kSticky, kGroupWritable };

struct PlantCase {
    const char* name;
    // Puts something under `journal`, as the user who plants it.
    std::function<void(const std::string& journal, const std::string& config)> plant;
};

class PlantedJournalTest : public ::testing::TestWithParam<std::tuple<Shared, PlantCase>> {
  protected:
    static constexpr uid_t kOwner = kUnprivilegedId;
    static constexpr uid_t kOther = kUnprivilegedId - 1;

    void SetUp() override {
        if (!RunningAsRoot()) GTEST_SKIP() << "two users need root; CI runs as root";
        shared = folder / "shared";
        config = shared + "/system.cfg";
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
        if (std::get<Shared>(GetParam()) == Shared::kSticky) {
            ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        } else {
            ASSERT_EQ(::chown(shared.c_str(), kOwner, kOwner), 0);
            ASSERT_EQ(::chmod(shared.c_str(), 0775), 0);
        }
        WriteFile(config, kOldBytes, 0644);
        journal = shared + "/.syscfg-journal-" + std::to_string(StatOf(config).st_ino);
        RunAsUser(kOther, {kOwner},
                  [&] { std::get<PlantCase>(GetParam()).plant(journal, config); });
        ASSERT_EQ(::lstat(journal.c_str(), &plantedStat), 0) << "nothing was planted";
    }

    // Loads twice and saves as `uid`.
    void LoadAndSaveAs(uid_t uid) {
        const auto body = [&] { LoadTwiceAndSave(config, journal); };
        if (uid == 0) {
            RunInChild([] {}, body);
        } else {
            RunAsUser(uid, {}, body);
        }
        ExpectSavedBesidePlanted(config, journal, plantedStat);
    }

    TempFolder folder;
    std::string shared;
    std::string config;
    std::string journal;
    struct stat plantedStat {};
};

TEST_P(PlantedJournalTest, NeitherChangesNorBlocksTheOwnersLoadAndSave) {
    LoadAndSaveAs(kOwner);
}

TEST_P(PlantedJournalTest, NeitherChangesNorBlocksRootsLoadAndSave) {
    LoadAndSaveAs(0);
}

void PlantFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedJournalTest,
                         ::testing::Combine(
                             ::testing::Values(Shared::kSticky, Shared::kGroupWritable),
                             ::testing::Values(
                                 PlantCase{
                                     "AForgedJournal",
                                     [](const std::string& journal, const std::string& config) {
                                         PlantFile(journal, PlantedJournal(config));
                                     }},
                                 PlantCase{"Garbage",
                                           [](const std::string& journal, const std::string&) {
                                               PlantFile(journal, "no journal at all\n");
                                           }},
                                 PlantCase{"APipe",
                                           [](const std::string& journal, const std::string&) {
                                               ASSERT_EQ(::mkfifo(journal.c_str(), 0644), 0);
                                           }},
                                 PlantCase{
                                     "ALinkToAForgedJournal",
                                     [](const std::string& journal, const std::string& config) {
                                         PlantFile(journal + ".real", PlantedJournal(config));
                                         ASSERT_EQ(::symlink((journal + ".real").c_str(),
                                                             journal.c_str()),
                                                   0);
                                     }},
                                 PlantCase{"AFolder",
                                           [](const std::string& journal, const std::string&) {
                                               ASSERT_EQ(::mkdir(journal.c_str(), 0755), 0);
                                           }},
                                 // Never read: a load that read it would take minutes and more
                                 // memory than the machine has.
                                 PlantCase{
                                     "AHugeSparseFile",
                                     [](const std::string& journal, const std::string&) {
                                         PlantFile(journal, "");
                                         ASSERT_EQ(::truncate(journal.c_str(), off_t{1} << 40), 0)
                                             << std::strerror(errno);
                                     }})),
                         [](const auto& info) {
                             return std::string(std::get<Shared>(info.param) == Shared::kSticky
                                                    ? "Sticky"
                                                    : "GroupWritable") +
                                    std::get<PlantCase>(info.param).name;
                         });

// The same forged journal, left by whoever may write the file itself, would
// be taken for a save of it: the owner's is put back. (What keeps another
// user's out is who made it, not its content.)
TEST(JournalTrustTest, AJournalOfTheFilesOwnerIsApplied) {
    TempFolder folder;
    const std::string config = folder / "system.cfg";
    WriteFile(config, kOldBytes, 0644);
    RunUnprivileged([&] {
        PlantFile(folder / (".syscfg-journal-" + std::to_string(StatOf(config).st_ino)),
                  PlantedJournal(config));
        NoticeRecorder recorder;
        ConfigPath = U16(config);
        ConfigLines lines;
        ASSERT_TRUE(ReadConfigFile(lines));
        EXPECT_EQ(recorder.notices, std::vector<std::string>{kRestored});
    });
    EXPECT_EQ(ReadFile(config), kPlantedBytes);
}

// A user whom the file's access control list lets write it saves it in place
// (it cannot give a new file the owner); that save's journal is the owner's
// to apply.
TEST(JournalTrustTest, AJournalOfAUserTheAccessListLetsWriteIsApplied) {
    if (!RunningAsRoot()) GTEST_SKIP() << "two users need root; CI runs as root";
    constexpr uid_t kOwner = kUnprivilegedId;
    constexpr uid_t kWriter = kUnprivilegedId - 2;
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 01777), 0);
    const std::string config = folder / "system.cfg";
    // Readable by all, so that the owner may read the journal of the other.
    WriteFile(config, kOldBytes, 0644);
    std::string acl;
    const auto add32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) acl += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        acl += static_cast<char>(tag & 0xFF);
        acl += static_cast<char>(tag >> 8);
        acl += static_cast<char>(perm & 0xFF);
        acl += static_cast<char>(perm >> 8);
        add32(id);
    };
    add32(2);
    entry(0x01, 6, 0xFFFFFFFF);
    entry(0x02, 6, kWriter);
    entry(0x04, 4, 0xFFFFFFFF);
    entry(0x10, 6, 0xFFFFFFFF);
    entry(0x20, 4, 0xFFFFFFFF);
    if (::setxattr(config.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the file system of " << folder.path()
                     << " keeps no access control lists: " << std::strerror(errno);
    RunAsUser(kWriter, {}, [&] {
        NoticeRecorder recorder;
        ConfigPath = U16(config);
        const StepAction die(step::kStaged, [] { ::_exit(0); });
        WriteConfigFile(DecodedLines(kNewBytes));
    });
    ASSERT_EQ(ListFolder(folder.path()).size(), 2u) << "the save left no journal";
    WriteOver(config, std::string_view(kNewBytes).substr(0, 8 * 1024), false);
    RunAsUser(kOwner, {}, [&] {
        NoticeRecorder recorder;
        ConfigPath = U16(config);
        ConfigLines lines;
        ASSERT_TRUE(ReadConfigFile(lines));
        EXPECT_EQ(lines, DecodedLines(kOldBytes));
        EXPECT_EQ(recorder.notices, std::vector<std::string>{kRestored});
    });
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
}

// --- Journals of the file's own writers that are not to be applied ----------

// A journal of the file's owner that is damaged: taking it for no journal
// would load a file that a save may have torn as if it were whole, so the
// load and the save stop and name it, and it stays for the user to look at.
struct DamageCase {
    const char* name;
    // The journal's text, from the parts of one that would be applied.
    std::function<std::string(JournalParts parts)> spoil;
    // Where set, the journal is then made this long (sparse).
    off_t growTo = 0;
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

class DamagedJournalTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedJournalTest, StopsTheLoadAndTheSaveAndNamesTheJournal) {
    const DamageCase& c = GetParam();
    TempFolder folder;
    const std::string config = folder / "system.cfg";
    WriteFile(config, kOldBytes, 0644);
    const std::string journal = JournalOf(config);
    const std::string error = "Cannot restore file \"" + config +
                              "\". A save of it that was interrupted kept its earlier content in "
                              "\"" +
                              journal +
                              "\", which is damaged. Remove that file to load this one as it is";
    RunUnprivileged([&] {
        PlantFile(journal, c.spoil(PlantedParts(config)));
        if (c.growTo != 0) {
            ASSERT_EQ(::truncate(journal.c_str(), c.growTo), 0) << std::strerror(errno);
        }
        NoticeRecorder recorder;
        ConfigPath = U16(config);
        ConfigLines lines;
        try {
            ReadConfigFile(lines);
            ADD_FAILURE() << "the file was loaded beside a damaged journal";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()), error);
        }
        EXPECT_TRUE(lines.empty());
        EXPECT_FALSE(WriteConfigFile(DecodedLines(kNewBytes)));
        EXPECT_EQ(recorder.notices, std::vector<std::string>{kWriteAccess + error});
    });
    EXPECT_EQ(ReadFile(config), kOldBytes);
    EXPECT_EQ(ListFolder(folder.path()),
              (std::vector<std::string>{journal.substr(journal.rfind('/') + 1), "system.cfg"}));
}

// Parts that the journal's check must find wrong, each alone.
JournalParts With(JournalParts parts, std::string JournalParts::*part, std::string value) {
    parts.*part = std::move(value);
    return parts;
}

std::string Plus(const std::string& number, std::uint64_t more) {
    return std::to_string(std::stoull(number) + more);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedJournalTest,
    ::testing::Values(
        DamageCase{"Empty", [](JournalParts) { return std::string(); }},
        DamageCase{"AnotherMagic",
                   [](JournalParts p) {
                       return With(p, &JournalParts::magic, "syscfg-editor journey").Text();
                   }},
        DamageCase{"AnUnknownVersion",
                   [](JournalParts p) { return With(p, &JournalParts::version, "4").Text(); }},
        DamageCase{"AHeaderCutShort",
                   [](JournalParts p) {
                       const std::string text = p.Text();
                       return text.substr(0, text.find(' ', text.find('\n')));
                   }},
        DamageCase{
            "AnInodeThatIsNoNumber",
            [](JournalParts p) { return With(p, &JournalParts::inode, p.inode + "x").Text(); }},
        DamageCase{
            "AnotherFilesInode",
            [](JournalParts p) { return With(p, &JournalParts::inode, Plus(p.inode, 1)).Text(); }},
        DamageCase{
            "ASizeThatIsNoNumber",
            [](JournalParts p) { return With(p, &JournalParts::newSize, "-" + p.newSize).Text(); }},
        DamageCase{"AModeThatIsNoMode",
                   [](JournalParts p) { return With(p, &JournalParts::mode, "4096").Text(); }},
        DamageCase{"AChecksumThatIsNoNumber",
                   [](JournalParts p) { return With(p, &JournalParts::checksum, "ff").Text(); }},
        // The sizes against what follows the header. The checksum covers the
        // two contents as one run of bytes, so it does not see them.
        DamageCase{"ANewSizeThatDoesNotAddUp",
                   [](JournalParts p) {
                       return With(p, &JournalParts::newSize, Plus(p.newSize, 1)).Text();
                   }},
        // Sizes whose sum wraps round to the length of the contents.
        DamageCase{"AnOldSizePastItsEnd",
                   [](JournalParts p) {
                       p.oldSize = std::to_string(p.body.size() + 1);
                       p.newSize = std::to_string(std::numeric_limits<std::uint64_t>::max());
                       return p.Text();
                   }},
        // Damage that the checksum sees as well.
        DamageCase{"ContentCutShort",
                   [](JournalParts p) {
                       p.body.pop_back();
                       return p.Text();
                   }},
        DamageCase{"ContentPastItsSizes",
                   [](JournalParts p) {
                       p.body += 'x';
                       return p.Text();
                   }},
        DamageCase{"AnotherChecksum",
                   [](JournalParts p) {
                       return With(p, &JournalParts::checksum, Plus(p.checksum, 1)).Text();
                   }},
        DamageCase{"AByteOfTheContentChanged",
                   [](JournalParts p) {
                       p.body[p.body.size() / 2] ^= 0x20;
                       return p.Text();
                   }},
        // Never read into memory: larger than a journal of two contents of
        // the largest size a file may have.
        DamageCase{"LargerThanAnyJournal", [](JournalParts p) { return p.Text(); },
                   off_t{1} << 40}),
    [](const auto& info) { return std::string(info.param.name); });

// The file's birth time as a journal writes it, or nothing where the file
// system keeps none.
std::optional<std::string> BirthTimeOf(const std::string& path) {
    struct statx stx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &stx) != 0 ||
        (stx.stx_mask & STATX_BTIME) == 0)
        return std::nullopt;
    return std::to_string(stx.stx_btime.tv_sec) + "." + std::to_string(stx.stx_btime.tv_nsec);
}

// A journal names the file by its inode number, which a file made after the
// file of the journal was removed may be given: its birth time tells them
// apart. One of an earlier file is not applied, and goes.
TEST(JournalOfAnEarlierFileTest, IsRemovedAndTheFileLoadsAsItIs) {
    const struct {
        const char* name;
        bool earlier;
    } cases[] = {{"the file's own", false}, {"an earlier file's", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string config = folder / "system.cfg";
        WriteFile(config, kOldBytes, 0644);
        const std::optional<std::string> born = BirthTimeOf(config);
        if (!born)
            GTEST_SKIP() << "the file system of " << folder.path() << " keeps no birth times";
        // A second earlier.
        const std::size_t point = born->find('.');
        JournalParts parts = PlantedParts(config);
        parts.born =
            c.earlier ? std::to_string(std::stoll(born->substr(0, point)) - 1) + born->substr(point)
                      : *born;
        RunUnprivileged([&] {
            PlantFile(JournalOf(config), parts.Text());
            NoticeRecorder recorder;
            ConfigPath = U16(config);
            ConfigLines lines;
            ASSERT_TRUE(ReadConfigFile(lines));
            EXPECT_EQ(recorder.notices,
                      c.earlier ? std::vector<std::string>{} : std::vector<std::string>{kRestored});
        });
        EXPECT_EQ(ReadFile(config), c.earlier ? kOldBytes : kPlantedBytes);
        EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
    }
}

// What the file's owner left under the journal's name but is no plain file
// of one name is no journal of a save: it is never applied, never blocks the
// file, and stays.
struct NotAJournalCase {
    const char* name;
    std::function<void(const std::string& journal, const std::string& config)> make;
};

void PrintTo(const NotAJournalCase& c, std::ostream* out) {
    *out << c.name;
}

class NotAJournalTest : public ::testing::TestWithParam<NotAJournalCase> {};

TEST_P(NotAJournalTest, IsLeftAloneAndTheFileLoadsAndSaves) {
    TempFolder folder;
    const std::string config = folder / "system.cfg";
    WriteFile(config, kOldBytes, 0644);
    const std::string journal = JournalOf(config);
    RunUnprivileged([&] { GetParam().make(journal, config); });
    struct stat made {};
    ASSERT_EQ(::lstat(journal.c_str(), &made), 0) << "nothing was made";
    RunUnprivileged([&] { LoadTwiceAndSave(config, journal); });
    ExpectSavedBesidePlanted(config, journal, made);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotAJournalTest,
    ::testing::Values(
        NotAJournalCase{"APipe",
                        [](const std::string& journal, const std::string&) {
                            ASSERT_EQ(::mkfifo(journal.c_str(), 0644), 0);
                        }},
        NotAJournalCase{"ALinkToAJournal",
                        [](const std::string& journal, const std::string& config) {
                            PlantFile(journal + ".real", PlantedJournal(config));
                            ASSERT_EQ(::symlink((journal + ".real").c_str(), journal.c_str()), 0);
                        }},
        NotAJournalCase{"AFolder",
                        [](const std::string& journal, const std::string&) {
                            ASSERT_EQ(::mkdir(journal.c_str(), 0755), 0);
                        }},
        // A second name of a file that has another name elsewhere.
        NotAJournalCase{"ASecondNameOfAJournal",
                        [](const std::string& journal, const std::string& config) {
                            PlantFile(journal + ".real", PlantedJournal(config));
                            ASSERT_EQ(::link((journal + ".real").c_str(), journal.c_str()), 0);
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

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
