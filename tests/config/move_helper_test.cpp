// The save into a folder that needs administrator rights, on Linux: the
// helper that pkexec runs as root, given every argument that someone could
// make it to read, replace or remove some other file; and the editor's side
// of it: how pkexec is called and what its failures say, a file system
// mounted read-only, the folders that keep the copies and how many stay.
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/platform.h"
#include "file_tests.h"
#include "test_support_posix.h"
#include "tests/support/test_environment.h"

namespace {

using namespace testing_support;

constexpr uid_t kUser = kUnprivilegedId;

void Own(const std::string& path, uid_t owner) {
    ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path << ": " << std::strerror(errno);
}

void MakeOwnFolder(const std::string& path, mode_t mode, uid_t owner) {
    ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    Own(path, owner);
}

// What a save through pkexec finds: root's game folder with system.cfg and
// another file of root's beside it, a secret of root's, and the user's copy
// of the new text in a save folder of the editor's in the user's state
// folder.
struct HelperScene {
    HelperScene() {
        MakeOwnFolder(game, 0755, 0);
        WriteFile(config, kOldBytes, 0644);
        Own(config, 0);
        WriteFile(victim, "victim\n", 0600);
        Own(victim, 0);
        WriteFile(secret, "secret\n", 0600);
        Own(secret, 0);
        MakeOwnFolder(folder / "state", 0755, kUser);
        MakeOwnFolder(copies, 0700, kUser);
        MakeOwnFolder(save, 0700, kUser);
        WriteFile(copy, kNewBytes, 0600);
        Own(copy, kUser);
    }

