// What the tests need of POSIX alone: running a case as an unprivileged user
// (CI runs as root, which no permission stops), file modes and owners, and
// resource limits.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "file_tests.h"
#include "test_support.h"
#include "tests/support/test_environment.h"

namespace testing_support {

// The user that permission cases run as when the tests run as root.
inline constexpr uid_t kUnprivilegedId = 65534;

bool RunningAsRoot();

void WriteFile(const std::string& path, std::string_view bytes, mode_t mode);
struct stat StatOf(const std::string& path);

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
// SIGXFSZ ignored so that a write past it fails with EFBIG; the child is the
// unprivileged user, as in RunUnprivileged.
void RunWithFileSizeLimit(rlim_t limit, const std::function<void()>& body);

// A save that needs administrator rights, as a user meets it: game/ holds
// system.cfg (ConfigPath) and takes no new files, state/ is the user's state
// folder (XDG_STATE_HOME) and bin/ is there for a stand-in pkexec. As root,
// game/ is root's and the others the unprivileged user's, as a user's own
// folders are.
class ProtectedGameTest : public WriterTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A pkexec in bin/, first in PATH, that writes its arguments into
    // bin/args, one a line, then runs `then` (shell text).
    void FakePkexec(const std::string& then);

    ScopedEnvironment environment;
};

}  // namespace testing_support
