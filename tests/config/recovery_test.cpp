// What the next load or save makes of what a dead save left: a file rewritten
// in place half way gets its old content back from the journal that the save
// kept in its user's own folder, and the save's own temporary files go, never
// anybody else's. Nothing beside the file is ever read as a journal.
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

// Where a save of the user whose state folder is `stateHome` keeps the
// journal of the file at `config`.
std::string JournalOf(const std::string& config, const std::string& stateHome) {
    const struct stat st = StatOf(config);
    return stateHome + "/syscfg-editor/journal-" + std::to_string(st.st_dev) + "-" +
           std::to_string(st.st_ino);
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

// What the file holds once the next load or save has looked at it: kAsLeft,
// what it held after the save died and the file was written as the case says.
enum class After { kOld, kNew, kOther, kAsLeft };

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
        ASSERT_TRUE(Exists(JournalOf(scene->config(), scene->temp())))
            << "the save kept no journal";
        ASSERT_EQ(ListFolder(scene->game()), scene->ExpectedGameListing());
        c.progress(scene->config(), c.newBytes);
        left = ReadFile(scene->config());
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
            case After::kAsLeft:
                return left;
        }
        return {};
    }

    TempFolder folder;
    std::optional<SaveScene> scene;
    std::string left;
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
    EXPECT_EQ(SaveLeftoversIn(scene->temp() + "/syscfg-editor"), std::vector<std::string>{});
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
    EXPECT_EQ(SaveLeftoversIn(scene->temp() + "/syscfg-editor"), std::vector<std::string>{});
}

const std::string kLonger = ConfigBytes(40 * 1024, 2);

// `bytes` with the byte at `at` changed, as the game changes one setting.
std::string Changed(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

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
        // A shrinking save whose cut reached the disk as zeros past the new
        // end while the old size stayed.
        DeathCase{"TheCutClearedTheTailButNotTheSize", kOldBytes, kNewBytes,
                  [](const std::string& path, const std::string& newBytes) {
                      WriteOver(path,
                                newBytes + std::string(kOldBytes.size() - newBytes.size(), '\0'),
                                true);
                  },
                  true, After::kOld},
        // Shorter than both contents, or longer than the old one with bytes
        // past its end that are neither zeros nor the new content's: no tear
        // of this save makes either.
        DeathCase{"ShorterThanBoth", kOldBytes, kNewBytes,
                  [](const std::string& path, const std::string&) {
                      WriteOver(path, kOtherBytes.substr(0, 10 * 1024), true);
                  },
                  false, After::kAsLeft},
        DeathCase{"PastTheOldEndNeitherZerosNorNew", kOldBytes, kLonger,
                  [](const std::string& path, const std::string& newBytes) {
                      WriteOver(path,
                                kOldBytes + Changed(newBytes, kOldBytes.size() + 10)
                                                .substr(kOldBytes.size(), 4 * 1024),
                                true);
                  },
                  false, After::kAsLeft},
        // The game changed one setting in the whole new file, or in the old
        // one, where it is: a later write in either.
        DeathCase{"OneSettingChangedInTheNewContent", kOldBytes, kNewBytes,
                  [](const std::string& path, const std::string& newBytes) {
                      WriteOver(path, Changed(newBytes, 5000), true);
                  },
                  false, After::kAsLeft},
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
    EXPECT_TRUE(Exists(JournalOf(scene.config(), scene.temp())));
}