    TempFolder folder;
    std::string game = folder / "game";
    std::string config = game + "/system.cfg";
    std::string victim = game + "/victim.conf";
    std::string secret = folder / "secret";
    std::string copies = folder / "state/syscfg-editor";
    std::string save = copies + "/save-0123456789abcdef-Ab12Cd";
    std::string copy = save + "/system.cfg";
};

struct Outcome {
    int status = -1;
    std::string errors;
};

// Runs `program` with `args` in a child that first does `become`, with
// nothing in its environment but `environment`, its standard error caught.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment,
                   const std::function<bool()>& become) {
    int pipe[2];
    EXPECT_EQ(::pipe(pipe), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe[0]);
        ::dup2(pipe[1], STDERR_FILENO);
        if (!become()) ::_exit(120);
        std::vector<std::string> words = args;
        words.insert(words.begin(), program);
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables = environment;
        std::vector<char*> envp;
        for (auto& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(121);
    }
    ::close(pipe[1]);
    Outcome outcome;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        outcome.errors.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// As pkexec runs it: root, PKEXEC_UID naming the user who asked (or not).
Outcome RunAsPkexecDoes(const std::string& source, const std::string& destination,
                        const std::optional<std::string>& pkexecUid = std::to_string(kUser)) {
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    if (pkexecUid) environment.push_back("PKEXEC_UID=" + *pkexecUid);
    return RunProgram(MoveHelperPath(), {"--", source, destination}, environment,
                      [] { return true; });
}

// As the tests' stand-in for pkexec runs it: a set-user-ID copy of root's,
// started by the user, who is then the one it works for.
Outcome RunThroughStandIn(const HelperScene& scene, const std::string& source,
                          const std::string& destination,
                          const std::optional<std::string>& pkexecUid = std::nullopt) {
    const std::string bin = scene.folder / "bin";
    if (!Exists(bin)) {
        MakeOwnFolder(bin, 0755, 0);
        std::filesystem::copy_file(MoveHelperPath(), bin + "/syscfg-move-helper");
        Own(bin + "/syscfg-move-helper", 0);
        EXPECT_EQ(::chmod((bin + "/syscfg-move-helper").c_str(), 04755), 0);
        WriteFile(bin + "/pkexec",
                  "#!/bin/sh\nshift 2\nexec '" + bin + "/syscfg-move-helper' \"$@\"\n", 0755);
    }
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    if (pkexecUid) environment.push_back("PKEXEC_UID=" + *pkexecUid);
    return RunProgram(
        bin + "/pkexec", {"--disable-internal-agent", MoveHelperPath(), "--", source, destination},
        environment, [] {
            const gid_t group = kUser;
            return ::setgroups(1, &group) == 0 && ::setresgid(kUser, kUser, kUser) == 0 &&
                   ::setresuid(kUser, kUser, kUser) == 0;
        });
}

// Whether a set-user-ID program may run from the scene's folder.
bool SetUserIdRuns(const HelperScene& scene) {
    struct statvfs fs {};
    return ::statvfs(scene.folder.path().c_str(), &fs) == 0 && (fs.f_flag & ST_NOSUID) == 0;
}

constexpr const char* kNeedsRoot =
    "the helper runs as root and must refuse files of root's and of another user, which only "
    "root can make; CI runs as root";

TEST(MoveHelperTest, ReplacesTheFileKeepingOwnerAndModeAndRemovesOnlyTheCopy) {
    if (!RunningAsRoot()) GTEST_SKIP() << kNeedsRoot;
    for (const bool standIn : {false, true}) {
        SCOPED_TRACE(standIn ? "through the stand-in" : "as pkexec runs it");
        HelperScene scene;
        ASSERT_EQ(::chmod(scene.config.c_str(), 0640), 0);
        if (standIn && !SetUserIdRuns(scene)) continue;
        const Outcome outcome = standIn ? RunThroughStandIn(scene, scene.copy, scene.config)
                                        : RunAsPkexecDoes(scene.copy, scene.config);
        EXPECT_EQ(outcome.status, 0) << outcome.errors;
        EXPECT_EQ(outcome.errors, "");
        EXPECT_EQ(ReadFile(scene.config), kNewBytes);
        const struct stat st = StatOf(scene.config);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_FALSE(Exists(scene.copy));
        EXPECT_TRUE(ListFolder(scene.save).empty());
        EXPECT_EQ(ListFolder(scene.game), (std::vector<std::string>{"system.cfg", "victim.conf"}));
        EXPECT_EQ(ReadFile(scene.secret), "secret\n");
    }
}

// Each argument that would make root replace, read or remove a file other
// than the two that a save names. The helper refuses with one line that says
// why, and every file stays as it was.
TEST(MoveHelperTest, RefusesEveryOtherFile) {
    if (!RunningAsRoot()) GTEST_SKIP() << kNeedsRoot;
    struct Paths {
        std::string source;
        std::string destination;
    };
    const struct {
        const char* name;
        std::function<Paths(HelperScene&)> make;
        const char* said;
    } cases[] = {
        {"system.cfg a link to another file of root's",
         [](HelperScene& s) {
             ::unlink(s.config.c_str());
             EXPECT_EQ(::symlink("victim.conf", s.config.c_str()), 0);
             return Paths{s.copy, s.config};
         },
         "is a link"},
        {"a link among the folders",
         [](HelperScene& s) {
             EXPECT_EQ(::symlink(s.game.c_str(), (s.folder / "linked").c_str()), 0);
             return Paths{s.copy, s.folder / "linked/system.cfg"};
         },
         "is not the file's own path"},
        {"a way round through ..",
         [](HelperScene& s) {
             return Paths{s.copy, s.game + "/../game/system.cfg"};
         },
         "is not the file's own path"},
        {"another name than system.cfg",
         [](HelperScene& s) {
             return Paths{s.copy, s.victim};
         },
         "only a file named system.cfg"},
        {"system.cfg with a second name",
         [](HelperScene& s) {
             EXPECT_EQ(::link(s.config.c_str(), (s.game + "/second.cfg").c_str()), 0);
             return Paths{s.copy, s.config};
         },
         "more than one name"},
        {"system.cfg in a folder the user may change",
         [](HelperScene& s) {
             Own(s.game, kUser);
             return Paths{s.copy, s.config};
         },
         "without administrator rights"},
        {"a file of root's as the copy",
         [](HelperScene& s) {
             return Paths{s.secret, s.config};
         },
         "not in a save folder of the editor's"},
        {"a file of root's in the save folder",
         [](HelperScene& s) {
             WriteFile(s.save + "/secret", "secret\n", 0600);
             Own(s.save + "/secret", 0);
             return Paths{s.save + "/secret", s.config};
         },
         "is not the user's own"},
        {"the copy a link to root's file",
         [](HelperScene& s) {
             ::unlink(s.copy.c_str());
             EXPECT_EQ(::symlink(s.secret.c_str(), s.copy.c_str()), 0);
             Own(s.copy, kUser);
             return Paths{s.copy, s.config};
         },
         "is a link"},
        {"the copy a second name of root's file",
         [](HelperScene& s) {
             ::unlink(s.copy.c_str());
             EXPECT_EQ(::link(s.secret.c_str(), s.copy.c_str()), 0);
             return Paths{s.copy, s.config};
         },
         "more than one name"},
        {"the copy a pipe",
         [](HelperScene& s) {
             ::unlink(s.copy.c_str());
             EXPECT_EQ(::mkfifo(s.copy.c_str(), 0600), 0);
             Own(s.copy, kUser);
             return Paths{s.copy, s.config};
         },
         "is not a file"},
        {"a save folder that others may read",
         [](HelperScene& s) {
             EXPECT_EQ(::chmod(s.save.c_str(), 0755), 0);
             return Paths{s.copy, s.config};
         },
         "belongs to the user alone"},
        {"a save folder of root's",
         [](HelperScene& s) {
             Own(s.save, 0);
             return Paths{s.copy, s.config};
         },
         "belongs to the user alone"},
        {"a folder for copies of root's",
         [](HelperScene& s) {
             Own(s.copies, 0);
             return Paths{s.copy, s.config};
         },
         "belongs to the user alone"},
        {"a folder for copies that is a link",
         [](HelperScene& s) {
             EXPECT_EQ(::rename(s.copies.c_str(), (s.folder / "state/real").c_str()), 0);
             EXPECT_EQ(::symlink("real", s.copies.c_str()), 0);
             Own(s.copies, kUser);
             return Paths{s.copy, s.config};
         },
         "is a link or no folder"},
        {"a save folder that is a link",
         [](HelperScene& s) {
             const std::string real = s.copies + "/save-0123456789abcdef-Real00";
             EXPECT_EQ(::rename(s.save.c_str(), real.c_str()), 0);
             EXPECT_EQ(::symlink(real.c_str(), s.save.c_str()), 0);
             Own(s.save, kUser);
             return Paths{s.copy, s.config};
         },
         "is a link or no folder"},
        {"a folder not named as the editor's",
         [](HelperScene& s) {
             const std::string other = s.folder / "state/other";
             EXPECT_EQ(::rename(s.copies.c_str(), other.c_str()), 0);
             return Paths{other + "/save-0123456789abcdef-Ab12Cd/system.cfg", s.config};
         },
         "not in a save folder of the editor's"},
    };
    for (const auto& c : cases) {
        for (const bool standIn : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (standIn ? ", through the stand-in" : ""));
            HelperScene scene;
            if (standIn && !SetUserIdRuns(scene)) continue;
            const Paths paths = c.make(scene);
            const std::vector<std::string> game = ListFolder(scene.game);
            const Outcome outcome = standIn
                                        ? RunThroughStandIn(scene, paths.source, paths.destination)
                                        : RunAsPkexecDoes(paths.source, paths.destination);
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(outcome.errors.rfind("The helper refused: ", 0), 0u) << outcome.errors;
            EXPECT_NE(outcome.errors.find(c.said), std::string::npos) << outcome.errors;
            EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1)
                << outcome.errors;
            EXPECT_EQ(ReadFile(scene.victim), "victim\n");
            EXPECT_EQ(ReadFile(scene.secret), "secret\n");
            EXPECT_EQ(ListFolder(scene.game), game);
            if (!std::filesystem::is_symlink(scene.config)) {
                EXPECT_EQ(ReadFile(scene.config), kOldBytes);
            }
            EXPECT_TRUE(Exists(paths.source) || std::filesystem::is_symlink(paths.source));
        }
    }
}

