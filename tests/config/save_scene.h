// A configuration file set up for one of the ways a save can take, and the
// means to disturb a save on its way: a small file system that fills up, an
// action at one of the writer's named steps, a kill at any moment.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "file_tests.h"
#include "step_action.h"
#include "test_support_posix.h"

namespace testing_support {

// The ways a save goes:
// - kAtomic: a new file beside the old one, renamed over it;
// - kInPlace: the file has a second hard link, so it is rewritten where it is;
// - kTempFolder: the game folder takes no new file from the user, so the
//   content goes through the user's temporary folder and an elevated move.
enum class Route { kAtomic, kInPlace, kTempFolder };

void PrintTo(Route route, std::ostream* out);

// A game folder holding system.cfg as the route needs it, and the user's
// temporary folder beside it. On the elevated route as root, the game folder
// and the file belong to root, and a pkexec in PATH runs a set-user-ID copy
// of the move helper, as the real pkexec would run the helper as root.
class SaveScene {
  public:
    // Lays out the scene under `root`, an empty folder, with `oldBytes` in the
    // file. Call as root (or as the only user, when the tests are not root).
    // As root, `moveHelper` is the program that the stand-in for pkexec runs.
    SaveScene(Route route, const std::string& root, const std::string& oldBytes,
              const std::string& moveHelper = MoveHelperPath());

    Route route() const { return route_; }
    const std::string& config() const { return config_; }
    const std::string& game() const { return game_; }
    const std::string& temp() const { return temp_; }
    // Where a save through the temporary folder writes its copy, as its
    // messages name it: the folder of each save's own is written "save-*".
    std::string CopyPath() const { return temp_ + "/syscfg-editor/save-*/system.cfg"; }

    // The game folder's names after a save, whatever became of it: nothing of
    // the save's own may be among them.
    std::vector<std::string> ExpectedGameListing() const;

    // Whether this route's save can run to its end here: the elevated move
    // needs root, to stand in for pkexec.
    bool CanComplete() const;

    // Points ConfigPath, XDG_RUNTIME_DIR and PATH at the scene; call in the
    // process that saves, a child of the test's, which puts nothing back.
    void Enter() const;

  private:
    Route route_;
    std::string game_;
    std::string temp_;
    std::string bin_;
    std::string config_;
};

// Why this system gives the tests no mounts of their own, as in a chroot
// (where "/" is not a mount point) or a container without the right to
// mount; empty where it does. A child process tries once, for the program.
std::string NoPrivateMounts();

// Runs `body` in a child process that is the unprivileged user, with mounts
// of its own, after a tmpfs of `bytes` has been put over `mountPoint` for
// that user. Tests that are not root enter a user namespace of their own for
// it. The mount goes with the child. Skip where NoPrivateMounts() says why.
void RunOnSmallFileSystem(const std::string& mountPoint, std::size_t bytes,
                          const std::function<void()>& body);

// A save of `lines` into the scene, by the user, in a process of its own.
// Every process of the save, the elevated helper included, is in one process
// group that a kill takes whole; orphans come back to this process, which
// reaps them, so that no part of a save goes on after it has been killed.
class SaveProcess {
  public:
    using Clock = std::chrono::steady_clock;

    SaveProcess(const SaveScene& scene, ConfigLines lines,
                MarkedReadOnly markedReadOnly = MarkedReadOnly::kRefuse);
    SaveProcess(const SaveProcess&) = delete;
    SaveProcess& operator=(const SaveProcess&) = delete;

    // Starts the save; `stopAt` names a step to die at, or is empty.
    void Start(const std::string& stopAt = {});
    // Kills the whole save `delay` after it started (at once when it has run
    // longer), and waits until every process of it is gone.
    void KillAfter(Clock::duration delay);
    // Lets the save run to its end: its wait status, 0 when it saved.
    int Finish();

  private:
    void Reap();

    const SaveScene& scene_;
    ConfigLines lines_;
    MarkedReadOnly markedReadOnly_;
    pid_t pid_ = -1;
    Clock::time_point started_;
};

// The messages of a save on `route` that failed with `error` in the file at
// `path`.
std::vector<std::string> FailureNotices(Route route, const std::string& error);

// `notices` with the name of each save's own folder written "save-*", as
// CopyPath() writes it.
std::vector<std::string> WithSaveFoldersUnnamed(std::vector<std::string> notices);

// Saves `lines` as the user would, and checks that it failed with `notices`
// (see WithSaveFoldersUnnamed) and left the file and the game folder as they
// were, and no copy that holds no whole text.
void ExpectFailedSave(const SaveScene& scene, const ConfigLines& lines, const std::string& oldBytes,
                      const std::vector<std::string>& notices);

}  // namespace testing_support