// The journal belongs to the file, not to the name it was saved through: a
// load or a save through a name of the file in another folder settles it
// first, so that a complete later save through that name is never undone.
TEST(InterruptedSaveTest, AnotherNameOfTheFileInAnotherFolderSettlesTheJournal) {
    const std::string later = ConfigBytes(12 * 1024, 4);
    for (const bool torn : {false, true}) {
        SCOPED_TRACE(torn ? "torn" : "killed before writing");
        TempFolder folder;
        const SaveScene scene(Route::kInPlace, folder.path(), kOldBytes);
        {
            SaveProcess save(scene, DecodedLines(kNewBytes));
            save.Start(step::kStaged);
            ASSERT_TRUE(WIFSIGNALED(save.Finish()));
        }
        if (torn) WriteOver(scene.config(), std::string_view(kNewBytes).substr(0, 8 * 1024), false);
        const std::string other = folder / "elsewhere";
        ASSERT_EQ(::mkdir(other.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(other.c_str(), 0777), 0);
        ASSERT_EQ(::link(scene.config().c_str(), (other + "/system.cfg").c_str()), 0);
        RunUnprivileged([&] {
            NoticeRecorder recorder;
            scene.Enter();
            ConfigPath = U16(other + "/system.cfg");
            EXPECT_TRUE(WriteConfigFile(DecodedLines(later)));
            ConfigPath = U16(scene.config());
            ConfigLines lines;
            ASSERT_TRUE(ReadConfigFile(lines));
            EXPECT_EQ(lines, DecodedLines(later));
            // The save put the torn file right before it wrote; what it wrote
            // is the file's now, so there is nothing to tell.
            EXPECT_TRUE(recorder.notices.empty());
        });
        EXPECT_EQ(ReadFile(scene.config()), later);
        EXPECT_EQ(SaveLeftoversIn(scene.temp() + "/syscfg-editor"), std::vector<std::string>{});
    }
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
    ASSERT_TRUE(Exists(JournalOf(scene.config(), scene.temp()))) << "no journal was left";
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
    EXPECT_EQ(SaveLeftoversIn(scene.temp() + "/syscfg-editor"), std::vector<std::string>{});
}

// --- What other users can do ---------------------------------------------------

// A file of the owner's in a folder that a member of its group may write too.
class OtherUsersTest : public ::testing::Test {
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
        WriteFile(config, kOldBytes, 0664);
        ASSERT_EQ(::chown(config.c_str(), kOwner, kOwner), 0);
        for (const uid_t uid : {kOwner, kGroupMember}) {
            const std::string home = StateOf(uid);
            ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
            ASSERT_EQ(::chown(home.c_str(), uid, uid), 0);
        }
    }

    std::string StateOf(uid_t uid) const { return folder / ("state-" + std::to_string(uid)); }

    // Runs `body` as `uid`, with that user's own state folder.
    void As(uid_t uid, const std::function<void()>& body) {
        RunAsUser(uid, uid == kGroupMember ? std::vector<gid_t>{kOwner} : std::vector<gid_t>{},
                  [&] {
                      ::setenv("XDG_STATE_HOME", StateOf(uid).c_str(), 1);
                      ConfigPath = U16(config);
                      body();
                  });
    }

    // What the owner's load says, back through the file system.
    std::vector<std::string> OwnersLoad() {
        As(kOwner, [&] {
            NoticeRecorder recorder;
            ConfigLines lines;
            std::string said;
            try {
                ReadConfigFile(lines);
                for (const auto& line : recorder.notices) said += line + "\n";
            } catch (const FileError& error) {
                said = error.what();
            }
            WriteFile(StateOf(kOwner) + "/said", said);
        });
        const std::string said = ReadFile(StateOf(kOwner) + "/said");
        return said.empty() ? std::vector<std::string>{} : std::vector<std::string>{said};
    }

    TempFolder folder;
    std::string game;
    std::string config;
};

// The member's save in place dies half way: its journal is the member's, in
// the member's folder. The owner's load leaves the file as it is; the
// member's next load puts the old content back.
TEST_F(OtherUsersTest, AnotherUsersJournalIsTheirsToApply) {
    const std::string link = folder / "link.cfg";
    ASSERT_EQ(::link(config.c_str(), link.c_str()), 0);
    As(kGroupMember, [&] {
        NoticeRecorder recorder;
        const StepAction die(step::kStaged, [] { ::_exit(0); });
        WriteConfigFile(DecodedLines(kNewBytes));
    });
    ASSERT_TRUE(Exists(JournalOf(config, StateOf(kGroupMember))));
    WriteOver(config, std::string_view(kNewBytes).substr(0, 8 * 1024), false);
    const std::string torn = ReadFile(config);

    EXPECT_EQ(OwnersLoad(), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(config), torn);
    As(kGroupMember, [&] {
        NoticeRecorder recorder;
        ConfigLines lines;
        ASSERT_TRUE(ReadConfigFile(lines));
        EXPECT_EQ(recorder.notices, std::vector<std::string>{kRestored});
    });
    EXPECT_EQ(ReadFile(config), kOldBytes);
}

