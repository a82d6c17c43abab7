// The Linux program started as a script starts it: standard input from a
// file, the output streams into files, no display, and as the unprivileged
// user when the tests run as root, since permissions decide several cases.
#include "started_program_posix.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "config/config_file.h"
#include "started_program.h"
#include "tests/config/test_support_posix.h"
#include "tests/support/xvfb_server.h"

using testing_support::kUnprivilegedId;
using testing_support::RunningAsRoot;

namespace {

// A program that has not ended by then is taken for hung: a command never
// waits for anything but its files.
constexpr auto kRunTimeout = std::chrono::seconds(60);

void GiveToUser(const std::filesystem::path& path) {
    if (RunningAsRoot() && ::chown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
        throw std::runtime_error("cannot give " + PathText(path) + " to the unprivileged user");
}

// In the child between fork and exec: no allocation, only calls that are
// safe there.
[[noreturn]] void Fail(const char* what) {
    const int error = errno;
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, what, std::strlen(what));
    n = ::write(STDERR_FILENO, ": ", 2);
    const char* why = std::strerror(error);
    n = ::write(STDERR_FILENO, why, std::strlen(why));
    ::_exit(126);
}

// Waits for `pid` to end, until the deadline; its wait status, or nothing.
std::optional<int> WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) throw std::runtime_error("pidfd_open failed");
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ended{pidfd, POLLIN, 0};
        const int ready = ::poll(&ended, 1, static_cast<int>(left.count()));
        if (ready > 0 || (ready < 0 && errno != EINTR)) break;
    }
    ::close(pidfd);
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    return std::nullopt;
}

}  // namespace

std::filesystem::path ProgramPath() {
    return SYSCFG_EDITOR_PROGRAM;
}

std::string AsPrinted(std::string_view text) {
    return std::string(text);
}

namespace {

enum class User { kUnprivileged, kTheTests };
enum class Input { kFile, kTerminal };

// A pseudo-terminal that the child takes as its controlling terminal and its
// standard input; nothing is ever typed into it.
class Terminal {
  public:
    Terminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("cannot make a pseudo-terminal");
        name_ = ::ptsname(master_);
    }
    ~Terminal() { ::close(master_); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    const std::string& name() const { return name_; }

  private:
    int master_;
    std::string name_;
};

Finished Run(const std::vector<std::string>& words, const std::filesystem::path& folder,
             const std::string& inputBytes, const Environment& environment, User user,
             Input inputKind) {
    const TestFolder streams;
    GiveToUser(streams.path());
    const std::filesystem::path input = streams.Write("input", inputBytes);
    const std::filesystem::path output = streams.Path("output");
    const std::filesystem::path errors = streams.Path("errors");
    std::optional<Terminal> terminal;
    if (inputKind == Input::kTerminal) terminal.emplace();

    std::vector<std::string> arguments = words;
    std::vector<char*> argv;
    for (std::string& word : arguments) argv.push_back(word.data());
    argv.push_back(nullptr);

    // The commands need no display: none is given unless a case asks.
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text = *variable;
        const std::string_view name = text.substr(0, text.find('='));
        bool replaced = name == "DISPLAY" || name == "WAYLAND_DISPLAY" ||
                        name == "QT_QPA_PLATFORM" || name == "LC_ALL";
        for (const auto& [set, value] : environment) replaced = replaced || name == set;
        if (!replaced) variables.emplace_back(text);
    }
    variables.push_back("LC_ALL=C");
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    const std::string folderPath = folder.string();
    const std::string inputPath = terminal ? terminal->name() : input.string();
    const std::string outputPath = output.string();
    const std::string errorsPath = errors.string();
    const bool dropRights = user == User::kUnprivileged && RunningAsRoot();

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // A session of its own, with no terminal but the one it is given: a
        // script run from cron has none.
        ::setsid();
        const int in = ::open(inputPath.c_str(), O_RDWR | O_NOCTTY);
        if (in < 0) Fail("cannot open standard input");
        if (terminal && ::ioctl(in, TIOCSCTTY, 0) != 0) Fail("cannot take the terminal");
        if (dropRights && (::setgroups(0, nullptr) != 0 ||
                           ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
                           ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0))
            Fail("cannot become the unprivileged user");
        const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0) Fail("cannot open the output streams");
        if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
            ::dup2(err, STDERR_FILENO) < 0)
            Fail("cannot give the streams");
        if (::chdir(folderPath.c_str()) != 0) Fail("cannot enter the case's folder");
        ::execvpe(argv[0], argv.data(), envp.data());
        Fail("cannot start the program");
    }

    Finished finished;
    const std::optional<int> status =
        WaitUntil(pid, std::chrono::steady_clock::now() + kRunTimeout);
    if (!status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    } else if (WIFEXITED(*status)) {
        finished.exitCode = WEXITSTATUS(*status);
    } else {
        finished.exitCode = 128 + WTERMSIG(*status);
    }
    finished.output = TestFolder::Read(output);
    finished.errors = TestFolder::Read(errors);
    return finished;
}

std::vector<std::string> ProgramWords(const Start& start) {
    std::vector<std::string> words = {ProgramPath().string()};
    for (const std::u16string& argument : start.arguments) words.push_back(ToUtf8(argument));
    return words;
}

}  // namespace

Finished RunProgram(const Start& start) {
    return Run(ProgramWords(start), start.folder, start.input, start.environment,
               User::kUnprivileged, Input::kFile);
}

Finished RunProgramOnTerminal(const Start& start) {
    return Run(ProgramWords(start), start.folder, "", start.environment, User::kUnprivileged,
               Input::kTerminal);
}

Finished RunTool(const std::vector<std::string>& words, const std::filesystem::path& folder,
                 const Environment& environment) {
    return Run(words, folder, "", environment, User::kTheTests, Input::kFile);
}

CaseFolder::CaseFolder() {
    GiveToUser(folder_.path());
}

const std::filesystem::path& CaseFolder::path() const {
    return folder_.path();
}

std::filesystem::path CaseFolder::Write(const std::filesystem::path& name,
                                        std::string_view bytes) const {
    const std::filesystem::path path = folder_.Write(name, bytes);
    GiveToUser(path);
    return path;
}

namespace {

// The Xvfb of this test program, started at its first use.
XvfbServer* Display(std::string& error) {
    static std::string startError;
    static const std::unique_ptr<XvfbServer> server = XvfbServer::Start(startError);
    error = startError;
    return server.get();
}

}  // namespace

// A top-level window with the game's title on a private Xvfb: the program
// walks every top-level window of the display that it is given.
GameWindow::GameWindow() {
    const XvfbServer* server = Display(missing_);
    if (server == nullptr) return;
    xcb_connection_t* connection = xcb_connect(server->display().c_str(), nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        missing_ = "cannot connect to Xvfb on " + server->display();
        return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 64, 48, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    constexpr std::string_view kTitle = "AION Client";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(kTitle.size()),
                        kTitle.data());
    // A round trip: the window is there before any program looks.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    held_ = reinterpret_cast<std::uintptr_t>(connection);
    environment_ = {{"DISPLAY", server->display()}};
}

GameWindow::~GameWindow() {
    // Its connection closes, and the server destroys the window with it.
    if (held_ != 0) xcb_disconnect(reinterpret_cast<xcb_connection_t*>(held_));
}
