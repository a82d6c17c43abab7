// WriteConfigFile against what Linux has and Windows does not: file modes,
// owners and extended attributes (through Linux's own calls), other users,
// size limits, and the pkexec way through the temporary folder.
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/config_file.h"
#include "config/platform.h"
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
    std::string notRun;  // the rows that this user cannot make
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.ownedByUser && !RunningAsRoot()) {
            notRun += (notRun.empty() ? "\"" : ", \"") + std::string(c.name) + "\"";
            continue;
        }
        const std::string sub = folder / c.name;
        ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
        WriteFile(sub + "/system.cfg", kOldBytes, c.mode);
        if (RunningAsRoot()) {
            ASSERT_EQ(::chown(sub.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
            if (!c.ownedByUser) {
                ASSERT_EQ(::chown((sub + "/system.cfg").c_str(), 0, 0), 0);
            }
        }
        ASSERT_EQ(::chmod(sub.c_str(), c.folderMode), 0);
        RunUnprivileged([&] { EXPECT_EQ(IsMarkedReadOnly(U16(sub + "/system.cfg")), c.marked); });
        ::chmod(sub.c_str(), 0755);
    }
    // The other rows ran.
    if (!notRun.empty()) GTEST_SKIP() << notRun << " needs root to give the file to another user";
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
// it was called. The user's state folder keeps each save's copy.
class ElevatedWriteTest : public WriterTest {
  protected:
    void SetUp() override {
        WriterTest::SetUp();
        for (const char* sub : {"game", "state", "bin"})
            ASSERT_EQ(::mkdir((folder / sub).c_str(), 0700), 0);
        config = folder / "game/system.cfg";
        WriteFile(config, kOldBytes, 0666);
        ASSERT_EQ(::chmod((folder / "game").c_str(), 0555), 0);
        if (RunningAsRoot()) {
            ASSERT_EQ(::chown((folder / "game").c_str(), 0, 0), 0);
            for (const char* sub : {"state", "bin"})
                ASSERT_EQ(::chown((folder / sub).c_str(), kUnprivilegedId, kUnprivilegedId), 0);
        }
        ConfigPath = U16(config);
        environment.Set("XDG_STATE_HOME", folder / "state");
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

    std::string KeptCopies() const { return folder / "state/syscfg-editor"; }

    // The copies that saves have kept, each in a folder of its own.
    std::vector<std::string> Copies() const {
        std::vector<std::string> copies;
        if (!Exists(KeptCopies())) return copies;
        for (const std::string& save : SaveFoldersIn(KeptCopies())) {
            for (const std::string& copy : ListFolder(KeptCopies() + "/" + save))
                copies.push_back(KeptCopies() + "/" + save + "/" + copy);
        }
        return copies;
    }

    // The folders of the copies in `folder`; beside them, the versions that
    // saves keep of the file.
    static std::vector<std::string> SaveFoldersIn(const std::string& folder) {
        std::vector<std::string> saves = ListFolder(folder);
        std::erase_if(saves, [](const std::string& name) { return !name.starts_with("save-"); });
        return saves;
    }

    // The one copy that the saves so far kept.
    std::string TempCopy() const {
        const std::vector<std::string> copies = Copies();
        EXPECT_EQ(copies.size(), 1u);
        return copies.empty() ? std::string() : copies.front();
    }

    ScopedEnvironment environment;
};

// The helper runs in a folder of pkexec's choosing: whatever the paths the
// program was given, it hands over absolute ones.
TEST_F(ElevatedWriteTest, TheHelperIsGivenAbsolutePaths) {
    FakePkexec("exit 126");
    ConfigPath = u"game/system.cfg";
    RunUnprivileged([&] {
        const InFolder here(folder.path());
        EXPECT_FALSE(WriteConfigFile(kNewLines));
    });
    EXPECT_EQ(ReadFile(folder / "bin/args"), "--disable-internal-agent\n" + MoveHelperPath() +
                                                 "\n--\n" + TempCopy() + "\n" + config + "\n");
}

// The user is not asked for administrator rights for a save that cannot be.
TEST_F(ElevatedWriteTest, ContentTooLargeToLoadIsRefusedBeforeTheQuestion) {
    FakePkexec("exit 0");
    RunUnprivileged([&] {
        EXPECT_FALSE(WriteConfigFile(LargeContent(5)));
        ASSERT_EQ(recorder.notices.size(), 1u);
        EXPECT_EQ(
            recorder.notices.front().rfind("Cannot save: the file would take 20,971,517 bytes", 0),
            0u);
    });
    EXPECT_FALSE(Exists(folder / "bin/args"));
    EXPECT_TRUE(Copies().empty());
    EXPECT_EQ(ReadFile(config), kOldBytes);
}

// pkexec tells by its exit status and its words why it did not run the
// helper: no agent to ask for the password, a refused or dismissed request,
// polkit not running; the helper's own failure (exit 1) is in its own words.
// Each says so under the first line, and names the copy that keeps the text;
// so does a move that reports success but leaves the copy where it was, and a
// system without pkexec.
TEST_F(ElevatedWriteTest, AMoveThatFailsSaysWhyAndKeepsTheCopy) {
    constexpr const char* kHelperReason =
        "Cannot write file \"/games/system.cfg\". No space left on device";
    const struct {
        const char* name;
        std::optional<int> code;  // pkexec's exit status; none where it is not installed
        std::string said;
        std::string shown;
    } cases[] = {
        {"dismissed", 126, "Error executing command as another user: Request dismissed",
         "The request for administrator rights was dismissed, so nothing was changed. (pkexec: "
         "Error executing command as another user: Request dismissed)"},
        {"no agent", 127, "Error executing command as another user: No authentication agent found.",
         "No window could be shown to ask for the administrator's password: no password agent "
         "(a polkit authentication agent) runs in this desktop session. GNOME and KDE Plasma have "
         "their own; on other desktops, install one (the package mate-polkit, lxpolkit or "
         "polkit-kde-agent-1), log in again, then save again. (pkexec: Error executing command "
         "as another user: No authentication agent found.)"},
        {"wrong password", 127,
         "Error executing command as another user: Not authorized\n\nThis incident has been "
         "reported.",
         "Authentication failed: the password was not accepted, or this user may not act as "
         "administrator. (pkexec: Error executing command as another user: Not authorized\n\n"
         "This incident has been reported.)"},
        {"polkit not running", 127,
         "Error checking for authorization org.freedesktop.policykit.exec: "
         "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name "
         "org.freedesktop.PolicyKit1 was not provided by any .service files",
         "polkit, the service through which pkexec asks for administrator rights, is not "
         "running. Start it (systemctl start polkit), then save again. (pkexec: Error checking "
         "for authorization org.freedesktop.policykit.exec: "
         "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name "
         "org.freedesktop.PolicyKit1 was not provided by any .service files)"},
        {"pkexec failed otherwise", 4, "",
         "pkexec could not run the helper that saves with administrator rights."},
        {"helper failed silently", 1, "", ""},
        {"helper failed", 1, kHelperReason, kHelperReason},
        {"moved nothing, yet succeeded", 0, "", ""},
        // Last: the rows above need pkexec in PATH.
        {"no pkexec", std::nullopt, "",
         "pkexec, which asks for administrator rights, cannot be started (No such file or "
         "directory). Install it (the package pkexec), then save again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.code) {
            FakePkexec("printf '%s\\n' '" + c.said + "' >&2; exit " + std::to_string(*c.code));
        } else {
            environment.Set("PATH", folder / "bin");
            ASSERT_EQ(::unlink((folder / "bin/pkexec").c_str()), 0);
        }
        const std::vector<std::string> before = Copies();
        RunUnprivileged([&] {
            EXPECT_FALSE(WriteConfigFile(kNewLines));
            // The newest copy of the file is kept, in place of the older.
            const std::vector<std::string> copies = Copies();
            ASSERT_EQ(copies.size(), 1u);
            const std::string copy = copies.front();
            EXPECT_TRUE(std::find(before.begin(), before.end(), copy) == before.end());
            EXPECT_EQ(recorder.notices, (std::vector<std::string>{
                                            kNoDirectAccess, MoveFailedKeeping(copy, c.shown)}));
            EXPECT_EQ(ReadFile(copy), kNewBytes);
            if (c.code) {
                EXPECT_EQ(ReadFile(folder / "bin/args"), "--disable-internal-agent\n" +
                                                             MoveHelperPath() + "\n--\n" + copy +
                                                             "\n" + config + "\n");
            }
        });
        EXPECT_EQ(ReadFile(config), kOldBytes);
    }
}

// The fake cannot elevate; it writes through the file's own permissions what
// the helper would write, and removes the source as the helper does.
constexpr const char* kMoveAsTheHelperWould = "cat \"$4\" > \"$5\" && rm \"$4\"";

TEST_F(ElevatedWriteTest, AMoveThatTakesTheSourceSucceedsAndLeavesNoFolder) {
    FakePkexec(kMoveAsTheHelperWould);
    RunUnprivileged([&] {
        EXPECT_TRUE(WriteConfigFile(kNewLines));
        EXPECT_EQ(recorder.notices, std::vector<std::string>{kNoDirectAccess});
    });
    EXPECT_EQ(ReadFile(config), kNewBytes);
    EXPECT_TRUE(SaveFoldersIn(KeptCopies()).empty());
}

// A copy that a message named stays as it was until a later save of the same
// file succeeds; no other save reads or overwrites it.
TEST_F(ElevatedWriteTest, AKeptCopyStaysUntilTheFileIsSaved) {
    const std::string otherFile = folder / "other.cfg";
    WriteFile(otherFile, kOldBytes, 0666);
    FakePkexec("exit 126");
    RunUnprivileged([&] {
        ConfigPath = U16(otherFile);  // writable, so it goes by the direct way
        ASSERT_TRUE(WriteConfigFile(kNewLines));
    });
    RunUnprivileged([&] { EXPECT_FALSE(WriteConfigFile({u"first"})); });
    EXPECT_EQ(ReadFile(TempCopy()), "first\r\n");
    RunUnprivileged([&] { EXPECT_FALSE(WriteConfigFile({u"second"})); });
    // The newer copy of the file takes the older one's place.
    EXPECT_EQ(ReadFile(TempCopy()), "second\r\n");
    // Another file's save, which fails and keeps its own copy, leaves them.
    ::chmod((folder / "game").c_str(), 0755);
    WriteFile(folder / "game/another.cfg", kOldBytes, 0666);
    ::chmod((folder / "game").c_str(), 0555);
    if (RunningAsRoot()) {
        ASSERT_EQ(::chown((folder / "game").c_str(), 0, 0), 0);
    }
    RunUnprivileged([&] {
        ConfigPath = U16(folder / "game/another.cfg");
        EXPECT_FALSE(WriteConfigFile({u"another"}));
    });
    ASSERT_EQ(Copies().size(), 2u);
    FakePkexec(kMoveAsTheHelperWould);
    RunUnprivileged([&] { EXPECT_TRUE(WriteConfigFile(kNewLines)); });
    EXPECT_EQ(ReadFile(config), kNewBytes);
    ASSERT_EQ(Copies().size(), 1u);
    EXPECT_EQ(ReadFile(Copies().front()), "another\r\n");
    // A direct save removes them as well, once the file's folder takes new
    // files again.
    if (RunningAsRoot()) {
        ASSERT_EQ(::chown((folder / "game").c_str(), kUnprivilegedId, kUnprivilegedId), 0);
    }
    ASSERT_EQ(::chmod((folder / "game").c_str(), 0755), 0);
    RunUnprivileged([&] {
        ConfigPath = U16(folder / "game/another.cfg");
        EXPECT_TRUE(WriteConfigFile({u"another, saved directly"}));
        EXPECT_EQ(recorder.notices, std::vector<std::string>{});
    });
    EXPECT_EQ(ReadFile(folder / "game/another.cfg"), "another, saved directly\r\n");
    EXPECT_TRUE(Copies().empty());
}

// Two editors saving into two protected folders while both requests for
// rights are up: each moves its own text. The stand-in for pkexec moves only
// once both saves have made their copies.
TEST_F(ElevatedWriteTest, TwoSavesAtOnceEachMoveTheirOwnText) {
    const std::string second = folder / "game2/system.cfg";
    ASSERT_EQ(::mkdir((folder / "game2").c_str(), 0755), 0);
    WriteFile(second, kOldBytes, 0666);
    ASSERT_EQ(::chmod((folder / "game2").c_str(), 0555), 0);
    if (RunningAsRoot()) {
        ASSERT_EQ(::chown((folder / "game2").c_str(), 0, 0), 0);
    }
    // Each request marks itself waiting, and waits for the other's mark; for
    // a minute at most, after which it fails as a refused request does and the
    // case fails instead of hanging.
    const std::string waiting = folder / "bin/waiting";
    FakePkexec("touch '" + waiting + ".'$$; tries=0; until [ \"$(ls '" + folder / "bin" +
               "' | grep -c '^waiting')\" -ge 2 ]; do tries=$((tries + 1)); "
               "[ $tries -le 6000 ] || exit 126; sleep 0.01; done; " +
               kMoveAsTheHelperWould);
    RunUnprivileged([&] {
        std::vector<pid_t> saves;
        for (const auto& [path, text] :
             {std::pair{config, u"first"}, std::pair{second, u"second"}}) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ConfigPath = U16(path);
                ::_exit(WriteConfigFile({text}) ? 0 : 1);
            }
            saves.push_back(pid);
        }
        for (const pid_t pid : saves) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    });
    ::chmod((folder / "game2").c_str(), 0755);
    EXPECT_EQ(ReadFile(config), "first\r\n");
    EXPECT_EQ(ReadFile(second), "second\r\n");
    EXPECT_TRUE(SaveFoldersIn(KeptCopies()).empty());
}