// Files that a member of the group puts in the game folder or in a state
// folder it may write: a journal of the old kind beside the file (content of
// the member's choosing and the set-user-ID bit), or a folder under its name.
// The owner's load and save neither apply them nor stop for them; nothing of
// the file's mode changes.
TEST_F(OtherUsersTest, NothingThatAnotherUserMadeIsARecord) {
    const std::string planted = ConfigBytes(40 * 1024, 5);
    const std::string inode = std::to_string(StatOf(config).st_ino);
    As(kGroupMember, [&] {
        WriteFile(game + "/.syscfg-journal-" + inode,
                  "syscfg-editor journal 3\n" + inode + " - " + std::to_string(planted.size()) +
                      " " + std::to_string(kOldBytes.size()) + " 2541 0\n" + planted + kOldBytes);
        ASSERT_EQ(::mkdir((game + "/.syscfg-journal-" + inode + "-4").c_str(), 0755), 0);
    });
    // A state folder that the member may write is no place of records.
    const std::string shared = folder / "shared-state";
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((shared + "/syscfg-editor").c_str(), 0777), 0);
    ASSERT_EQ(::chown((shared + "/syscfg-editor").c_str(), kOwner, kOwner), 0);
    ASSERT_EQ(::chmod((shared + "/syscfg-editor").c_str(), 0777), 0);
    const struct stat st = StatOf(config);
    As(kGroupMember, [&] {
        WriteFile(shared + "/syscfg-editor/journal-" + std::to_string(st.st_dev) + "-" + inode,
                  "syscfg-editor journal 4\n");
    });
    const std::string link = folder / "link.cfg";
    ASSERT_EQ(::link(config.c_str(), link.c_str()), 0);  // a save in place
    As(kOwner, [&] {
        NoticeRecorder recorder;
        for (const char* state : {"own", "shared"}) {
            if (std::string(state) == "shared") ::setenv("XDG_STATE_HOME", shared.c_str(), 1);
            ConfigLines lines;
            ASSERT_TRUE(ReadConfigFile(lines));
            EXPECT_EQ(lines, DecodedLines(kOldBytes)) << state;
        }
        ::setenv("XDG_STATE_HOME", StateOf(kOwner).c_str(), 1);
        EXPECT_TRUE(WriteConfigFile(DecodedLines(kNewBytes)));
        EXPECT_TRUE(recorder.notices.empty());
    });
    EXPECT_EQ(ReadFile(config), kNewBytes);
    EXPECT_EQ(StatOf(config).st_mode & 07777, 0664u);
}

// --- Journals that are not to be applied ------------------------------------

// A journal as this program writes it, each part apart, so that a case can
// spoil one of them.
struct JournalParts {
    JournalParts(const std::string& config, const std::string& oldContent,
                 const std::string& newContent)
        : device(std::to_string(StatOf(config).st_dev)),
          inode(std::to_string(StatOf(config).st_ino)),
          pathSize(std::to_string(config.size())),
          oldSize(std::to_string(oldContent.size())),
          newSize(std::to_string(newContent.size())),
          body(config + oldContent + newContent) {
        std::uint64_t hash = 14695981039346656037ull;
        for (const char c : body) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
        checksum = std::to_string(hash);
    }

    std::string Text() const {
        return magic + " " + version + "\n" + device + " " + inode + " " + born + " " + pathSize +
               " " + oldSize + " " + newSize + " " + lifted + " " + checksum + "\n" + body;
    }

    std::string magic = "syscfg-editor journal";
    std::string version = "4";
    std::string device;
    std::string inode;
    std::string born = "-";  // the file's birth time, where the file system keeps one
    std::string pathSize;
    std::string oldSize;
    std::string newSize;
    std::string lifted = "0";  // the write bit the save added, to take off again
    std::string checksum;
    std::string body;
};

// Content that the journal would put into the file: the file as it is now
// reads as a save of it torn half way.
const std::string kPlantedBytes = [] {
    std::string planted = ConfigBytes(40 * 1024, 5);
    planted.replace(512, 512, kOldBytes, 512, 512);
    return planted;
}();

// The file as it is now holds the journal's new content but for one sector,
// which holds its old content there.
JournalParts PlantedParts(const std::string& config) {
    std::string newer = kOldBytes;
    newer[600] = static_cast<char>(newer[600] ^ 0x01);
    return JournalParts(config, kPlantedBytes, newer);
}

void PlantFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// The user's private state folder, for the journal a case makes there.
std::string MakeState(const TempFolder& folder) {
    const std::string state = folder / "state";
    EXPECT_EQ(::mkdir(state.c_str(), 0700), 0);
    EXPECT_EQ(::mkdir((state + "/syscfg-editor").c_str(), 0700), 0);
    return state;
}

// A journal of the user's that is damaged: taking it for no journal would
// load a file that a save may have torn as if it were whole, so the load and
// the save stop and name it, and it stays for the user to look at.
struct DamageCase {
    const char* name;
    // Makes what stands under the journal's name, from the parts of one
    // that would be applied.
    std::function<void(const std::string& journal, JournalParts parts)> make;
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

DamageCase Spoilt(const char* name, std::function<std::string(JournalParts parts)> spoil) {
    return {name, [spoil](const std::string& journal, JournalParts parts) {
                PlantFile(journal, spoil(std::move(parts)));
            }};
}

class DamagedJournalTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedJournalTest, StopsTheLoadAndTheSaveAndNamesTheJournal) {
    TempFolder folder;
    const std::string config = folder / "system.cfg";
    WriteFile(config, kOldBytes, 0644);
    std::string journal;
    RunUnprivileged([&] {
        const std::string state = MakeState(folder);
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        journal = JournalOf(config, state);
        GetParam().make(journal, PlantedParts(config));
        const std::string error =
            "Cannot restore file \"" + config +
            "\". A save of it that was interrupted kept its earlier content in \"" + journal +
            "\", which is damaged. Remove that file to load this one as it is";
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
        struct stat st {};
        EXPECT_EQ(::lstat(journal.c_str(), &st), 0) << "the journal went";
    });
    EXPECT_EQ(ReadFile(config), kOldBytes);
    EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"state", "system.cfg"}));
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
        Spoilt("Empty", [](JournalParts) { return std::string(); }),
        Spoilt("AnotherMagic",
               [](JournalParts p) {
                   return With(p, &JournalParts::magic, "syscfg-editor journey").Text();
               }),
        // The kind that stood beside the file, which anybody could write.
        Spoilt("AnEarlierVersion",
               [](JournalParts p) { return With(p, &JournalParts::version, "3").Text(); }),
        Spoilt("AHeaderCutShort",
               [](JournalParts p) {
                   const std::string text = p.Text();
                   return text.substr(0, text.find(' ', text.find('\n')));
               }),
        Spoilt("AnInodeThatIsNoNumber",
               [](JournalParts p) { return With(p, &JournalParts::inode, p.inode + "x").Text(); }),
        Spoilt("AnotherFilesInode",
               [](JournalParts p) {
                   return With(p, &JournalParts::inode, Plus(p.inode, 1)).Text();
               }),
        Spoilt("AnotherDevice",
               [](JournalParts p) {
                   return With(p, &JournalParts::device, Plus(p.device, 1)).Text();
               }),
        Spoilt("ASizeThatIsNoNumber",
               [](JournalParts p) {
                   return With(p, &JournalParts::newSize, "-" + p.newSize).Text();
               }),
        // Only the owner's write bit is ever lifted: a journal that would
        // set or clear any other is none of ours.
        Spoilt("LiftedSetUserId",
               [](JournalParts p) { return With(p, &JournalParts::lifted, "2048").Text(); }),
        Spoilt("LiftedTheGroupsWriteBit",
               [](JournalParts p) { return With(p, &JournalParts::lifted, "16").Text(); }),
        Spoilt("AChecksumThatIsNoNumber",
               [](JournalParts p) { return With(p, &JournalParts::checksum, "ff").Text(); }),
        // The sizes against what follows the header. The checksum covers the
        // path and the two contents as one run of bytes, so it does not see
        // them.
        Spoilt("ANewSizeThatDoesNotAddUp",
               [](JournalParts p) {
                   return With(p, &JournalParts::newSize, Plus(p.newSize, 1)).Text();
               }),
        Spoilt("APathSizePastItsEnd",
               [](JournalParts p) {
                   p.pathSize = std::to_string(p.body.size() + 1);
                   return p.Text();
               }),
        // Sizes whose sum wraps round to the length of the contents.
        Spoilt("AnOldSizePastItsEnd",
               [](JournalParts p) {
                   p.oldSize = std::to_string(p.body.size() + 1);
                   p.newSize = std::to_string(std::numeric_limits<std::uint64_t>::max());
                   return p.Text();
               }),
        // Damage that the checksum sees as well.
        Spoilt("ContentCutShort",
               [](JournalParts p) {
                   p.body.pop_back();
                   return p.Text();
               }),
        Spoilt("ContentPastItsSizes",
               [](JournalParts p) {
                   p.body += 'x';
                   return p.Text();
               }),
        Spoilt("AnotherChecksum",
               [](JournalParts p) {
                   return With(p, &JournalParts::checksum, Plus(p.checksum, 1)).Text();
               }),
        Spoilt("AByteOfTheContentChanged",
               [](JournalParts p) {
                   p.body[p.body.size() / 2] ^= 0x20;
                   return p.Text();
               }),
        // Never read into memory: larger than a journal of two contents of
        // the largest size a file may have.
        DamageCase{"LargerThanAnyJournal",
                   [](const std::string& journal, JournalParts p) {
                       PlantFile(journal, p.Text());
                       ASSERT_EQ(::truncate(journal.c_str(), off_t{1} << 40), 0)
                           << std::strerror(errno);
                   }},
        // Not a plain file: never opened for what it leads to, never waited on.
        DamageCase{"APipe", [](const std::string& journal,
                               JournalParts) { ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0); }},
        DamageCase{"AFolder", [](const std::string& journal,
                                 JournalParts) { ASSERT_EQ(::mkdir(journal.c_str(), 0700), 0); }},
        DamageCase{"ALinkToAJournal",
                   [](const std::string& journal, JournalParts p) {
                       PlantFile(journal + ".real", p.Text());
                       ASSERT_EQ(::symlink((journal + ".real").c_str(), journal.c_str()), 0);
                   }}),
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

