/*
 * Starts a private Xvfb as a child process and learns its display through a pipe. Start finds the
 * program in PATH and makes a close-on-exec pipe, then forks; the child keeps only the write end
 * across exec and passes its number to -displayfd. The parent closes its own write end, then reads
 * until a newline or a timeout. On failure the child is stopped, and it is stopped again when the
 * XvfbServer is destroyed. UnusedDisplay scans for a display number that has neither a lock file
 * nor a socket.
 */
#include "tests/support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace {

// Generous: a loaded CI machine runs many of these servers at once.
constexpr int kStartTimeoutMs = 30'000;

std::string FindInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty PATH entry, as in "a::b" or a trailing ":", stands for the current folder.
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    // An empty result is how Start learns that Xvfb is missing.
    return {};
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecServer(const std::string& program, int readyFd, const std::string& fdText,
                             const std::string& screen, pid_t parent) {
    // The server must not outlive a test that crashes, nor one that ended
    // before the request took hold.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent pid was taken before fork; a different parent here means it already died and the
    // child was reparented, so no death signal would ever arrive.
    if (getppid() != parent) _exit(1);
    // The pipe was made with O_CLOEXEC; clearing the flag on the write end alone lets Xvfb inherit
    // it across exec, while the read end still closes.
    fcntl(readyFd, F_SETFD, 0);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    // Stderr is left open, so Xvfb's own messages still reach the test output that the error texts
    // point to.
    dup2(devNull, STDOUT_FILENO);
    execl(program.c_str(), "Xvfb", "-displayfd", fdText.c_str(), "-nolisten", "tcp", "-noreset",
          "-screen", "0", screen.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails.
    _exit(127);
}

// Xvfb writes its display number and a newline to the -displayfd pipe once it
// accepts connections; the pipe closes without them when it fails.
std::string ReadDisplayNumber(int readyFd, std::string& error) {
    std::string number;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (number.empty() || number.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{readyFd, POLLIN, 0};
        // A poll result of 0 means the time left ran out before Xvfb wrote anything more.
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) == 0) {
            error =
                "Xvfb did not become ready within " + std::to_string(kStartTimeoutMs / 1000) + " s";
            return {};
        }
        char buffer[16];
        const ssize_t got = read(readyFd, buffer, sizeof buffer);
        // A read of 0 is end of file: every write end is closed, which happens once Xvfb exits,
        // because the parent has already closed its copy.
        if (got <= 0) {
            error = "Xvfb exited before it was ready (see its messages above)";
            return {};
        }
        number.append(buffer, static_cast<std::size_t>(got));
    }
    // Drops the trailing newline: "5\n" becomes "5".
    number.pop_back();
    return number;
}

void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    // Up to 100 waits of 50 ms, about 5 s in all, for the server to end after SIGTERM before it is
    // killed.
    for (int tries = 0; tries < 100; ++tries) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    // The blocking wait reaps the child, so no zombie is left behind.
    waitpid(pid, nullptr, 0);
}

}  // namespace

std::unique_ptr<XvfbServer> XvfbServer::Start(std::string& error, const std::string& screen) {
    const std::string program = FindInPath("Xvfb");
    if (program.empty()) {
        error = "Xvfb is not installed (not found in PATH): install the xvfb package";
        return nullptr;
    }
    int pipeFds[2];
    // O_CLOEXEC on both ends keeps any other program this process starts from holding the pipe
    // open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = "cannot make a pipe for Xvfb";
        return nullptr;
    }
    // The child has the same descriptor number after fork, so this text names the write end inside
    // Xvfb.
    const std::string readyFd = std::to_string(pipeFds[1]);
    // Taken before fork so that the child can tell whether its parent has already gone.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) ExecServer(program, pipeFds[1], readyFd, screen, parent);
    // Both the child and a failed fork need this end closed in the parent; while it stays open,
    // read never sees end of file when Xvfb dies.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        error = "cannot start Xvfb: fork failed";
        return nullptr;
    }
    const std::string number = ReadDisplayNumber(pipeFds[0], error);
    close(pipeFds[0]);
    if (number.empty()) {
        // After a timeout the server may still be running; Stop kills and reaps it.
        Stop(pid);
        return nullptr;
    }
    // Display number "7" becomes the name ":7".
    return std::make_unique<XvfbServer>(pid, ":" + number);
}

XvfbServer::~XvfbServer() {
    Stop(pid_);
}

std::string UnusedDisplay() {
    // X servers hold a lock file and a socket named after their number.
    for (int number = 4000;; ++number) {
        const std::string n = std::to_string(number);
        struct stat info {};
        if (stat(("/tmp/.X" + n + "-lock").c_str(), &info) != 0 &&
            stat(("/tmp/.X11-unix/X" + n).c_str(), &info) != 0) {
            return ":" + n;
        }
    }
}
