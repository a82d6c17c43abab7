// Real files in a fresh temporary folder, and a hold on one of them that
// stands for another program that has it open (the running game). The tests
// of every part and the benchmarks share them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// A fresh folder, removed with everything in it at the end, even what a case
// left read-only or closed to its owner. On POSIX only its owner may enter it.
class TestFolder {
  public:
    // In the system's temporary folder.
    TestFolder();
    // In `parent`, which must exist: where the files must lie on a given disk.
    explicit TestFolder(const std::filesystem::path& parent);
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path Path(const std::filesystem::path& name) const { return path_ / name; }
    // Writes `bytes` into the file `name`, made or emptied first; its path.
    std::filesystem::path Write(const std::filesystem::path& name, std::string_view bytes) const;
    // The bytes of the file; empty when there is none.
    static std::string Read(const std::filesystem::path& path);

  private:
    std::filesystem::path path_;
};

// Holds the file open against every other program for its lifetime, as a
// program that has it open does: an exclusive flock on POSIX, share mode 0
// on Windows. Throws when the file cannot be held.
class HeldFile {
  public:
    explicit HeldFile(const std::filesystem::path& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

  private:
    std::intptr_t handle_;
};

// The path in UTF-8, for the messages of failed checks.
std::string PathText(const std::filesystem::path& path);
