/*
 * These are the POSIX forms of the test helpers for files, folders, links, the current folder and
 * notices, plus ways to run a case in a forked child. When the tests run as root, each file and
 * folder made here is given to kUnprivilegedId, so a child that has become that user can still use
 * them. RunInChild forks. The child runs prepare and then body, and exits with 1 if the child
 * recorded a gtest failure. The parent waits and turns any non-zero status into a failure of its
 * own.
 */
#include "test_support_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/program_texts.h"

namespace testing_support {

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

// Only root may give a file to another user, so the chown happens only then.
TempFolder::TempFolder() : path_(PathText(folder_.path())) {
    if (RunningAsRoot() && ::chown(path_.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
        throw std::runtime_error("chown of the test folder failed");
}

std::string TempFolder::operator/(std::string_view name) const {
    // A "/" inside `name` is already this system's separator, so it passes through as it is.
    return path_ + "/" + std::string(name);
}

std::string NativePath(std::string_view path) {
    return std::string(path);
}

void WriteFile(const std::string& path, std::string_view bytes) {
    // Files made without an explicit mode get 0644.
    WriteFile(path, bytes, 0644);
}

void WriteFile(const std::string& path, std::string_view bytes, mode_t mode) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // chmod sets the mode exactly, whatever the umask did at creation. Checking the stream after
    // close also catches a write that failed while flushing.
    if (!out || ::chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot write " + path);
    if (RunningAsRoot() && ::chown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
        throw std::runtime_error("cannot chown " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still counts.
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> SaveLeftoversIn(const std::string& folder) {
    std::vector<std::string> names = ListFolder(folder);
    // "history" holds the versions that saves keep on purpose, so it is not a leftover.
    std::erase(names, std::string("history"));
    return names;
}

void MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + path);
    if (RunningAsRoot() && ::chown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
        throw std::runtime_error("cannot chown " + path);
}

void RemoveEntry(const std::string& path) {
    // On POSIX, remove deletes a file, a link or an empty folder.
    if (::remove(path.c_str()) != 0) throw std::runtime_error("cannot remove " + path);
}

void SetFileSize(const std::string& path, std::uint64_t size) {
    // truncate grows the file with zeros or cuts it to `size`.
    if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0)
        throw std::runtime_error("cannot resize " + path);
}

bool CanMakeFileLinks() {
    // POSIX systems make symbolic links, so nothing is tested here.
    return true;
}

void MakeFileLink(const std::string& target, const std::string& link) {
    if (::symlink(target.c_str(), link.c_str()) != 0)
        throw std::runtime_error("cannot link " + link);
}

InFolder::InFolder(const std::string& folder) {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd) || ::chdir(folder.c_str()) != 0)
        throw std::runtime_error("cannot change to " + folder);
    // previous_ is set only after chdir has succeeded. A throw above leaves no object, so no
    // destructor runs.
    previous_ = cwd;
}

InFolder::~InFolder() {
    // A destructor must not throw, so failing to go back is recorded as a test failure.
    if (::chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot change back to " << previous_;
}

// The program's own sentence for it: POSIX has none.
std::string SharingViolationSentence() {
    return program_texts::Utf8(program_texts::kSharingViolation);
}

// Unlike Exists, stat follows links and reports on their target.
struct stat StatOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
    return st;
}

NoticeRecorder::NoticeRecorder() {
    // The lambda captures this, so the destructor must clear the presenter before the recorder is
    // gone.
    SetNoticePresenter([this](std::u16string_view text) { notices.push_back(ToUtf8(text)); });
}

NoticeRecorder::~NoticeRecorder() {
    SetNoticePresenter(nullptr);
}

void RunInChild(const std::function<void()>& prepare, const std::function<void()>& body) {
    // Anything still buffered would otherwise be written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // An ASSERT returns from this function, so the parent does not wait for a child that was never
    // made.
    ASSERT_GE(pid, 0) << std::strerror(errno);
    if (pid == 0) {
        prepare();
        body();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit code 3 from BecomeUser or setrlimit also lands here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the case failed in its child process (see above), status " << status;
}

std::string MoveHelperPath() {
    char buffer[PATH_MAX];
    // readlink does not add a terminator, so the length n bounds the string.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    const std::string self(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    // The helper is looked for in the folder that holds the test executable.
    return self.substr(0, self.rfind('/')) + "/syscfg-move-helper";
}

namespace {

// In a child process: ends it when it cannot become the user.
void BecomeUser(uid_t uid, const std::vector<gid_t>& groups) {
    // setgroups and setresgid need root, so they come before setresuid, which gives root up.
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(uid, uid, uid) != 0 ||
        ::setresuid(uid, uid, uid) != 0) {
        std::fprintf(stderr, "cannot become uid %u: %s\n", uid, std::strerror(errno));
        ::_exit(3);
    }
}

}  // namespace

void RunAsUser(uid_t uid, const std::vector<gid_t>& groups, const std::function<void()>& body) {
    RunInChild([uid, &groups] { BecomeUser(uid, groups); }, body);
}

void RunUnprivileged(const std::function<void()>& body) {
    if (RunningAsRoot()) {
        // The empty list leaves the user with no supplementary groups.
        RunAsUser(kUnprivilegedId, {}, body);
    } else {
        // Even without a user to change to, the body runs in a child, so changes to the process
        // stay out of the runner.
        RunInChild([] {}, body);
    }
}

void RunWithFileSizeLimit(rlim_t limit, const std::function<void()>& body) {
    RunInChild(
        [limit] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit rl{limit, limit};
            if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(3);
            // The limit is set while still root. Soft and hard are equal, and an unprivileged
            // process cannot raise its hard limit, so the user keeps the limit.
            if (RunningAsRoot()) BecomeUser(kUnprivilegedId, {});
        },
        body);
}

}  // namespace testing_support
