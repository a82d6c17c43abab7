// Real files in fresh folders and a recorder for notices, on every system.
// Paths are UTF-8 strings with the system's own separator. What only one
// system has is in test_support_posix.h and test_support_win.h.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "tests/support/test_files.h"

namespace testing_support {

// A TestFolder with its paths as UTF-8 strings. On POSIX, when the tests run
// as root, it belongs to the unprivileged user that the permission cases run
// as.
class TempFolder {
  public:
    TempFolder();

    const std::string& path() const { return path_; }
    // `name` may name a file in a subfolder with "/" between the parts.
    std::string operator/(std::string_view name) const;

  private:
    TestFolder folder_;
    std::string path_;
};

// The UTF-8 string as a path, for the helpers that take one (HeldFile).
inline std::filesystem::path PathOf(std::string_view utf8) {
    return std::u8string(utf8.begin(), utf8.end());
}

// `path` with every "/" as the system's separator.
std::string NativePath(std::string_view path);

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
// The names in the program's own folder of a user's (`folder`, which holds
// journals and the copies of saves that failed) that a save leaves only while
// it runs or where it failed: all but the versions that saves keep of their
// files on purpose, in "history".
std::vector<std::string> SaveLeftoversIn(const std::string& folder);

// Whether anything has this name; a link counts, even when its target is gone.
bool Exists(const std::string& path);
// The names in the folder, sorted.
std::vector<std::string> ListFolder(const std::string& path);
void MakeFolder(const std::string& path);
void RemoveEntry(const std::string& path);
void SetFileSize(const std::string& path, std::uint64_t size);
// Whether this system makes symbolic links (Wine 8 reports success and makes
// none), and why not when it does not.
bool CanMakeFileLinks();
inline constexpr const char* kNoLinks =
    "this system makes no symbolic links (Wine 8 reports success from "
    "CreateSymbolicLinkW and makes nothing)";
// A symbolic link at `link` that points to the file `target`.
void MakeFileLink(const std::string& target, const std::string& link);

// Makes `folder` the current folder for the life of this object.
class InFolder {
  public:
    explicit InFolder(const std::string& folder);
    ~InFolder();
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

  private:
    std::string previous_;
};

// The system's sentence for a file that another program holds, as the
// program's errors end in it.
std::string SharingViolationSentence();

// Records every notice, in order, as UTF-8.
class NoticeRecorder {
  public:
    NoticeRecorder();
    ~NoticeRecorder();
    NoticeRecorder(const NoticeRecorder&) = delete;
    NoticeRecorder& operator=(const NoticeRecorder&) = delete;

    std::vector<std::string> notices;
};

inline std::u16string U16(std::string_view utf8) {
    return FromUtf8(utf8);
}

// A parameterised case prints as its name, never as its raw bytes, so that
// the test names that CTest lists stay readable and the same from build to
// build. A test file brings it in with `using testing_support::PrintTo;`.
template <typename Case>
requires requires(const Case& c) {
    std::string_view(c.name);
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

}  // namespace testing_support
