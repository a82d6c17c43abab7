// Saves killed from outside, as a crash or the task manager ends them: each
// save runs in a child process of this program, which the test ends with
// TerminateProcess at a random moment, or which ends itself at one of the
// writer's named steps. Whatever the moment, the next load finds the file
// with exactly its old bytes or exactly the new ones, and leaves nothing of
// the save's own beside it; the version that the save keeps of the old bytes
// is whole or absent, never a torn one listed or named.
//
//   config_kill_trials_test.exe                      runs the trials
//   config_kill_trials_test.exe --save PATH READY DONE [STEP|-] [marked]
//       one save of the new content over PATH; sets the inherited events
//       READY just before it starts and DONE once it has ended; with STEP,
//       the process ends itself when the save reaches that step; with
//       "marked", a file marked read-only is saved and stays marked.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/history.h"
#include "config/platform.h"
#include "file_tests.h"
#include "test_support_win.h"
#include "tests/support/test_environment.h"
// After windows.h, which it builds on.
#include <shellapi.h>

namespace {

namespace step = platform::step;

using namespace testing_support;
using testing_support::PrintTo;
using Clock = std::chrono::steady_clock;

// A few hundred KiB each, so that a save takes long enough for kills to fall
// in it.
const std::string kOldBytes = ConfigBytes(256 * 1024, 1);
const std::string kNewBytes = ConfigBytes(384 * 1024, 2);

// About two thirds of a second each under Wine, most of it starting the
// process: some 80 seconds in all.
constexpr int kTrials = 120;
// Kills that all fell before or all after the save's last step would prove
// nothing: past kTrials, kills go on until both ends have been seen, up to
// this.
constexpr int kMostTrials = 3 * kTrials;

constexpr UINT kEndedAtStep = 86;
constexpr UINT kKilled = 9;

constexpr const char* kSavedFileBack =
    "The last save of this file was interrupted after its new content was written whole, and the "
    "file was missing.\r\nThe file has been put back with the content of that save.";

// --- The child: one save --------------------------------------------------------

std::string endAtStep;

void EndAtStep(const char* step) {
    if (endAtStep == step) TerminateProcess(GetCurrentProcess(), kEndedAtStep);
}

HANDLE HandleFrom(const wchar_t* text) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(text, nullptr, 10)));
}

int SaveOnce(int argc, wchar_t** argv) {
    if (argc < 5) return 2;
    SetNoticePresenter(
        [](std::u16string_view text) { std::fprintf(stderr, "%s\n", ToUtf8(text).c_str()); });
    ConfigPath = std::u16string(argv[2], argv[2] + std::wcslen(argv[2]));
    const ConfigLines lines = DecodedLines(kNewBytes);
    if (argc > 5 && std::wstring(argv[5]) != L"-") {
        const std::wstring step = argv[5];
        endAtStep.assign(step.begin(), step.end());
        platform::SetStepHook(EndAtStep);
    }
    const MarkedReadOnly marked = argc > 6 && std::wstring(argv[6]) == L"marked"
                                      ? MarkedReadOnly::kSaveAndMarkAgain
                                      : MarkedReadOnly::kRefuse;
    SetEvent(HandleFrom(argv[3]));
    const bool saved = WriteConfigFile(lines, nullptr, marked);
    SetEvent(HandleFrom(argv[4]));
    return saved ? 0 : 1;
}

// --- The parent: saves in child processes -----------------------------------------

class Event {
  public:
    Event() {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        handle_ = CreateEventW(&inherited, TRUE, FALSE, nullptr);
        if (handle_ == nullptr) throw std::runtime_error("cannot make an event");
    }
    ~Event() { CloseHandle(handle_); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    HANDLE get() const { return handle_; }
    std::wstring Argument() const {
        return std::to_wstring(reinterpret_cast<std::uintptr_t>(handle_));
    }

  private:
    HANDLE handle_;
};

std::wstring ThisProgram() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) return path.substr(0, n);
        path.resize(path.size() * 2);
    }
}

