/*
 * Builds the on-disk scenes that save tests run against, and the child processes that run a save
 * or disturb it. SaveScene lays out game, runtime and bin folders under a root, writes the old
 * file, puts a pkexec script in bin, and sets links or ownership for the route; Enter then points
 * ConfigPath and the environment at that scene. NoPrivateMounts and RunOnSmallFileSystem share
 * EnterPrivateMounts and MountSmallFileSystem. The first tries that setup once in a forked child;
 * the second runs it through RunInChild and then, as root, drops to kUnprivilegedId. SaveProcess
 * forks a save into its own process group and reaps the whole group after KillAfter or Finish,
 * while ExpectFailedSave saves in the calling process and checks that nothing changed.
 */
#include "save_scene.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "file_tests.h"

namespace testing_support {

namespace {

// mkdir's mode is masked by the umask, so chmod follows to set exactly `mode`. Only root may hand
// a folder to another user; otherwise it stays with the caller.
void MakeFolder(const std::string& path, mode_t mode, uid_t owner) {
    if (::mkdir(path.c_str(), mode) != 0 || ::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot make " + path);
    if (RunningAsRoot() && ::chown(path.c_str(), owner, owner) != 0)
        throw std::runtime_error("cannot chown " + path);
}

void GiveToRoot(const std::string& path) {
    if (::chown(path.c_str(), 0, 0) != 0) throw std::runtime_error("cannot chown " + path);
}

// Uses _exit, so the forked child runs none of the test process's exit handlers; exit status 3
// marks a failed setup.
[[noreturn]] void FailSetUp(const char* what) {
    std::fprintf(stderr, "cannot set up the child: %s: %s\n", what, std::strerror(errno));
    ::_exit(3);
}

// True only when the whole text goes out in one write; a failed open or short write is false, and
// the descriptor is closed either way.
bool WriteProcFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool written =
        fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) ::close(fd);
    return written;
}

// Gives this process mounts of its own, in a user namespace of its own where
// the tests are not root. Null when it did, else the step that failed, with
// errno saying why.
const char* EnterPrivateMounts() {
    // The ids are read before unshare, because inside a new user namespace they read as unmapped
    // until the maps are written.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (RunningAsRoot()) {
        if (::unshare(CLONE_NEWNS) != 0) return "unshare";
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "unshare";
        // Linux requires setgroups to be denied before an unprivileged process writes gid_map;
        // each map makes the caller id 0 in the namespace, for one id.
        if (!WriteProcFile("/proc/self/setgroups", "deny")) return "/proc/self/setgroups";
        if (!WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1"))
            return "/proc/self/uid_map";
        if (!WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return "/proc/self/gid_map";
    }
    // Recursive private propagation keeps the tmpfs mounted later from reaching the parent's mount
    // namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "mount --make-rprivate /";
    return nullptr;
}

// Puts a tmpfs of `bytes` over `mountPoint`, for the unprivileged user.
bool MountSmallFileSystem(const std::string& mountPoint, std::size_t bytes) {
    // For example, 65536 bytes gives "size=65536,mode=0755"; as root, the tmpfs root also goes to
    // kUnprivilegedId so the dropped user can write there.
    std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (RunningAsRoot())
        options +=
            ",uid=" + std::to_string(kUnprivilegedId) + ",gid=" + std::to_string(kUnprivilegedId);
    return ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

}  // namespace

void PrintTo(Route route, std::ostream* out) {
    switch (route) {
        case Route::kAtomic:
            *out << "Atomic";
            break;
        case Route::kInPlace:
            *out << "InPlace";
            break;
        case Route::kTempFolder:
            *out << "TempFolder";
            break;
    }
}

SaveScene::SaveScene(Route route, const std::string& root, const std::string& oldBytes,
                     const std::string& moveHelper)
    : route_(route),
      game_(root + "/game"),
      temp_(root + "/runtime"),
      bin_(root + "/bin"),
      config_(game_ + "/system.cfg") {
    const uid_t user = kUnprivilegedId;
    MakeFolder(game_, 0755, user);
    MakeFolder(temp_, 0700, user);
    MakeFolder(bin_, 0755, user);
    WriteFile(config_, oldBytes);
    // pkexec runs the helper with administrator rights; as root the stand-in
    // does the same through a set-user-ID copy of it.
    if (RunningAsRoot()) {
        const std::string helper = bin_ + "/syscfg-move-helper";
        std::filesystem::copy_file(moveHelper, helper);
        GiveToRoot(helper);
        if (::chmod(helper.c_str(), 04755) != 0) throw std::runtime_error("cannot chmod " + helper);
        WriteFile(bin_ + "/pkexec", "#!/bin/sh\nshift 2\nexec '" + helper + "' \"$@\"\n", 0755);
    } else {
        WriteFile(bin_ + "/pkexec", "#!/bin/sh\nshift\nexec \"$@\"\n", 0755);
    }
    switch (route) {
        case Route::kAtomic:
            break;
        case Route::kInPlace:
            // The second hard link raises the link count to two; ExpectedGameListing then expects
            // "links" beside the file.
            MakeFolder(game_ + "/links", 0755, user);
            if (::link(config_.c_str(), (game_ + "/links/system.cfg").c_str()) != 0)
                throw std::runtime_error("cannot link " + config_);
            break;
        case Route::kTempFolder:
            // The saver must not be able to create files in the game folder: as root that comes
            // from root ownership, otherwise from mode 0555. In the latter case CanComplete is
            // false.
            if (RunningAsRoot()) {
                GiveToRoot(config_);
                GiveToRoot(game_);
            } else if (::chmod(game_.c_str(), 0555) != 0) {
                throw std::runtime_error("cannot chmod " + game_);
            }
            break;
    }
}

std::vector<std::string> SaveScene::ExpectedGameListing() const {
    if (route_ == Route::kInPlace) return {"links", "system.cfg"};
    return {"system.cfg"};
}

bool SaveScene::CanComplete() const {
    return route_ != Route::kTempFolder || RunningAsRoot();
}

void SaveScene::Enter() const {
    // Changes process-wide state and restores none of it.
    ConfigPath = U16(config_);
    ::setenv("XDG_STATE_HOME", temp_.c_str(), 1);
    ::setenv("PATH", (bin_ + ":/usr/bin:/bin").c_str(), 1);
}

std::string NoPrivateMounts() {
    // The lambda runs once per program; its result, an empty string or a failure text, is cached
    // for every later call.
    static const std::string reason = [] {
        const TempFolder mountPoint;
        int channel[2];
        if (::pipe(channel) != 0) return std::string("no pipe to ask a child process through");
        // Flushing before fork keeps buffered output from being written twice, once by each
        // process.
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(channel[0]);
            const char* failed = EnterPrivateMounts();
            if (failed == nullptr && !MountSmallFileSystem(mountPoint.path(), 64 * 1024))
                failed = "mount tmpfs";
            if (failed == nullptr) ::_exit(0);
            // strerror reads errno right after the failing step, before anything else can change
            // it.
            const std::string why = std::string(failed) + ": " + std::strerror(errno);
            [[maybe_unused]] const ssize_t sent = ::write(channel[1], why.data(), why.size());
            ::_exit(1);
        }
        ::close(channel[1]);
        std::string why;
        char buffer[256];
        // Reads until EOF, which comes once the child exits, because the parent closed its own
        // write end first.
        for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            why.append(buffer, static_cast<std::size_t>(n));
        ::close(channel[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::string();
        // A child killed by a signal writes nothing, so `why` is empty then.
        return "this system gives the tests no mounts of their own (" +
               (why.empty() ? "the child process that tried died" : why) +
               "), as in a chroot or a container without the right to mount; "
               "FullDiskTest in config_seams_test fills the disk through a stand-in for write "
               "instead";
    }();
    return reason;
}

void RunOnSmallFileSystem(const std::string& mountPoint, std::size_t bytes,
                          const std::function<void()>& body) {
    RunInChild(
        [&] {
            if (const char* failed = EnterPrivateMounts()) FailSetUp(failed);
            if (!MountSmallFileSystem(mountPoint, bytes)) FailSetUp("mount tmpfs");
            // Groups, then gid, then uid: once the uid is dropped, the groups and gid can no
            // longer be changed. Mounting comes before this because it needs the privilege given
            // up here.
            if (RunningAsRoot() &&
                (::setgroups(0, nullptr) != 0 ||
                 ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
                 ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0))
                FailSetUp("setresuid");
        },
        body);
}

SaveProcess::SaveProcess(const SaveScene& scene, ConfigLines lines, MarkedReadOnly markedReadOnly)
    : scene_(scene), lines_(std::move(lines)), markedReadOnly_(markedReadOnly) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

void SaveProcess::Start(const std::string& stopAt) {
    std::fflush(nullptr);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    // Both the child and the parent call setpgid, so the group exists whichever runs first;
    // KillAfter's kill(-pid_) relies on it.
    if (pid_ == 0) {
        ::setpgid(0, 0);
        if (RunningAsRoot() &&
            (::setgroups(0, nullptr) != 0 ||
             ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
             ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0))
            ::_exit(3);
        scene_.Enter();
        SetNoticePresenter([](std::u16string_view) {});
        std::optional<StepAction> stop;
        // The step action raises SIGKILL at the named step, as if the save were killed from
        // outside.
        if (!stopAt.empty()) stop.emplace(stopAt, [] { ::raise(SIGKILL); });
        // Exit codes: 0 saved, 1 the save failed, 3 dropping privileges failed; Finish returns the
        // raw wait status.
        const bool saved = WriteConfigFile(lines_, nullptr, markedReadOnly_);
        ::_exit(saved ? 0 : 1);
    }
    ::setpgid(pid_, pid_);
    started_ = Clock::now();
}

void SaveProcess::KillAfter(Clock::duration delay) {
    // sleep_until returns at once when that instant has passed, so an overdue kill happens
    // immediately.
    std::this_thread::sleep_until(started_ + delay);
    ::kill(-pid_, SIGKILL);
    Reap();
}

int SaveProcess::Finish() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    Reap();
    return status;
}

void SaveProcess::Reap() {
    // Waits for any member of the group until none is left (ECHILD); EINTR retries.
    while (::waitpid(-pid_, nullptr, 0) > 0 || errno == EINTR) {
    }
}

std::vector<std::string> FailureNotices(Route route, const std::string& error) {
    // The temporary-folder route reports two notices, the direct routes one.
    if (route == Route::kTempFolder) return {kNoDirectAccess, kCannotContinue + error};
    return {kWriteAccess + error};
}

std::vector<std::string> WithSaveFoldersUnnamed(std::vector<std::string> notices) {
    static const std::regex saveFolder("/syscfg-editor/save-[0-9a-f]{16}-[A-Za-z0-9]{6}/");
    for (std::string& notice : notices)
        notice = std::regex_replace(notice, saveFolder, "/syscfg-editor/save-*/");
    return notices;
}

void ExpectFailedSave(const SaveScene& scene, const ConfigLines& lines, const std::string& oldBytes,
                      const std::vector<std::string>& notices) {
    // The recorder must exist before the save so that every notice is captured.
    NoticeRecorder recorder;
    scene.Enter();
    EXPECT_FALSE(WriteConfigFile(lines));
    EXPECT_EQ(WithSaveFoldersUnnamed(recorder.notices), notices);
    EXPECT_EQ(ReadFile(scene.config()), oldBytes);
    // On the in-place route the second link must also hold the old bytes, showing that the shared
    // file was left untouched.
    if (scene.route() == Route::kInPlace) {
        EXPECT_EQ(ReadFile(scene.game() + "/links/system.cfg"), oldBytes);
    }
    EXPECT_EQ(ListFolder(scene.game()), scene.ExpectedGameListing());
}

}  // namespace testing_support