// pkexec starts the helper in a folder of its own choosing, where a relative
// path would name some other file: a command line with one, without "--" or
// with more than two paths is not understood, and nothing is touched.
TEST(MoveHelperTest, TakesOnlyItsOwnCommandLine) {
    if (!RunningAsRoot()) GTEST_SKIP() << kNeedsRoot;
    HelperScene scene;
    const std::string relativeCopy = "state/syscfg-editor/save-0123456789abcdef-Ab12Cd/system.cfg";
    const struct {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"no --", {scene.copy, scene.config}},
        {"another option", {"-x", scene.copy, scene.config}},
        {"a relative copy", {"--", relativeCopy, scene.config}},
        {"a relative file", {"--", scene.copy, "game/system.cfg"}},
        {"a third path", {"--", scene.copy, scene.config, scene.victim}},
        {"one path", {"--", scene.config}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome =
            RunProgram(MoveHelperPath(), c.args, {"PKEXEC_UID=" + std::to_string(kUser)},
                       [&] { return ::chdir(scene.folder.path().c_str()) == 0; });
        EXPECT_EQ(outcome.status, 2) << outcome.errors;
        EXPECT_EQ(outcome.errors.rfind("usage: syscfg-move-helper -- ", 0), 0u) << outcome.errors;
        EXPECT_EQ(ReadFile(scene.config), kOldBytes);
        EXPECT_EQ(ReadFile(scene.victim), "victim\n");
        EXPECT_EQ(ReadFile(scene.copy), kNewBytes);
    }
}