// A journal names the file by its device and inode number, which a file made
// after the file of the journal was removed may be given: its birth time
// tells them apart. One of an earlier file is not applied, and goes; so does
// one whose file is no longer at its path, whoever loads what.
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
            const std::string state = MakeState(folder);
            ::setenv("XDG_STATE_HOME", state.c_str(), 1);
            PlantFile(JournalOf(config, state), parts.Text());
            NoticeRecorder recorder;
            ConfigPath = U16(config);
            ConfigLines lines;
            ASSERT_TRUE(ReadConfigFile(lines));
            EXPECT_EQ(recorder.notices,
                      c.earlier ? std::vector<std::string>{} : std::vector<std::string>{kRestored});
            EXPECT_EQ(SaveLeftoversIn(state + "/syscfg-editor"), std::vector<std::string>{});
        });
        EXPECT_EQ(ReadFile(config), c.earlier ? kOldBytes : kPlantedBytes);
    }
}

TEST(JournalOfAnEarlierFileTest, OneWhoseFileIsGoneGoesAtTheNextLoadOfAnyFile) {
    TempFolder folder;
    const std::string gone = folder / "gone.cfg";
    const std::string config = folder / "system.cfg";
    WriteFile(gone, kOldBytes, 0644);
    WriteFile(config, kOldBytes, 0644);
    RunUnprivileged([&] {
        const std::string state = MakeState(folder);
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        PlantFile(JournalOf(gone, state), PlantedParts(gone).Text());
        ASSERT_EQ(::unlink(gone.c_str()), 0);
        NoticeRecorder recorder;
        ConfigPath = U16(config);
        ConfigLines lines;
        ASSERT_TRUE(ReadConfigFile(lines));
        EXPECT_TRUE(recorder.notices.empty());
        EXPECT_EQ(SaveLeftoversIn(state + "/syscfg-editor"), std::vector<std::string>{});
    });
}

// Dead saves leave temporary files of a shape only this program makes; the
// next load or save removes those and nothing else.
TEST(LeftoversTest, OnlyTheSavesOwnStaleFilesAreRemoved) {
    const std::vector<std::string> ours = {".system.cfg.syscfg-tmp-AbC123", ".syscfg-probe-Xy9Z00"};
    const std::vector<std::string> theirs = {
        ".system.cfg.syscfg-tmp-AbC12",  ".system.cfg.syscfg-tmp-AbC1234",
        ".other.cfg.syscfg-tmp-AbC123",  "system.cfg.syscfg-tmp-AbC123",
        ".system.cfg.syscfg-tmp-Ab-123", "testdummyfile",
        ".syscfg-journal-12345",         "system.cfg.bak",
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
