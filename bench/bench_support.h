// What the benchmarks share: file content like a real system.cfg at any
// size, stored as the tests store it (StoredBytes), where to keep it (in a
// TestFolder, as the tests do), and whole-file reads and writes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/stored_bytes.h"
#include "tests/support/test_files.h"

namespace bench {

inline constexpr std::size_t kKiB = 1024;
inline constexpr std::size_t kMiB = 1024 * kKiB;

// The plain text of a configuration file, in ANSI bytes with CR LF after
// every line, of exactly `size` bytes (at least 128): three header lines,
// then `key = "value"` lines like the game's own. The same size always gives
// the same text.
std::string SampleConfigText(std::size_t size);

// "64 KiB", "16 MiB": the size as the benchmark names show it.
std::string SizeName(std::size_t size);

// The folder to make each benchmark's TestFolder in: $SYSCFG_BENCH_FOLDER
// when that is set (bench/run points it into the build tree, on the disk that
// holds the sources), made first when missing; else the system's temporary
// folder, which may be a RAM disk where a flush costs nothing.
std::filesystem::path FilesFolder();

// The kind of file system `path` lies on ("ext4", "tmpfs", ...).
std::string FileSystemName(const std::filesystem::path& path);

// Throw std::runtime_error, naming the file, when they fail.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

// Starts `argv[0]` (a path, or a name looked up in PATH) with the benchmark's
// own environment, its standard output going to the file `output` (and its
// standard error too, when `quiet`); an empty name leaves them as they are.
// Throws std::runtime_error when it cannot be started.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& output = "",
                   bool quiet = false);

// A program kept running beside a benchmark and asked one line at a time:
// each request a line on its standard input, each answer a line on its
// standard output. An answer that starts with "error" is thrown. Its input
// is closed, which is its sign to end, and it is waited for when this goes.
class CoProcess {
  public:
    // `name` says which program it is in the messages of errors.
    CoProcess(const std::string& name, const std::vector<std::string>& argv);
    ~CoProcess();
    CoProcess(const CoProcess&) = delete;
    CoProcess& operator=(const CoProcess&) = delete;

    // Sends `request` and returns the answer, without its line break. Throws
    // when the program ends first, or gives no answer within `timeout`
    // seconds.
    std::string Ask(const std::string& request, double timeout = 600);

  private:
    std::string name_;
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

}  // namespace bench