// pkexec names the user who asked in PKEXEC_UID; root's run without it, and
// a user's run that names another, are not believed.
TEST(MoveHelperTest, WorksOnlyForTheUserWhoAsked) {
    if (!RunningAsRoot()) GTEST_SKIP() << kNeedsRoot;
    const struct {
        const char* name;
        bool standIn;
        std::optional<std::string> pkexecUid;
        const char* said;
    } cases[] = {
        {"root without PKEXEC_UID", false, std::nullopt, "runs only through pkexec"},
        {"PKEXEC_UID not a number", false, "65534x", "names no user"},
        {"PKEXEC_UID empty", false, "", "names no user"},
        {"PKEXEC_UID of no user of the system", false, "4242", "the user 4242 is unknown"},
        {"PKEXEC_UID of another user, who owns none of it", false, "1",
         "belongs to the user alone"},
        {"root named by a user", true, "0", "names another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HelperScene scene;
        if (c.standIn && !SetUserIdRuns(scene)) continue;
        const Outcome outcome =
            c.standIn ? RunThroughStandIn(scene, scene.copy, scene.config, c.pkexecUid)
                      : RunAsPkexecDoes(scene.copy, scene.config, c.pkexecUid);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.errors.find(c.said), std::string::npos) << outcome.errors;
        EXPECT_EQ(ReadFile(scene.config), kOldBytes);
        EXPECT_EQ(ReadFile(scene.copy), kNewBytes);
    }
}

// The editor's side: a game folder that the user may not add files to, the
// user's state folder, and a stand-in for pkexec in PATH that notes its
// arguments and does what the case says.
class ProtectedSaveTest : public WriterTest {
  protected:
    void SetUp() override {
        WriterTest::SetUp();
        for (const char* sub : {"game", "state", "bin"})
            ASSERT_EQ(::mkdir((folder / sub).c_str(), 0700), 0);
        config = folder / "game/system.cfg";
        WriteFile(config, kOldBytes, 0666);
        ASSERT_EQ(::chmod((folder / "game").c_str(), 0555), 0);
        if (RunningAsRoot()) {
            Own(folder / "game", 0);
            for (const char* sub : {"state", "bin"}) Own(folder / sub, kUser);
        }
        ConfigPath = U16(config);
        environment.Set("XDG_STATE_HOME", folder / "state");
    }
    void TearDown() override {
        ::chmod((folder / "game").c_str(), 0755);
        WriterTest::TearDown();
    }

    void FakePkexec(const std::string& then) {
        WriteFile(
            folder / "bin/pkexec",
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + folder / "bin/args" + "\"\n" + then + "\n",
            0755);
        environment.Set("PATH", (folder / "bin") + ":/usr/bin:/bin");
    }

    // The copies kept in `copies`, each save's in a folder of its own.
    static std::vector<std::string> CopiesIn(const std::string& copies) {
        std::vector<std::string> found;
        if (!Exists(copies)) return found;
        for (const std::string& save : ListFolder(copies))
            // Beside them, the versions that saves keep of their files.
            if (save.starts_with("save-"))
                for (const std::string& copy : ListFolder(copies + "/" + save))
                    found.push_back(copies + "/" + save + "/" + copy);
        return found;
    }
    std::vector<std::string> Copies() const { return CopiesIn(folder / "state/syscfg-editor"); }

    ScopedEnvironment environment;
};

constexpr const char* kNoPasswordWindow =
    "No window could be shown to ask for the administrator's password: no password agent (a "
    "polkit authentication agent) runs in this desktop session. GNOME and KDE Plasma have their "
    "own; on other desktops, install one (the package mate-polkit, lxpolkit or "
    "polkit-kde-agent-1), log in again, then save again.";