// A link in a folder the user may write, to a file in one the user may not:
// the file's own folder decides, and the save asks for rights.
TEST_F(ElevatedWriteTest, ALinkToAFileInAProtectedFolderGoesTheElevatedWay) {
    const std::string link = folder / "state/link.cfg";
    ASSERT_EQ(::symlink(config.c_str(), link.c_str()), 0);
    FakePkexec(kMoveAsTheHelperWould);
    RunUnprivileged([&] {
        ConfigPath = U16(link);
        EXPECT_TRUE(WriteConfigFile(kNewLines));
        EXPECT_EQ(recorder.notices, std::vector<std::string>{kNoDirectAccess});
    });
    EXPECT_EQ(ReadFile(config), kNewBytes);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A folder for the copies that the user may not write, or that others may:
// the save ends before the question, and nothing of it is left. Where others
// may write it, the version that the save keeps there first cannot be kept
// either, and that ends the save.
TEST_F(ElevatedWriteTest, AFolderForCopiesThatCannotBeUsedEndsTheSave) {
    const std::string kCannotCreate = "Cannot create file \"";
    const struct {
        const char* name;
        mode_t mode;
        std::vector<std::string> starts;  // the notices
        std::string ends;                 // of the last one
    } cases[] = {
        {"not writable",
         0500,
         {kNoDirectAccess,
          "Fatal error, cannot conitnue: " + kCannotCreate + KeptCopies() + "/save-"},
         "\". Permission denied"},
        {"others may write it",
         0777,
         {program_texts::Utf8(program_texts::KeepVersionFailed(
             U16(kCannotCreate + KeptCopies() +
                 "\". The folder is not a private folder of this user")))},
         "Nothing was written."},
    };
    FakePkexec("exit 0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::mkdir(KeptCopies().c_str(), 0700), 0);
        // The versions that the save keeps first have their folder already.
        ASSERT_EQ(::mkdir((KeptCopies() + "/history").c_str(), 0700), 0);
        ASSERT_EQ(::chmod(KeptCopies().c_str(), c.mode), 0);
        if (RunningAsRoot()) {
            for (const std::string& made : {KeptCopies(), KeptCopies() + "/history"})
                ASSERT_EQ(::chown(made.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
        }
        RunUnprivileged([&] {
            EXPECT_FALSE(WriteConfigFile(kNewLines));
            ASSERT_EQ(recorder.notices.size(), c.starts.size());
            for (std::size_t i = 0; i < c.starts.size(); ++i)
                EXPECT_TRUE(recorder.notices[i].starts_with(c.starts[i])) << recorder.notices[i];
            EXPECT_TRUE(recorder.notices.back().ends_with(c.ends)) << recorder.notices.back();
        });
        EXPECT_FALSE(Exists(folder / "bin/args"));
        EXPECT_EQ(ReadFile(config), kOldBytes);
        EXPECT_TRUE(SaveFoldersIn(KeptCopies()).empty());
        ASSERT_EQ(::chmod(KeptCopies().c_str(), 0700), 0);
        for (const std::string& name : ListFolder(KeptCopies() + "/history"))
            RemoveEntry(KeptCopies() + "/history/" + name);
        ASSERT_EQ(::rmdir((KeptCopies() + "/history").c_str()), 0);
        ASSERT_EQ(::rmdir(KeptCopies().c_str()), 0);
    }
}

// Without XDG_STATE_HOME, the state folder is ~/.local/state, made private
// where it is missing.
TEST_F(ElevatedWriteTest, WithoutAStateFolderTheOneInTheHomeIsMade) {
    environment.Remove("XDG_STATE_HOME");
    const std::string home = folder / "state/home";
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    if (RunningAsRoot()) {
        ASSERT_EQ(::chown(home.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
    }
    environment.Set("HOME", home);
    FakePkexec("exit 126");
    RunUnprivileged([&] { EXPECT_FALSE(WriteConfigFile(kNewLines)); });
    const std::string kept = home + "/.local/state/syscfg-editor";
    ASSERT_EQ(SaveFoldersIn(kept).size(), 1u);
    EXPECT_EQ(ReadFile(kept + "/" + SaveFoldersIn(kept).front() + "/system.cfg"), kNewBytes);
    for (const std::string& made : {home + "/.local", home + "/.local/state", kept})
        EXPECT_EQ(StatOf(made).st_mode & 07777, 0700u) << made;
}

// A folder that took no new file when the save looked may take one by the
// time of the move (its user has mended it meanwhile): the move then goes
// without asking for rights. Where that fails, it says why, and the copy
// that holds the text stays.
TEST(MoveWithoutElevationTest, AMoveThatFailsSaysWhyAndKeepsTheCopy) {
    TempFolder folder;
    const std::string copy = folder / "copy.cfg";
    const std::string config = folder / "system.cfg";
    WriteFile(copy, kNewBytes, 0600);
    WriteFile(config, kOldBytes, 0444);
    RunUnprivileged([&] {
        const platform::MoveOutcome outcome = platform::MoveFileOver(U16(copy), U16(config));
        EXPECT_FALSE(outcome.moved);
        EXPECT_EQ(outcome.reason, "Cannot open file \"" + config + "\". Permission denied");
    });
    EXPECT_EQ(ReadFile(copy), kNewBytes);
    EXPECT_EQ(ReadFile(config), kOldBytes);
    EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"copy.cfg", "system.cfg"}));
}

// The helper refuses a command line that is not its own before it looks at
// any file; what it does with its two paths is in move_helper_test.cpp.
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
