// WriteConfigFile against what Linux has and Windows does not: file modes,
// owners and extended attributes (through Linux's own calls), other users,
// size limits, and the pkexec way through the temporary folder.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "file_tests.h"
#include "test_support_posix.h"
#include "tests/support/test_environment.h"

namespace {

using namespace testing_support;

TEST_F(WriterTest, TheFileKeepsItsModeAndALinkStaysALink) {
    WriteFile(folder / "real.cfg", kOldBytes, 0640);
    ASSERT_EQ(::unlink(config.c_str()), 0);
    ASSERT_EQ(::symlink("real.cfg", config.c_str()), 0);
    EXPECT_TRUE(WriteConfigFile(kNewLines));
    struct stat st {};
    ASSERT_EQ(::lstat(config.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(folder / "real.cfg"), kNewBytes);
    EXPECT_EQ(StatOf(folder / "real.cfg").st_mode & 07777, 0640u);
}

std::string Attribute(const std::string& path, const char* name) {
    char value[1024];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("(none: ") + std::strerror(errno) + ")"
                 : std::string(value, static_cast<std::size_t>(n));
}

// An access control list, in the form the kernel keeps it: owner rw, one
// more user rw, group r, mask rw, others nothing.
std::string AccessListGrantingReadWriteTo(uint32_t uid) {
    std::string acl;
    const auto add32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) acl += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    const auto entry = [&](uint16_t tag, uint16_t perm, uint32_t id) {
        acl += static_cast<char>(tag & 0xFF);
        acl += static_cast<char>(tag >> 8);
        acl += static_cast<char>(perm & 0xFF);
        acl += static_cast<char>(perm >> 8);
        add32(id);
    };
    constexpr uint32_t kNoId = 0xFFFFFFFF;
    add32(2);  // the version of the form
    entry(0x01, 6, kNoId);
    entry(0x02, 6, uid);
    entry(0x04, 4, kNoId);
    entry(0x10, 6, kNoId);
    entry(0x20, 0, kNoId);
    return acl;
}

// What the user set on the file beside its mode stays with it through a
// save: an access control list that lets another user write it, and an
// attribute of the user's own.
TEST_F(WriterTest, TheFileKeepsItsAccessListAndItsExtendedAttributes) {
    if (::setxattr(config.c_str(), "user.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "the file system of " << folder.path()
                     << " keeps no extended attributes of users: " << std::strerror(errno);
    const std::string acl = AccessListGrantingReadWriteTo(4242);
    if (::setxattr(config.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "the file system of " << folder.path()
                     << " keeps no access control lists: " << std::strerror(errno);
    const std::string before = Attribute(config, "system.posix_acl_access");
    if (RunningAsRoot()) {
        ASSERT_EQ(::chown(config.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
    }
    const mode_t mode = StatOf(config).st_mode & 07777;
    RunUnprivileged([&] { EXPECT_TRUE(WriteConfigFile(kNewLines)); });
    EXPECT_EQ(ReadFile(config), kNewBytes);
    EXPECT_EQ(Attribute(config, "user.note"), "kept");
    EXPECT_EQ(Attribute(config, "system.posix_acl_access"), before);
    EXPECT_EQ(StatOf(config).st_mode & 07777, mode);
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
}

TEST_F(WriterTest, AReadOnlyFileInAWritableFolderIsRefused) {
    ASSERT_EQ(::chmod(config.c_str(), 0444), 0);
    RunUnprivileged([&] {
        EXPECT_FALSE(WriteConfigFile(kNewLines));
        EXPECT_EQ(recorder.notices,
                  std::vector<std::string>{
                      kWriteAccess + ("Cannot open file \"" + config + "\". Permission denied")});
        EXPECT_EQ(ReadFile(config), kOldBytes);
        EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
    });
}

// A full disk, as a limit on file sizes: the new file cannot be written
// whole, so the old one stays byte for byte and no temporary file is left.
TEST_F(WriterTest, AWriteThatFailsHalfWayLeavesTheOldFileWhole) {
    const ConfigLines big = {std::u16string(8192, u'a')};
    RunWithFileSizeLimit(4096, [&] {
        EXPECT_FALSE(WriteConfigFile(big));
        EXPECT_EQ(recorder.notices,
                  std::vector<std::string>{
                      kWriteAccess + ("Cannot write file \"" + config + "\". File too large")});
        EXPECT_EQ(ReadFile(config), kOldBytes);
        EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
    });
}

// Players mark their own file read-only so that the game keeps their
// settings; a file that only lacks the right to be written is no such mark.
TEST_F(WriterTest, OnlyTheUsersOwnReadOnlyFileInAFolderItMayWriteIsMarked) {
    const struct {
        const char* name;
        mode_t mode;
        bool ownedByUser;
        mode_t folderMode;
        bool marked;
    } cases[] = {
        {"own read-only file", 0444, true, 0755, true},
        {"own writable file", 0644, true, 0755, false},
        {"another's read-only file", 0444, false, 0755, false},
        {"own read-only file in a read-only folder", 0444, true, 0555, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sub = folder / c.name;
        ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
        WriteFile(sub + "/system.cfg", kOldBytes, c.mode);
        if (RunningAsRoot()) {
            ASSERT_EQ(::chown(sub.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
            if (!c.ownedByUser) {
                ASSERT_EQ(::chown((sub + "/system.cfg").c_str(), 0, 0), 0);
            }
        } else if (!c.ownedByUser) {
            continue;  // every file made here is the user's own
        }
        ASSERT_EQ(::chmod(sub.c_str(), c.folderMode), 0);
        RunUnprivileged([&] { EXPECT_EQ(IsMarkedReadOnly(U16(sub + "/system.cfg")), c.marked); });
        ::chmod(sub.c_str(), 0755);
    }
}

// Saved anyway, the file is read-only again afterwards, whether the save
// went through or not. Both saves are the owner's, whose mark is lifted for
// the save and put back after it.
TEST_F(WriterTest, AMarkedFileSavedAnywayIsMarkedAgain) {
    ASSERT_EQ(::chmod(config.c_str(), 0440), 0);
    if (RunningAsRoot()) {
        ASSERT_EQ(::chown(config.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
    }
    RunUnprivileged([&] {
        EXPECT_TRUE(WriteConfigFile(kNewLines, nullptr, MarkedReadOnly::kSaveAndMarkAgain));
        EXPECT_TRUE(recorder.notices.empty());
        EXPECT_EQ(ReadFile(config), kNewBytes);
        EXPECT_EQ(StatOf(config).st_mode & 07777, 0440u);
    });
    RunWithFileSizeLimit(16, [&] {
        EXPECT_FALSE(WriteConfigFile({std::u16string(100, u'a')}, nullptr,
                                     MarkedReadOnly::kSaveAndMarkAgain));
        EXPECT_EQ(ReadFile(config), kNewBytes);
        EXPECT_EQ(StatOf(config).st_mode & 07777, 0440u);
        EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
    });
}

TEST_F(WriterTest, AFileOfAnotherOwnerKeepsItsOwner) {
    if (!RunningAsRoot()) GTEST_SKIP() << "needs root to give the file to another user";
    // The user may write the file through its group, but could not give a new
    // file its owner: the content is written in place instead.
    constexpr uid_t kEditor = 4242;
    ASSERT_EQ(::chown(folder.path().c_str(), kEditor, kEditor), 0);
    ASSERT_EQ(::chown(config.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
    ASSERT_EQ(::chmod(config.c_str(), 0664), 0);
    RunAsUser(kEditor, {kUnprivilegedId}, [&] { EXPECT_TRUE(WriteConfigFile(kNewLines)); });
    EXPECT_EQ(ReadFile(config), kNewBytes);
    const struct stat st = StatOf(config);
    EXPECT_EQ(st.st_uid, kUnprivilegedId);
    EXPECT_EQ(st.st_gid, kUnprivilegedId);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// The way through the temporary folder: the configuration file's folder takes
// no new file. A fake pkexec in PATH stands for the real one and records how
// it was called.
class ElevatedWriteTest : public WriterTest {
  protected:
    void SetUp() override {
        WriterTest::SetUp();
        for (const char* sub : {"game", "runtime", "bin"})
            ASSERT_EQ(::mkdir((folder / sub).c_str(), 0700), 0);
        config = folder / "game/system.cfg";
        WriteFile(config, kOldBytes, 0666);
        ASSERT_EQ(::chmod((folder / "game").c_str(), 0555), 0);
        if (RunningAsRoot()) {
            ASSERT_EQ(::chown((folder / "game").c_str(), 0, 0), 0);
            for (const char* sub : {"runtime", "bin"})
                ASSERT_EQ(::chown((folder / sub).c_str(), kUnprivilegedId, kUnprivilegedId), 0);
        }
        ConfigPath = U16(config);
        environment.Set("XDG_RUNTIME_DIR", folder / "runtime");
    }
    void TearDown() override {
        ::chmod((folder / "game").c_str(), 0755);
        WriterTest::TearDown();
    }

    // A pkexec that logs its arguments, then runs `then` (shell text).
    void FakePkexec(const std::string& then) {
        WriteFile(
            folder / "bin/pkexec",
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + folder / "bin/args" + "\"\n" + then + "\n",
            0755);
        environment.Set("PATH", (folder / "bin") + ":/usr/bin:/bin");
    }

    std::string TempCopy() { return folder / "runtime/system.cfg"; }
    std::string HelperArguments() {
        return MoveHelperPath() + "\n--\n" + TempCopy() + "\n" + config + "\n";
    }

    ScopedEnvironment environment;
};

// The helper runs in a folder of pkexec's choosing: whatever the paths the
// program was given, it hands over absolute ones.
TEST_F(ElevatedWriteTest, TheHelperIsGivenAbsolutePaths) {
    FakePkexec("exit 126");
    const InFolder inFolder(folder.path());
    ConfigPath = u"game/system.cfg";
    environment.Set("XDG_RUNTIME_DIR", "runtime");
    RunUnprivileged([&] {
        EXPECT_FALSE(WriteConfigFile(kNewLines));
        EXPECT_EQ(ReadFile(folder / "bin/args"), HelperArguments());
    });
}

// The user is not asked for administrator rights for a save that cannot be.
TEST_F(ElevatedWriteTest, ContentTooLargeToLoadIsRefusedBeforeTheQuestion) {
    FakePkexec("exit 0");
    RunUnprivileged([&] {
        EXPECT_FALSE(WriteConfigFile(ConfigLines(kMaxConfigFileSize / 4, u"k=1")));
        ASSERT_EQ(recorder.notices.size(), 1u);
        EXPECT_EQ(
            recorder.notices.front().rfind("Cannot save: the file would take 20,971,520 bytes", 0),
            0u);
        EXPECT_FALSE(Exists(folder / "bin/args"));
        EXPECT_FALSE(Exists(TempCopy()));
        EXPECT_EQ(ReadFile(config), kOldBytes);
    });
}

// The move refused, failed or not run at all: the file stays and the copy
// keeps the text. Whatever pkexec or the helper says on its standard error,
// only the helper's own failure (exit 1) is a reason worth showing; pkexec's
// words on a dismissed or refused request are its dialog's, which the user
// has seen.
TEST_F(ElevatedWriteTest, AMoveThatFailsLeavesTheFileAndKeepsTheCopy) {
    constexpr const char* kHelperReason =
        "Cannot write file \"/games/system.cfg\". No space left on device";
    const struct {
        const char* name;
        std::optional<std::string> pkexec;  // none: no pkexec in PATH
        std::string shown;                  // the reason in the message
    } cases[] = {
        {"dismissed",
         "echo 'Error executing command as another user: Request dismissed' >&2; exit 126", ""},
        {"not authorized",
         "echo 'Error executing command as another user: Not authorized' >&2; exit 127", ""},
        {"the helper failed without a word", "exit 1", ""},
        {"the helper failed with its reason",
         "echo '" + std::string(kHelperReason) + "' >&2; exit 1", kHelperReason},
        {"succeeded, but the source is still there", "exit 0", ""},
        {"no pkexec", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink((folder / "bin/args").c_str());
        ::unlink((folder / "bin/pkexec").c_str());
        if (c.pkexec) {
            FakePkexec(*c.pkexec);
        } else {
            environment.Set("PATH", folder / "bin");
        }
        recorder.notices.clear();
        RunUnprivileged([&] {
            EXPECT_FALSE(WriteConfigFile(kNewLines));
            EXPECT_EQ(recorder.notices,
                      (std::vector<std::string>{kNoDirectAccess,
                                                MoveFailedKeeping(TempCopy(), c.shown)}));
            EXPECT_EQ(ReadFile(config), kOldBytes);
            EXPECT_EQ(ReadFile(TempCopy()), kNewBytes);
        });
        if (c.pkexec) {
            EXPECT_EQ(ReadFile(folder / "bin/args"), HelperArguments());
        }
    }
}

TEST_F(ElevatedWriteTest, AMoveThatTakesTheSourceSucceeds) {
    // The fake cannot elevate; it writes through the file's own permissions
    // what the helper would write, and removes the source as the helper does.
    FakePkexec("cat \"$3\" > \"$4\" && rm \"$3\"");
    RunUnprivileged([&] {
        EXPECT_TRUE(WriteConfigFile(kNewLines));
        EXPECT_EQ(recorder.notices, std::vector<std::string>{kNoDirectAccess});
        EXPECT_EQ(ReadFile(config), kNewBytes);
        EXPECT_FALSE(Exists(TempCopy()));
    });
}

TEST_F(ElevatedWriteTest, ACopyLeftFromEarlierIsRewritten) {
    WriteFile(TempCopy(), "stale copy that is longer than the new content, much longer\r\n", 0600);
    FakePkexec("exit 126");
    RunUnprivileged([&] {
        EXPECT_FALSE(WriteConfigFile(kNewLines));
        EXPECT_EQ(ReadFile(TempCopy()), kNewBytes);
    });
}

TEST_F(ElevatedWriteTest, ACopyThatCannotBeCreatedEndsTheSave) {
    ASSERT_EQ(::mkdir(TempCopy().c_str(), 0700), 0);
    FakePkexec("exit 0");
    RunUnprivileged([&] {
        EXPECT_FALSE(WriteConfigFile(kNewLines));
        EXPECT_EQ(recorder.notices,
                  (std::vector<std::string>{kNoDirectAccess,
                                            "Fatal error, cannot conitnue: Cannot create file \"" +
                                                TempCopy() + "\". Is a directory"}));
        EXPECT_FALSE(Exists(folder / "bin/args"));
        EXPECT_EQ(ReadFile(config), kOldBytes);
    });
}

// Without a runtime folder, the copy goes into a folder of the user's own in
// TMPDIR, made private when it is not there; one that others may write is
// refused.
TEST_F(ElevatedWriteTest, WithoutARuntimeFolderAPrivateOneIsUsed) {
    const std::string privateFolder =
        folder / ("runtime/syscfg-editor-" +
                  std::to_string(RunningAsRoot() ? kUnprivilegedId : ::geteuid()));
    const std::string refused = std::string(kCannotContinue) + "Cannot create file \"" +
                                privateFolder +
                                "\". The folder is not a private folder of this user";
    const struct {
        const char* name;
        std::optional<mode_t> there;  // the folder as it was, if it was
        bool used;
    } cases[] = {
        {"made", std::nullopt, true},
        {"the user's own, private", 0700, true},
        {"planted, open to all", 0777, false},
    };
    environment.Remove("XDG_RUNTIME_DIR");
    environment.Set("TMPDIR", folder / "runtime");
    FakePkexec("exit 126");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(privateFolder);
        ::unlink((folder / "bin/args").c_str());
        if (c.there) {
            ASSERT_EQ(::mkdir(privateFolder.c_str(), *c.there), 0);
            ASSERT_EQ(::chmod(privateFolder.c_str(), *c.there), 0);
            if (RunningAsRoot()) {
                ASSERT_EQ(::chown(privateFolder.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
            }
        }
        recorder.notices.clear();
        RunUnprivileged([&] {
            EXPECT_FALSE(WriteConfigFile(kNewLines));
            if (c.used) {
                EXPECT_EQ(recorder.notices,
                          (std::vector<std::string>{
                              kNoDirectAccess, MoveFailedKeeping(privateFolder + "/system.cfg")}));
                EXPECT_EQ(ReadFile(privateFolder + "/system.cfg"), kNewBytes);
                EXPECT_EQ(StatOf(privateFolder).st_mode & 07777, 0700u);
            } else {
                EXPECT_EQ(recorder.notices, (std::vector<std::string>{kNoDirectAccess, refused}));
                EXPECT_FALSE(Exists(privateFolder + "/system.cfg"));
            }
        });
        EXPECT_EQ(Exists(folder / "bin/args"), c.used) << "pkexec was asked";
        EXPECT_EQ(ReadFile(config), kOldBytes);
    }
}

// The helper that pkexec runs, called directly as the administrator would.
TEST(MoveHelperTest, ReplacesTheDestinationKeepingOwnerAndModeThenRemovesTheSource) {
    TempFolder folder;
    WriteFile(folder / "source", kNewBytes, 0600);
    WriteFile(folder / "system.cfg", kOldBytes, 0640);
    const struct stat before = StatOf(folder / "system.cfg");
    const std::string command =
        MoveHelperPath() + " -- '" + folder / "source" + "' '" + folder / "system.cfg" + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(folder / "system.cfg"), kNewBytes);
    EXPECT_FALSE(Exists(folder / "source"));
    const struct stat after = StatOf(folder / "system.cfg");
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
}

TEST(MoveHelperTest, RefusesAnythingButItsOwnArguments) {
    TempFolder folder;
    WriteFile(folder / "source", kNewBytes);
    WriteFile(folder / "dest", kOldBytes);
    {
        // pkexec starts the helper in a folder of its own, where a relative
        // path would name some other file.
        const InFolder inFolder(folder.path());
        for (const std::string& args :
             {std::string(""), " '" + folder / "source" + "' x",
              " -x '" + folder / "source" + "' '" + folder / "dest" + "'",
              " -- source '" + folder / "dest" + "'", " -- '" + folder / "source" + "' dest",
              std::string(" -- ./source ./dest")}) {
            const int status = std::system((MoveHelperPath() + args + " 2>/dev/null").c_str());
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args;
        }
    }
    EXPECT_EQ(ReadFile(folder / "dest"), kOldBytes);
    ASSERT_EQ(::unlink((folder / "dest").c_str()), 0);
    // A destination that does not exist is not created.
    const int status = std::system(
        (MoveHelperPath() + " -- '" + folder / "source" + "' '" + folder / "dest" + "' 2>/dev/null")
            .c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_TRUE(Exists(folder / "source"));
    EXPECT_FALSE(Exists(folder / "dest"));
}

}  // namespace