// pkexec is told never to ask in a terminal, and is given the file itself,
// links resolved, which its prompt shows. Without an agent it says so in one
// of two ways (the second where it would have asked in a terminal it lacks);
// both tell the player that no password window could be shown and which
// package gives one.
TEST_F(ProtectedSaveTest, WithoutAPasswordAgentTheSaveSaysWhichPackageGivesOne) {
    const std::string link = folder / "state/link.cfg";
    ASSERT_EQ(::symlink(config.c_str(), link.c_str()), 0);
    ConfigPath = U16(link);
    const struct {
        const char* name;
        const char* said;
    } cases[] = {
        {"no agent in the session",
         "Error executing command as another user: No authentication "
         "agent found."},
        {"no terminal for pkexec's own agent",
         "Error creating textual authentication agent: Error opening current controlling terminal "
         "for the process (`/dev/tty'): No such device or address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(folder / "bin/said", std::string(c.said) + "\n", 0644);
        FakePkexec("cat '" + folder / "bin/said" + "' >&2; exit 127");
        recorder.notices.clear();
        RunUnprivileged([&] {
            EXPECT_FALSE(WriteConfigFile(kNewLines));
            ASSERT_EQ(Copies().size(), 1u);
            const std::string copy = Copies().front();
            EXPECT_EQ(
                recorder.notices,
                (std::vector<std::string>{
                    kNoDirectAccess, MoveFailedKeeping(copy, std::string(kNoPasswordWindow) +
                                                                 " (pkexec: " + c.said + ")")}));
            EXPECT_EQ(ReadFile(folder / "bin/args"), "--disable-internal-agent\n" +
                                                         MoveHelperPath() + "\n--\n" + copy + "\n" +
                                                         config + "\n");
        });
        EXPECT_EQ(ReadFile(config), kOldBytes);
    }
}

// The helper replaces only a file named system.cfg with one name: for any
// other the password is not asked for in vain.
TEST_F(ProtectedSaveTest, AFileTheHelperWouldRefuseIsNotAskedFor) {
    FakePkexec("exit 0");
    ASSERT_EQ(::chmod((folder / "game").c_str(), 0755), 0);
    const std::string other = folder / "game/other.cfg";
    WriteFile(other, kOldBytes, 0666);
    ASSERT_EQ(::link(config.c_str(), (folder / "game/second.cfg").c_str()), 0);
    ASSERT_EQ(::chmod((folder / "game").c_str(), 0555), 0);
    const struct {
        const char* name;
        std::string path;
        std::string reason;
    } cases[] = {
        {"another name", other,
         "Only a file named system.cfg is saved with administrator rights, and \"" + other +
             "\" is not: nothing was asked for or changed."},
        {"a second name", config,
         "\"" + config +
             "\" has more than one name (hard links), and only a file with one is saved with "
             "administrator rights: nothing was asked for or changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.notices.clear();
        RunUnprivileged([&] {
            ConfigPath = U16(c.path);
            EXPECT_FALSE(WriteConfigFile(kNewLines));
            // The copy is named as the file is.
            std::string copy;
            for (const std::string& candidate : Copies())
                if (candidate.ends_with("/" + c.path.substr(c.path.rfind('/') + 1)))
                    copy = candidate;
            EXPECT_EQ(recorder.notices, (std::vector<std::string>{
                                            kNoDirectAccess, MoveFailedKeeping(copy, c.reason)}));
        });
        EXPECT_FALSE(Exists(folder / "bin/args")) << "pkexec was asked";
        EXPECT_EQ(ReadFile(c.path), kOldBytes);
    }
}

// A file system mounted read-only takes no save, not even an administrator's:
// the save says so at once and never asks for the password.
TEST_F(ProtectedSaveTest, AReadOnlyFileSystemFailsAtOnceWithoutAsking) {
    if (!RunningAsRoot())
        GTEST_SKIP() << "mounting a read-only file system needs root; CI runs as root";
    FakePkexec("exit 0");
    const std::string game = folder / "game";
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Mounts of the child's own, gone with it.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(game.c_str(), game.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, game.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            ::_exit(77);
        RunUnprivileged([&] {
            EXPECT_FALSE(WriteConfigFile(kNewLines));
            EXPECT_EQ(recorder.notices,
                      std::vector<std::string>{
                          "Cannot save: the folder \"" + game +
                          "\" is on a read-only file system (a disk mounted read-only), where no "
                          "one may change a file, not even an administrator. Nothing was "
                          "written."});
        });
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "this machine allows no read-only bind mount here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_FALSE(Exists(folder / "bin/args")) << "pkexec was asked";
    EXPECT_TRUE(Copies().empty());
    EXPECT_EQ(ReadFile(config), kOldBytes);
}

constexpr const char* kDismissed =
    "The request for administrator rights was dismissed, so nothing was changed.";

// sudo keeps HOME as root's: the state folder cannot be made there, so the
// copy goes to a private folder of the runtime folder, else of the temporary
// folder, and the message names it. One there that is not the user's own
// private folder is not used.
TEST_F(ProtectedSaveTest, WithAHomeTheUserCannotWriteTheCopyGoesToAPrivateFolder) {
    const std::string home = folder / "home";
    MakeOwnFolder(home, 0500, RunningAsRoot() ? 0 : ::getuid());
    environment.Remove("XDG_STATE_HOME");
    environment.Set("HOME", home);
    const std::string runtime = folder / "runtime";
    const std::string temp = folder / "tmp";
    MakeOwnFolder(runtime, 0700, RunningAsRoot() ? kUser : ::getuid());
    MakeOwnFolder(temp, 01777, RunningAsRoot() ? 0 : ::getuid());
    environment.Set("TMPDIR", temp);
    const std::string inTemp =
        temp + "/syscfg-editor-" + std::to_string(RunningAsRoot() ? kUser : ::getuid());
    FakePkexec("exit 126");

    const struct {
        const char* name;
        bool runtimeSet;
        std::function<void()> prepare;
        std::string kept;  // empty: refused
    } cases[] = {
        {"the runtime folder", true, [] {}, runtime + "/syscfg-editor"},
        {"the temporary folder", false, [] {}, inTemp},
        {"the temporary folder's, not private", false,
         [&] { ASSERT_EQ(::chmod(inTemp.c_str(), 0755), 0); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.runtimeSet) {
            environment.Set("XDG_RUNTIME_DIR", runtime);
        } else {
            environment.Remove("XDG_RUNTIME_DIR");
        }
        c.prepare();
        recorder.notices.clear();
        RunUnprivileged([&] {
            EXPECT_FALSE(WriteConfigFile(kNewLines));
            if (c.kept.empty()) {
                // The version that the save keeps first has nowhere to go
                // either, and that ends the save.
                EXPECT_EQ(
                    recorder.notices,
                    std::vector<std::string>{program_texts::Utf8(program_texts::KeepVersionFailed(
                        U16("Cannot create file \"" + inTemp +
                            "\". The folder is not a private folder of this user")))});
                return;
            }
            const std::vector<std::string> copies = CopiesIn(c.kept);
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(ReadFile(copies.front()), kNewBytes);
            EXPECT_EQ(StatOf(c.kept).st_mode & 07777, 0700u);
            EXPECT_EQ(recorder.notices,
                      (std::vector<std::string>{kNoDirectAccess,
                                                MoveFailedKeeping(copies.front(), kDismissed)}));
        });
        EXPECT_FALSE(Exists(home + "/.local"));
    }
}

// Each failed save keeps its copy and lets go of the older ones of the same
// file: three failures leave one, with the last text. Another file's copy
// stays.
TEST_F(ProtectedSaveTest, OnlyTheNewestCopyOfAFileIsKept) {
    FakePkexec("exit 126");
    const std::string another = folder / "game/another/system.cfg";
    ASSERT_EQ(::chmod((folder / "game").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder / "game/another").c_str(), 0755), 0);
    WriteFile(another, kOldBytes, 0666);
    ASSERT_EQ(::chmod((folder / "game/another").c_str(), 0555), 0);
    ASSERT_EQ(::chmod((folder / "game").c_str(), 0555), 0);
    RunUnprivileged([&] {
        ConfigPath = U16(another);
        EXPECT_FALSE(WriteConfigFile({u"another"}));
    });
    ASSERT_EQ(Copies().size(), 1u);
    const std::string anotherCopy = Copies().front();
    for (const char16_t* text : {u"first", u"second", u"third"}) {
        RunUnprivileged([&] { EXPECT_FALSE(WriteConfigFile({text})); });
    }
    std::vector<std::string> copies = Copies();
    ASSERT_EQ(copies.size(), 2u);
    copies.erase(std::find(copies.begin(), copies.end(), anotherCopy));
    EXPECT_EQ(ReadFile(copies.front()), "third\r\n");
    EXPECT_EQ(ReadFile(anotherCopy), "another\r\n");
    ::chmod((folder / "game").c_str(), 0755);
    ::chmod((folder / "game/another").c_str(), 0755);
}

}  // namespace
