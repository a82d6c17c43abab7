// Saves killed at random moments and at each of the writer's named steps, on
// every route a save can take, also of a file that its user marked read-only.
// Whatever the moment, once the next load has run the file holds exactly its
// old bytes or exactly the new ones, still marked where it was, and the game
// folder holds nothing of the save's own; the version that the save keeps of
// the old bytes is whole or absent, never a torn one listed or named.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>

#include "config/config_file.h"
#include "config/history.h"
#include "config/platform.h"
#include "save_scene.h"
#include "test_support_posix.h"

namespace {

namespace step = platform::step;

using namespace testing_support;
using Clock = SaveProcess::Clock;

// Built when a trial first needs them, not in every process of this program:
// CTest starts one for each of its cases.
const std::string& OldBytes() {
    static const std::string bytes = ConfigBytes(256 * 1024, 1);
    return bytes;
}
const std::string& NewBytes() {
    static const std::string bytes = ConfigBytes(384 * 1024, 2);
    return bytes;
}
const ConfigLines& OldLines() {
    static const ConfigLines lines = DecodedLines(OldBytes());
    return lines;
}
const ConfigLines& NewLines() {
    static const ConfigLines lines = DecodedLines(NewBytes());
    return lines;
}

constexpr int kTrialsPerRoute = 70;
// Kills that all fell before or all after the save would prove nothing: past
// kTrialsPerRoute, kills go on until both ends have been seen, up to this.
constexpr int kMostTrialsPerRoute = 5 * kTrialsPerRoute;

// Puts the old bytes back where the file is, keeping its owner and links.
void ResetContent(const SaveScene& scene) {
    const struct stat st = StatOf(scene.config());
    WriteFile(scene.config(), OldBytes(), st.st_mode & 07777);
    if (RunningAsRoot()) {
        ASSERT_EQ(::chown(scene.config().c_str(), st.st_uid, st.st_gid), 0);
    }
}

// What a load after the trial finds: the loaded lines must be the old or the
// new ones, the file's mode as it was, and what the dead save left must be
// gone. Each save replaces the old bytes, so they are the one version ever
// kept: whole, where the save got as far as `keptBy`.
void LoadAfterTrial(const SaveScene& scene, const std::string& trial, mode_t mode,
                    bool keptBy = false) {
    SCOPED_TRACE(trial);
    // Built here, before the child process starts, once for all trials.
    const ConfigLines& oldLines = OldLines();
    const ConfigLines& newLines = NewLines();
    RunUnprivileged([&] {
        NoticeRecorder recorder;
        scene.Enter();
        ConfigLines lines;
        ASSERT_TRUE(ReadConfigFile(lines));
        EXPECT_TRUE(lines == oldLines || lines == newLines)
            << "the file is neither old nor new after the load";
        const history::Listing kept = history::ListVersions(U16(scene.config()));
        EXPECT_EQ(kept.skipped, std::vector<std::u16string>{}) << "a torn version was left";
        EXPECT_LE(kept.versions.size(), 1u);
        if (keptBy) {
            EXPECT_EQ(kept.versions.size(), 1u) << "the version was not kept";
        }
        for (const history::Version& version : kept.versions)
            EXPECT_EQ(history::ReadVersion(U16(scene.config()), version), OldBytes());
    });
    // The elevated helper's leftovers belong to root, in a folder the user
    // may not write: the next elevated save removes them, as this does.
    if (scene.route() == Route::kTempFolder) platform::RecoverInterruptedSave(U16(scene.config()));

    const std::string bytes = ReadFile(scene.config());
    EXPECT_TRUE(bytes == OldBytes() || bytes == NewBytes()) << "the file is torn";
    EXPECT_EQ(StatOf(scene.config()).st_mode & 07777, mode) << "the file's mode changed";
    if (scene.route() == Route::kInPlace) {
        EXPECT_EQ(ReadFile(scene.game() + "/links/system.cfg"), bytes) << "the links parted";
    }
    EXPECT_EQ(ListFolder(scene.game()), scene.ExpectedGameListing());
}

struct TrialCase {
    const char* name;
    Route route;
    // The user's own file, marked read-only, saved and marked again.
    MarkedReadOnly marked = MarkedReadOnly::kRefuse;
};

class CrashTrialTest : public ::testing::TestWithParam<TrialCase> {
  protected:
    void SetUp() override {
        scene_.emplace(GetParam().route, folder_.path(), OldBytes());
        if (!scene_->CanComplete())
            GTEST_SKIP() << "the elevated move needs root here, to stand in for pkexec; CI "
                            "runs these trials as root";
        if (GetParam().marked == MarkedReadOnly::kSaveAndMarkAgain) {
            ASSERT_EQ(::chmod(scene_->config().c_str(), 0444), 0);
        }
        mode_ = StatOf(scene_->config()).st_mode & 07777;
    }

