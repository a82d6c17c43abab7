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
#include <stdexcept>
#include <thread>
#include <utility>

#include "config/platform.h"

namespace testing_support {

namespace {

void MakeFolder(const std::string& path, mode_t mode, uid_t owner) {
    if (::mkdir(path.c_str(), mode) != 0 || ::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot make " + path);
    if (RunningAsRoot() && ::chown(path.c_str(), owner, owner) != 0)
        throw std::runtime_error("cannot chown " + path);
}

void GiveToRoot(const std::string& path) {
    if (::chown(path.c_str(), 0, 0) != 0) throw std::runtime_error("cannot chown " + path);
}

[[noreturn]] void FailSetUp(const char* what) {
    std::fprintf(stderr, "cannot set up the child: %s: %s\n", what, std::strerror(errno));
    ::_exit(3);
}

void WriteProcFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        FailSetUp(path.c_str());
    ::close(fd);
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

SaveScene::SaveScene(Route route, const std::string& root, const std::string& oldBytes)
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
        std::filesystem::copy_file(MoveHelperPath(), helper);
        GiveToRoot(helper);
        if (::chmod(helper.c_str(), 04755) != 0) throw std::runtime_error("cannot chmod " + helper);
        WriteFile(bin_ + "/pkexec", "#!/bin/sh\nshift\nexec '" + helper + "' \"$@\"\n", 0755);
    } else {
        WriteFile(bin_ + "/pkexec", "#!/bin/sh\nexec \"$@\"\n", 0755);
    }
    switch (route) {
        case Route::kAtomic:
            break;
        case Route::kInPlace:
            MakeFolder(game_ + "/links", 0755, user);
            if (::link(config_.c_str(), (game_ + "/links/system.cfg").c_str()) != 0)
                throw std::runtime_error("cannot link " + config_);
            break;
        case Route::kTempFolder:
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
    ConfigPath = U16(config_);
    ::setenv("XDG_RUNTIME_DIR", temp_.c_str(), 1);
    ::setenv("PATH", (bin_ + ":/usr/bin:/bin").c_str(), 1);
}

void RunOnSmallFileSystem(const std::string& mountPoint, std::size_t bytes,
                          const std::function<void()>& body) {
    RunInChild(
        [&] {
            const uid_t uid = ::getuid();
            const gid_t gid = ::getgid();
            if (RunningAsRoot()) {
                if (::unshare(CLONE_NEWNS) != 0) FailSetUp("unshare");
            } else {
                if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) FailSetUp("unshare");
                WriteProcFile("/proc/self/setgroups", "deny");
                WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
                WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
            }
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                FailSetUp("mount --make-rprivate /");
            std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
            if (RunningAsRoot())
                options += ",uid=" + std::to_string(kUnprivilegedId) +
                           ",gid=" + std::to_string(kUnprivilegedId);
            if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) != 0)
                FailSetUp("mount tmpfs");
            if (RunningAsRoot() &&
                (::setgroups(0, nullptr) != 0 ||
                 ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
                 ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0))
                FailSetUp("setresuid");
        },
        body);
}

SaveProcess::SaveProcess(const SaveScene& scene, ConfigLines lines)
    : scene_(scene), lines_(std::move(lines)) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

void SaveProcess::Start(const std::string& stopAt) {
    std::fflush(nullptr);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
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
        if (!stopAt.empty()) stop.emplace(stopAt, [] { ::raise(SIGKILL); });
        const bool saved = WriteConfigFile(lines_);
        ::_exit(saved ? 0 : 1);
    }
    ::setpgid(pid_, pid_);
    started_ = Clock::now();
}

void SaveProcess::KillAfter(Clock::duration delay) {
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
    while (::waitpid(-pid_, nullptr, 0) > 0 || errno == EINTR) {
    }
}

StepAction* StepAction::active_ = nullptr;

StepAction::StepAction(std::string step, std::function<void()> action)
    : step_(std::move(step)), action_(std::move(action)) {
    active_ = this;
    platform::SetStepHook(&StepAction::Hook);
}

StepAction::~StepAction() {
    platform::SetStepHook(nullptr);
    active_ = nullptr;
}

void StepAction::Hook(const char* step) {
    if (active_ == nullptr || active_->done_ || active_->step_ != step) return;
    active_->done_ = true;
    active_->action_();
}

std::string ConfigBytes(std::size_t size, int seed) {
    ConfigLines lines = {u"-- Aion client settings --", u"version = 4.7",
                         u"edition " + U16(std::to_string(seed))};
    std::size_t total = 0;
    for (int i = 0; total < size; ++i) {
        const std::u16string line = u"g_option_" + U16(std::to_string(i)) + u" = \"" +
                                    U16(std::to_string((i * 7919 + seed * 104729) % 100000)) +
                                    u"\"";
        total += line.size() + 2;
        lines.push_back(line);
    }
    return EncodeConfigLines(lines);
}

ConfigLines DecodedLines(const std::string& bytes) {
    ConfigLines lines;
    DecodeConfigBytes(bytes, lines);
    return lines;
}

}  // namespace testing_support
