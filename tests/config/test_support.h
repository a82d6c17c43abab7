// Real files in fresh folders, a recorder for notices, and a way to run a case
// as an unprivileged user (CI runs as root, which no permission stops).
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"

namespace testing_support {

// The user that permission cases run as when the tests run as root.
inline constexpr uid_t kUnprivilegedId = 65534;

bool RunningAsRoot();

// A fresh folder under /tmp, removed with everything in it at the end. When the
// tests run as root it belongs to the unprivileged user, who must work in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

void WriteFile(const std::string& path, std::string_view bytes, mode_t mode = 0644);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
std::vector<std::string> ListFolder(const std::string& path);
struct stat StatOf(const std::string& path);

// Holds an open file and its exclusive flock, as another program would.
class HeldFile {
  public:
    explicit HeldFile(const std::string& path);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

  private:
    int fd_;
};

// Records every notice, in order, as UTF-8.
class NoticeRecorder {
  public:
    NoticeRecorder();
    ~NoticeRecorder();
    NoticeRecorder(const NoticeRecorder&) = delete;
    NoticeRecorder& operator=(const NoticeRecorder&) = delete;

    std::vector<std::string> notices;
};

// Runs `prepare` and then `body` in a child process. Failures inside `body`
// fail the calling test; `prepare` ends the child with a code of its own when
// it cannot set the child up.
void RunInChild(const std::function<void()>& prepare, const std::function<void()>& body);

// The move helper beside this test program, where the writer looks for it.
std::string MoveHelperPath();

// Runs `body` in a child process that is the unprivileged user (when the
// tests run as root; otherwise the current user already is one). Failures
// inside `body` fail the calling test.
void RunUnprivileged(const std::function<void()>& body);

// Runs `body` in a child process as `uid`, with that number as its group and
// `groups` as its supplementary groups. Needs root.
void RunAsUser(uid_t uid, const std::vector<gid_t>& groups, const std::function<void()>& body);

// Runs `body` in a child process with the given limit on file sizes, and
// SIGXFSZ ignored so that a write past it fails with EFBIG.
void RunWithFileSizeLimit(rlim_t limit, const std::function<void()>& body);

std::u16string U16(std::string_view utf8);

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