    SaveProcess Save() const { return SaveProcess(*scene_, NewLines(), GetParam().marked); }

    TempFolder folder_;
    std::optional<SaveScene> scene_;
    mode_t mode_ = 0;
};

TEST_P(CrashTrialTest, AKilledSaveLeavesTheOldOrTheNewBytes) {
    const SaveScene& scene = *scene_;
    // How long a whole save takes here, so that the kills fall before, in and
    // just after it.
    const Clock::time_point before = Clock::now();
    SaveProcess calibration = Save();
    calibration.Start();
    ASSERT_EQ(calibration.Finish(), 0) << "a save without a kill must succeed";
    const auto saveTime = Clock::now() - before;
    ASSERT_EQ(ReadFile(scene.config()), NewBytes());

    // The machine's load changes how long a save takes: where the kills keep
    // falling all before or all after the save, the range they are drawn
    // from follows.
    std::mt19937 random(20261213);
    long long range = saveTime.count() * 6 / 5;
    int endedOld = 0;
    int endedNew = 0;
    const auto bothSeen = [&] { return endedOld > 0 && endedNew > 0; };
    int trial = 0;
    for (; trial < kMostTrialsPerRoute && (trial < kTrialsPerRoute || !bothSeen()) && !HasFailure();
         ++trial) {
        if (trial % 10 == 9 && (endedOld == 0 || endedNew == 0))
            range = endedNew == 0 ? range * 2 : range / 2;
        ResetContent(scene);
        SaveProcess crash = Save();
        crash.Start();
        crash.KillAfter(
            Clock::duration(std::uniform_int_distribution<long long>(0, range)(random)));
        LoadAfterTrial(scene, "trial " + std::to_string(trial), mode_);
        (ReadFile(scene.config()) == NewBytes() ? endedNew : endedOld) += 1;
    }
    std::printf("%d trials: %d ended with the old bytes, %d with the new\n", endedOld + endedNew,
                endedOld, endedNew);
    EXPECT_TRUE(HasFailure() || bothSeen())
        << "in " << trial << " kills, " << endedOld << " left the old bytes and " << endedNew
        << " the new: the kills never fell on both sides of the save's end";
}

// The elevated helper is a program of its own, which these steps do not reach.
TEST_P(CrashTrialTest, ASaveKilledAtEachStepLeavesTheOldOrTheNewBytes) {
    const SaveScene& scene = *scene_;
    bool keptBy = false;
    for (const char* at :
         {step::kProbed, step::kKept, step::kOpened, step::kStaged, step::kReplaced}) {
        keptBy = keptBy || std::string(at) == step::kKept;
        if (scene.route() == Route::kTempFolder && std::string(at) != step::kProbed &&
            std::string(at) != step::kKept)
            continue;
        ResetContent(scene);
        SaveProcess crash = Save();
        crash.Start(at);
        const int status = crash.Finish();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the save did not reach " << at;
        LoadAfterTrial(scene, at, mode_, keptBy);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Routes, CrashTrialTest,
    ::testing::Values(TrialCase{"Atomic", Route::kAtomic}, TrialCase{"InPlace", Route::kInPlace},
                      TrialCase{"TempFolder", Route::kTempFolder},
                      TrialCase{"MarkedAtomic", Route::kAtomic, MarkedReadOnly::kSaveAndMarkAgain},
                      TrialCase{"MarkedInPlace", Route::kInPlace,
                                MarkedReadOnly::kSaveAndMarkAgain}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
