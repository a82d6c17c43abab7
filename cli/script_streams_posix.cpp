// The standard streams of a command for scripts on Linux and other POSIX
// systems: file descriptors 0 and 1, and the controlling terminal that a
// save lets go of.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "cli/script_commands.h"
#include "config/config_file.h"

namespace {

[[noreturn]] void ThrowStreamError(const char* what, int error) {
    throw FileError(std::string(what) + " " + std::system_category().message(error));
}

class PosixScriptStreams final : public ScriptStreams {
  public:
    bool InputIsTerminal() override { return ::isatty(STDIN_FILENO) == 1; }

    std::string ReadInput(std::size_t limit) override {
        std::string input;
        char buffer[64 * 1024];
        while (input.size() <= limit) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                ThrowStreamError("Cannot read standard input.", errno);
            }
            input.append(buffer, static_cast<std::size_t>(n));
        }
        return input;
    }

    void WriteOutput(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                ThrowStreamError("Cannot write standard output.", errno);
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    std::string_view LineBreak() const override { return "\n"; }

    // pkexec asks for the password on the controlling terminal when no
    // agent of the desktop answers for it, and would wait there for a person
    // who may not be watching. Without a controlling terminal it fails at
    // once, and the save keeps its copy and says so.
    void LeaveTerminal() override {
        const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0) return;
        // A session leader that lets go of its terminal sends its own
        // process group a hangup, which must not end this program.
        const bool sessionLeader = ::getsid(0) == ::getpid();
        struct sigaction ignore {};
        struct sigaction before {};
        ignore.sa_handler = SIG_IGN;
        if (sessionLeader) ::sigaction(SIGHUP, &ignore, &before);
        ::ioctl(terminal, TIOCNOTTY);
        if (sessionLeader) ::sigaction(SIGHUP, &before, nullptr);
        ::close(terminal);
    }
};

}  // namespace

std::unique_ptr<ScriptStreams> StandardScriptStreams() {
    return std::make_unique<PosixScriptStreams>();
}