// A save in a child process, started and waited for until it is about to
// write; ended by the test, or left to end by itself.
class SaveProcess {
  public:
    explicit SaveProcess(const std::string& config, const char* step = nullptr,
                         MarkedReadOnly marked = MarkedReadOnly::kRefuse) {
        std::wstring command = L"\"" + ThisProgram() + L"\" --save \"" + Wide(config) + L"\" " +
                               ready_.Argument() + L" " + done_.Argument();
        command += L" " + (step != nullptr ? Wide(step) : std::wstring(L"-"));
        if (marked == MarkedReadOnly::kSaveAndMarkAgain) command += L" marked";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // Wine, starting hundreds of these on a loaded machine, now and then
        // refuses one ("Internal error") and takes the next: the start is the
        // test's, not the save under test, so it is tried again; a start that
        // cannot be done fails all five times with its reason.
        DWORD error = ERROR_SUCCESS;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &startup, &process_)) {
                error = ERROR_SUCCESS;
                break;
            }
            error = GetLastError();
        }
        if (error != ERROR_SUCCESS)
            throw std::runtime_error("cannot start a save: " + SystemSentence(error));
        CloseHandle(process_.hThread);
        const HANDLE either[] = {ready_.get(), process_.hProcess};
        if (WaitForMultipleObjects(2, either, FALSE, 60'000) != WAIT_OBJECT_0)
            throw std::runtime_error("the save never got ready");
        started_ = Clock::now();
    }
    ~SaveProcess() {
        TerminateProcess(process_.hProcess, kKilled);
        WaitForSingleObject(process_.hProcess, INFINITE);
        CloseHandle(process_.hProcess);
    }
    SaveProcess(const SaveProcess&) = delete;
    SaveProcess& operator=(const SaveProcess&) = delete;

    // Ends the process `delay` after the save started, waiting for that moment
    // on the clock rather than in Sleep, whose steps are far coarser than a
    // save.
    void KillAfter(Clock::duration delay) {
        while (Clock::now() - started_ < delay) {
        }
        TerminateProcess(process_.hProcess, kKilled);
    }

    // The exit code once the process has ended, and whether the save had
    // ended first.
    DWORD Finish() {
        WaitForSingleObject(process_.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }
    bool SaveEnded() const { return WaitForSingleObject(done_.get(), 0) == WAIT_OBJECT_0; }

    // How long the save took, for a save left to end.
    Clock::duration SaveTime() {
        if (WaitForSingleObject(done_.get(), 60'000) != WAIT_OBJECT_0)
            throw std::runtime_error("the save never ended");
        return Clock::now() - started_;
    }

  private:
    Event ready_;
    Event done_;
    PROCESS_INFORMATION process_{};
    Clock::time_point started_;
};

// What a load after a killed save finds.
enum class Loaded { kOld, kNew };

// The range that the kills are drawn from, after ten kills of which `late`
// came after the save had ended. The machine's load changes how long a save
// takes, so the range follows: about one kill in ten should come late, so
// that the kills cover the whole save and a little after it.
Clock::duration NextRange(Clock::duration range, int late) {
    if (late >= 5) return range / 2;
    if (late >= 3) return range * 3 / 4;
    if (late == 0) return range * 3 / 2;
    return range;
}

class KillTrialTest : public ::testing::Test {
  protected:
    void SetUp() override {
        config_ = folder_ / "system.cfg";
        WriteFile(config_, kOldBytes);
        // The saves in child processes keep their versions here too.
        environment_.Set("LOCALAPPDATA", state_.path());
    }
    void TearDown() override { ConfigPath.clear(); }

    // Whether files of the save are beside the file before the load.
    bool SaveLeftFiles() const { return ListFolder(folder_.path()).size() > 1; }

    // The load must succeed, with the old or the new bytes, and leave the
    // file alone in its folder.
    std::optional<Loaded> LoadAfterKill(bool& putBack) {
        NoticeRecorder recorder;
        ConfigPath = U16(config_);
        ConfigLines lines;
        const bool loaded = ReadConfigFile(lines);
        EXPECT_TRUE(loaded) << "the file is missing after the kill";
        if (!loaded) return std::nullopt;
        putBack = recorder.notices == std::vector<std::string>{kSavedFileBack};
        if (!putBack) {
            EXPECT_TRUE(recorder.notices.empty()) << recorder.notices[0];
        }
        EXPECT_EQ(ListFolder(folder_.path()), std::vector<std::string>{"system.cfg"});
        ExpectKeptVersionWhole(false);
        const std::string bytes = ReadFile(config_);
        if (bytes == kOldBytes && lines == DecodedLines(kOldBytes)) return Loaded::kOld;
        if (bytes == kNewBytes && lines == DecodedLines(kNewBytes)) return Loaded::kNew;
        ADD_FAILURE() << "the file is neither old nor new: " << bytes.size() << " bytes";
        return std::nullopt;
    }

    // Every save replaces the old bytes, so they are the one version ever
    // kept: whole, or not listed at all; listed where `mustBeKept`.
    void ExpectKeptVersionWhole(bool mustBeKept) const {
        const history::Listing kept = history::ListVersions(U16(config_));
        EXPECT_EQ(kept.skipped, std::vector<std::u16string>{}) << "a torn version was left";
        EXPECT_LE(kept.versions.size(), 1u);
        if (mustBeKept) {
            EXPECT_EQ(kept.versions.size(), 1u) << "the version was not kept";
        }
        for (const history::Version& version : kept.versions)
            EXPECT_EQ(history::ReadVersion(U16(config_), version), kOldBytes);
    }

    TempFolder folder_;
    TempFolder state_;
    ScopedEnvironment environment_;
    std::string config_;
};

TEST_F(KillTrialTest, ASaveKilledAtARandomMomentLeavesTheOldOrTheNewBytes) {
    // How long a save takes here (the middle of three), so that the kills
    // fall before, in and just after it.
    std::vector<Clock::duration> saveTimes;
    for (int i = 0; i < 3; ++i) {
        WriteFile(config_, kOldBytes);
        SaveProcess calibration(config_);
        saveTimes.push_back(calibration.SaveTime());
        ASSERT_EQ(calibration.Finish(), 0u) << "a save without a kill must succeed";
        ASSERT_EQ(ReadFile(config_), kNewBytes);
    }
    std::sort(saveTimes.begin(), saveTimes.end());
    const Clock::duration saveTime = saveTimes[1];

    std::mt19937 random(20261213);
    Clock::duration range = saveTime * 6 / 5;
    int endedOld = 0;
    int endedNew = 0;
    int putBack = 0;
    int leftFiles = 0;
    int afterTheSave = 0;
    int lateInTen = 0;
    const auto bothSeen = [&] { return endedOld > 0 && endedNew > 0; };
    int trial = 0;
    for (; trial < kMostTrials && (trial < kTrials || !bothSeen()) && !HasFailure(); ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        if (trial % 10 == 9) {
            range = NextRange(range, lateInTen);
            lateInTen = 0;
        }
        WriteFile(config_, kOldBytes);
        {
            SaveProcess save(config_);
            save.KillAfter(Clock::duration(
                std::uniform_int_distribution<Clock::rep>(0, range.count())(random)));
            save.Finish();
            const int late = save.SaveEnded() ? 1 : 0;
            lateInTen += late;
            afterTheSave += late;
        }
        leftFiles += SaveLeftFiles() ? 1 : 0;
        bool wasPutBack = false;
        const auto loaded = LoadAfterKill(wasPutBack);
        putBack += wasPutBack ? 1 : 0;
        if (loaded) (*loaded == Loaded::kNew ? endedNew : endedOld) += 1;
    }

    // A clean save at the end leaves nothing of any earlier one.
    ConfigPath = U16(config_);
    {
        NoticeRecorder recorder;
        EXPECT_TRUE(WriteConfigFile(DecodedLines(kNewBytes)));
        EXPECT_TRUE(recorder.notices.empty());
    }
    EXPECT_EQ(ReadFile(config_), kNewBytes);
    EXPECT_EQ(ListFolder(folder_.path()), std::vector<std::string>{"system.cfg"});

    std::printf(
        "kill trials: %d, ended old %d, new %d, put back %d; %d left files of the save beside "
        "the file, which the load removed; %d killed after the save had ended; a save took %lld "
        "us, the last kills fell within %lld us\n",
        endedOld + endedNew, endedOld, endedNew, putBack, leftFiles, afterTheSave,
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count()),
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::microseconds>(range).count()));
    EXPECT_TRUE(HasFailure() || bothSeen())
        << "in " << trial << " kills, " << endedOld << " left the old bytes and " << endedNew
        << " the new: the kills never fell on both sides of the save's last step";
}

struct StepCase {
    const char* name;
    const char* step;
    // What the save leaves beside the file: its temporary file under this
    // mark, or nothing.
    const char* left;
    Loaded loaded;
};

class KillAtStepTest : public KillTrialTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(KillAtStepTest, TheNextLoadFindsTheOldOrTheNewBytes) {
    const StepCase& c = GetParam();
    {
        SaveProcess save(config_, c.step);
        ASSERT_EQ(save.Finish(), kEndedAtStep) << "the save did not reach " << c.step;
    }
    const std::vector<std::string> listing = ListFolder(folder_.path());
    if (c.left == nullptr) {
        EXPECT_EQ(listing, std::vector<std::string>{"system.cfg"});
    } else {
        ASSERT_EQ(listing.size(), 2u);
        EXPECT_EQ(listing[0].rfind(c.left, 0), 0u) << listing[0];
    }
    bool putBack = false;
    EXPECT_EQ(LoadAfterKill(putBack), c.loaded);
    EXPECT_FALSE(putBack);
    ExpectKeptVersionWhole(std::string(c.step) != step::kProbed);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KillAtStepTest,
    ::testing::Values(StepCase{"Probed", step::kProbed, nullptr, Loaded::kOld},
                      StepCase{"Kept", step::kKept, nullptr, Loaded::kOld},
                      StepCase{"Opened", step::kOpened, nullptr, Loaded::kOld},
                      StepCase{"Written", step::kWritten, ".system.cfg.syscfg-tmp-", Loaded::kOld},
                      StepCase{"Staged", step::kStaged, ".system.cfg.syscfg-new-", Loaded::kOld},
                      StepCase{"Replaced", step::kReplaced, nullptr, Loaded::kNew}),
    [](const auto& info) { return std::string(info.param.name); });

// A save killed once its new file was whole leaves that file beside the
// file. Days later, after the game has written the file many times, the
// player deletes it to get the game's defaults: the next load does not bring
// the old content back by itself, it only offers it, with its date.
TEST_F(KillTrialTest, ALeftoverOfAKilledSaveIsOnlyOfferedWhenTheFileIsDeletedLater) {
    {
        SaveProcess save(config_, step::kStaged);
        ASSERT_EQ(save.Finish(), kEndedAtStep) << "the save did not reach its last step";
    }
    WriteFile(config_, ConfigBytes(100 * 1024, 7));  // the game's write
    RemoveEntry(config_);
    NoticeRecorder recorder;
    ConfigPath = U16(config_);
    ConfigLines lines;
    EXPECT_FALSE(ReadConfigFile(lines));
    EXPECT_EQ(recorder.notices, std::vector<std::string>{kNotFound});
    EXPECT_FALSE(Exists(config_));
    const std::optional<UnclaimedSave> offered = FindUnclaimedSave(ConfigPath);
    ASSERT_TRUE(offered.has_value());
    EXPECT_EQ(ReadFile(ToUtf8(offered->path)), kNewBytes);
    SettleUnclaimedSave(ConfigPath, *offered, UnclaimedSaveChoice::kDiscard);
    EXPECT_TRUE(ListFolder(folder_.path()).empty());
}

// A file marked read-only, saved and marked again, killed at each step: the
// mark is on whatever file has the name. Between moving the marked file aside
// and naming the new one, the file is missing, with both beside it: the next
// load puts the new one in its place, as the save itself took the file away.
struct MarkedStepCase {
    const char* name;
    const char* step;
    Loaded loaded;
    bool putBack;
};

class MarkedKillAtStepTest : public KillTrialTest,
                             public ::testing::WithParamInterface<MarkedStepCase> {};

TEST_P(MarkedKillAtStepTest, TheNextLoadFindsTheOldOrTheNewBytesMarked) {
    const MarkedStepCase& c = GetParam();
    SetAttributes(config_, FILE_ATTRIBUTE_READONLY);
    {
        SaveProcess save(config_, c.step, MarkedReadOnly::kSaveAndMarkAgain);
        ASSERT_EQ(save.Finish(), kEndedAtStep) << "the save did not reach " << c.step;
    }
    bool putBack = false;
    EXPECT_EQ(LoadAfterKill(putBack), c.loaded);
    EXPECT_EQ(putBack, c.putBack);
    EXPECT_NE(AttributesOf(config_) & FILE_ATTRIBUTE_READONLY, 0u) << "the mark is gone";
    SetAttributes(config_, FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, MarkedKillAtStepTest,
    ::testing::Values(MarkedStepCase{"Opened", step::kOpened, Loaded::kOld, false},
                      MarkedStepCase{"Written", step::kWritten, Loaded::kOld, false},
                      MarkedStepCase{"Staged", step::kStaged, Loaded::kOld, false},
                      MarkedStepCase{"Removed", step::kRemoved, Loaded::kNew, true},
                      MarkedStepCase{"Replaced", step::kReplaced, Loaded::kNew, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
    int wideCount = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wideCount);
    if (wide != nullptr && wideCount > 1 && std::wstring(wide[1]) == L"--save") {
        const int status = SaveOnce(wideCount, wide);
        LocalFree(wide);
        return status;
    }
    LocalFree(wide);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
