/*
 * Makes repeatable sample configuration text of an exact size, names sizes and file systems, reads
 * and writes whole files, and starts other programs with posix_spawnp. SampleConfigText draws
 * every choice from one fixed-seed generator, so equal sizes give equal bytes. StartProgram
 * returns the child's pid at once and leaves reaping to the caller. CoProcess links a child's
 * standard input and output to pipes, and Ask trades one line each way over them.
 */
#include "bench/bench_support.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <spawn.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

// Passed to posix_spawnp so that spawned programs inherit the benchmark's own environment.
extern char** environ;

namespace bench {

namespace {

constexpr std::string_view kHeader =
    "# Client configuration\r\n"
    "# Written by the game at exit\r\n"
    "# Keep these three lines as they are\r\n";

// A key is one prefix and then two words, e.g. "r_" + "gamma" + "font" gives r_gammafont.
constexpr std::array<std::string_view, 8> kPrefixes = {"g_",  "r_",   "s_",   "ui_",
                                                       "cl_", "net_", "snd_", "sys_"};
constexpr std::array<std::string_view, 16> kWords = {
    "gamma",  "bright",   "volume", "chat", "window", "shadow", "texture", "quality",
    "camera", "distance", "alpha",  "font", "scale",  "mouse",  "speed",   "effect"};
constexpr std::array<std::string_view, 6> kNames = {"on", "off", "high", "low", "auto", "default"};

// A fixed sequence, so that every run measures the same content.
class Numbers {
  public:
    // A linear congruential step; the top 31 bits of the state are reduced modulo `below`, which
    // must not be zero.
    std::uint32_t Next(std::uint32_t below) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33) % below;
    }

  private:
    // Each Numbers starts from this same seed, so a fresh one repeats the same draws.
    std::uint64_t state_ = 0x5EED;
};

// The draws come in a fixed order (prefix, word, word, kind, value), so reordering them changes
// every sample's text.
std::string NextLine(Numbers& numbers) {
    std::string line(kPrefixes[numbers.Next(kPrefixes.size())]);
    line += kWords[numbers.Next(kWords.size())];
    line += kWords[numbers.Next(kWords.size())];
    line += " = \"";
    switch (numbers.Next(3)) {
        case 0:
            line += std::to_string(numbers.Next(2000));
            break;
        case 1:
            // 100000 + a value below 900000 always has six digits, e.g. 234567 gives "0.334567".
            line += "0." + std::to_string(100000 + numbers.Next(900000));
            break;
        default:
            line += kNames[numbers.Next(kNames.size())];
            break;
    }
    line += "\"\r\n";
    return line;
}

// The last line takes whatever is left: `z = "xxx"` with CR LF.
constexpr std::size_t kShortestLastLine = 8;

}  // namespace

// Adds whole lines while one still fits beside the shortest last line, then widens the last line
// to fill the rest exactly.
std::string SampleConfigText(std::size_t size) {
    // Leaves room for the header, at least one ordinary line and the padded last line.
    if (size < kHeader.size() + 64) throw std::invalid_argument("sample too small");
    std::string text;
    text.reserve(size);
    text += kHeader;
    Numbers numbers;
    for (std::string line = NextLine(numbers);
         text.size() + line.size() + kShortestLastLine <= size; line = NextLine(numbers)) {
        text += line;
    }
    // The loop keeps left at 8 or more, so the subtraction below cannot wrap; e.g. left 20 gives
    // 12 x's, and 5 + 12 + 3 = 20 bytes.
    const std::size_t left = size - text.size();
    text += "z = \"" + std::string(left - kShortestLastLine, 'x') + "\"\r\n";
    return text;
}

// Uses the largest unit that divides the size exactly: 65536 gives "64 KiB", but 1536 gives "1536
// B".
std::string SizeName(std::size_t size) {
    if (size >= kMiB && size % kMiB == 0) return std::to_string(size / kMiB) + " MiB";
    if (size >= kKiB && size % kKiB == 0) return std::to_string(size / kKiB) + " KiB";
    return std::to_string(size) + " B";
}

std::filesystem::path FilesFolder() {
    const char* base = std::getenv("SYSCFG_BENCH_FOLDER");
    // An empty value counts as unset.
    if (base == nullptr || *base == '\0') return std::filesystem::temp_directory_path();
    std::filesystem::create_directories(base);
    return base;
}

std::string FileSystemName(const std::filesystem::path& path) {
    struct statfs info {};
    // A failed statfs gives "unknown"; a type not listed below is shown in hex.
    if (::statfs(path.c_str(), &info) != 0) return "unknown";
    switch (static_cast<unsigned long>(info.f_type)) {
        case EXT4_SUPER_MAGIC:
            return "ext4";
        case XFS_SUPER_MAGIC:
            return "xfs";
        case BTRFS_SUPER_MAGIC:
            return "btrfs";
        case TMPFS_MAGIC:
            return "tmpfs";
        case OVERLAYFS_SUPER_MAGIC:
            return "overlay";
        default:
            return "file system 0x" + [&] {
                // 16 hex digits and the terminator fit a 64-bit unsigned long.
                char hex[17];
                std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(info.f_type));
                return std::string(hex);
            }();
    }
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check lets a failed flush at close also throw.
    file.close();
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
    // Opened at the end so that tellg gives the size; if the open fails, the check below throws.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::string bytes;
    if (file) {
        bytes.resize(static_cast<std::size_t>(file.tellg()));
        file.seekg(0);
        file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (!file) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

// The pipes are close-on-exec so the child keeps only the two ends that are duplicated onto its
// standard input and output.
CoProcess::CoProcess(const std::string& name, const std::vector<std::string>& argv) : name_(name) {
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) throw std::runtime_error("cannot make pipes for " + name);
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        throw std::runtime_error("cannot make pipes for " + name);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    std::vector<char*> pointers;
    for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    const int error =
        ::posix_spawnp(&pid_, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
    if (error != 0) {
        pid_ = -1;
        ::close(input_);
        ::close(output_);
        throw std::runtime_error("cannot start " + name + ": " + std::strerror(error));
    }
}

// The input is closed before waiting, since the child ends at the end of its input; waiting first
// could block for ever.
CoProcess::~CoProcess() {
    ::close(input_);
    ::close(output_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

// Polls before each byte, so `timeout` bounds the wait for every byte, not for the whole answer; a
// CR is dropped, so a CR LF answer reads the same as an LF one.
std::string CoProcess::Ask(const std::string& request, double timeout) {
    const std::string line = request + "\n";
    if (::write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error(name_ + " stopped reading");
    std::string reply;
    char c = 0;
    for (;;) {
        pollfd ready{output_, POLLIN, 0};
        // Seconds become milliseconds: 600 gives 600000. A timeout gives 0 and an error gives -1;
        // both throw.
        if (::poll(&ready, 1, static_cast<int>(timeout * 1000)) != 1)
            throw std::runtime_error(name_ + " gave no answer to \"" + request + "\"");
        if (::read(output_, &c, 1) != 1) throw std::runtime_error(name_ + " ended");
        if (c == '\n') break;
        if (c != '\r') reply += c;
    }
    // Any answer that begins with "error" is thrown as a whole.
    if (reply.rfind("error", 0) == 0) throw std::runtime_error(name_ + ": " + reply);
    return reply;
}

pid_t StartProgram(const std::vector<std::string>& argv, const std::string& output, bool quiet) {
    std::vector<char*> pointers;
    for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // File actions run in order, so standard error is duplicated from the file that was just
        // opened.
        if (quiet) posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = -1;
    const int error =
        ::posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    return pid;
}

}  // namespace bench
