// What the benchmarks share: file content like a real system.cfg at any
// size, fresh folders to keep it in, and whole-file reads and writes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

inline constexpr std::size_t kKiB = 1024;
inline constexpr std::size_t kMiB = 1024 * kKiB;

// The plain text of a configuration file, in ANSI bytes with CR LF after
// every line, of exactly `size` bytes (at least 128): three header lines,
// then `key = "value"` lines like the game's own. The same size always gives
// the same text.
std::string SampleConfigText(std::size_t size);

// `text` as the file stores it: every byte after the third CR that is
// neither CR nor LF complemented. Written apart from the program's
// FlipConfigBytes, so that the data does not depend on the code it measures.
std::string StoredBytes(std::string_view text);
// The same, in place: stored bytes come back as text, text goes to stored.
void FlipInPlace(std::string& bytes);

// "64 KiB", "16 MiB": the size as the benchmark names show it.
std::string SizeName(std::size_t size);

// A new folder, removed with everything in it when this ends. It is made
// under $SYSCFG_BENCH_FOLDER when that is set (bench/run points it into the
// build tree, on the disk that holds the sources), else in the system's
// temporary folder, which may be a RAM disk where a flush costs nothing.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The kind of file system the folder lies on ("ext4", "tmpfs", ...).
    std::string FileSystemName() const;

  private:
    std::filesystem::path path_;
};

// Throw std::runtime_error, naming the file, when they fail.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

// Starts `argv[0]` (a path, or a name looked up in PATH) with the benchmark's
// own environment, its standard output going to the file `output` (and its
// standard error too, when `quiet`); an empty name leaves them as they are.
// Throws std::runtime_error when it cannot be started.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& output = "",
                   bool quiet = false);

}  // namespace bench
