// Saves cut off by a power cut, on every route a save can take. A kill keeps
// the page cache; a power cut keeps only what reached the disk. Each case
// records the file operations of one save, builds every state that a power
// cut at any moment of it can leave (power_cut_states.h says which), and in
// each runs the next load as the user would: it must load, the file must then
// hold exactly its old bytes or exactly the new ones, with its links, its
// owner and its mode (a read-only mark included) as they were, the load must
// say so where it put content back, and a save after it must leave nothing of
// its own beside the file, nor a copy of it in the user's state. A file that
// the save found and kept is the same file in every state, as after a real
// power cut: its inode and birth time, which a journal names, are its own.
//
// The elevated helper is a program of its own, run set-user-ID as pkexec
// would run it. Here it is the real helper's source built with the recorder
// in it (move_helper_recording.cpp), so that what it does as root goes into
// the same recording as the editor's own part of the save.
#include <grp.h>
#include <linux/magic.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "config/config_file.h"
#include "config/platform.h"
#include "file_operations_recorder.h"
#include "power_cut_states.h"
#include "save_scene.h"
#include "test_support_posix.h"

namespace {

namespace step = platform::step;

using namespace testing_support;
using power_cut::Tree;

constexpr const char* kRestored =
    "The last save of this file was interrupted before it ended.\r\nThe file has been given back "
    "the content it had before that save.";
constexpr const char* kSavedFileBack =
    "The last save of this file was interrupted after its new content was written whole, and the "
    "file was missing.\r\nThe file has been put back with the content of that save.";

// The owner of the file where it belongs to another user: the game's own
// account, say, whose group the user is in.
constexpr uid_t kOtherOwner = 4242;

// Small files, so that every combination of lost blocks can be tried: about
// ten blocks of 512 bytes each.
const std::string kOldBytes = ConfigBytes(3 * 1024, 1);
const std::string kGrownBytes = ConfigBytes(5 * 1024, 2);
const std::string kShrunkBytes = ConfigBytes(2 * 1024, 2);
const std::string kLaterBytes = ConfigBytes(4 * 1024, 3);
const ConfigLines kLaterLines = DecodedLines(kLaterBytes);

// A file that a save in place left half written: how far the save got.
using Torn = std::string (*)(const std::string& oldBytes, const std::string& newBytes);

// The file grew: the sectors past the one where the old content ended
// arrived, that one included, the rest did not. A disk writes a sector whole
// or not at all.
std::string OnlyTheGrowthArrived(const std::string& oldBytes, const std::string& newBytes) {
    const std::size_t from = oldBytes.size() / 512 * 512;
    return oldBytes.substr(0, from) + newBytes.substr(from);
}

// The new content arrived whole; the old tail after it was not cut off.
std::string TheCutDidNotArrive(const std::string& oldBytes, const std::string& newBytes) {
    return newBytes + oldBytes.substr(newBytes.size());
}

// Where a moment has more combinations of lost blocks than a route tries,
// they are tried as every prefix and every single lost block. Each state's
// save on the elevated route starts the helper, a new process (tens of
// milliseconds in a virtual machine), and the copy in the user's temporary
// folder there is ten blocks that no flush covers: 2,048 combinations.
constexpr std::size_t kEveryCombination = 4096;
constexpr std::size_t kFewCombinations = 64;

struct PowerCutRoute {
    const char* name;
    Route layout;
    const std::string* newBytes;
    bool anotherOwner = false;  // owned by kOtherOwner, writable for the user's group
    // Null where the save is cut. Otherwise a save in place died with the
    // file torn so, and the load that puts it right is cut in turn.
    Torn torn = nullptr;
    std::size_t mostCombinations = kEveryCombination;
    // The user's own file, marked read-only, saved and marked again: the
    // mark must stand in every state.
    bool marked = false;
};

MarkedReadOnly MarkOf(const PowerCutRoute& route) {
    return route.marked ? MarkedReadOnly::kSaveAndMarkAgain : MarkedReadOnly::kRefuse;
}

void PrintTo(const PowerCutRoute& route, std::ostream* out) {
    *out << route.name;
}

const PowerCutRoute kRoutes[] = {
    {"Atomic", Route::kAtomic, &kGrownBytes},
    {"InPlaceGrowing", Route::kInPlace, &kGrownBytes},
    {"InPlaceShrinking", Route::kInPlace, &kShrunkBytes},
    // No new file can be given the owner, so the file is rewritten in place:
    // the same writes as InPlaceGrowing, which tries all their combinations.
    {"AnotherOwner", Route::kAtomic, &kGrownBytes, true, nullptr, kFewCombinations},
    {"AnotherOwnerShrinking", Route::kAtomic, &kShrunkBytes, true, nullptr, kFewCombinations},
    {"TempFolder", Route::kTempFolder, &kGrownBytes, false, nullptr, kFewCombinations},
    {"RecoveryAfterGrowing", Route::kInPlace, &kGrownBytes, false, OnlyTheGrowthArrived},
    {"RecoveryAfterShrinking", Route::kInPlace, &kShrunkBytes, false, TheCutDidNotArrive},
    {"MarkedAtomic", Route::kAtomic, &kGrownBytes, false, nullptr, kEveryCombination, true},
    {"MarkedInPlace", Route::kInPlace, &kGrownBytes, false, nullptr, kEveryCombination, true},
};

// The user who saves and loads: the unprivileged one, under root.
struct User {
    std::vector<gid_t> groups;
};

User UserOf(const PowerCutRoute& route) {
    return route.anotherOwner ? User{{kOtherOwner}} : User{};
}

bool SendAll(int channel, const void* data, std::size_t size) {
    for (const char* at = static_cast<const char*>(data); size > 0;) {
        const ssize_t n = ::send(channel, at, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReceiveAll(int channel, void* data, std::size_t size) {
    for (char* at = static_cast<char*>(data); size > 0;) {
        const ssize_t n = ::recv(channel, at, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A process of the user's that runs `job` on the numbers the test sends it,
// a batch at a time, and sends back what the job returns for each. One
// process serves state after state, so that the cost of a new process (its
// pages copied as it touches them, dear in a virtual machine) is paid once
// rather than for each; a job that ends the process costs only that job.
class UserProcess {
  public:
    using Job = std::function<std::string(std::size_t item)>;

    UserProcess(const User& user, Job job) : user_(user), job_(std::move(job)) {}
    ~UserProcess() { Stop(); }
    UserProcess(const UserProcess&) = delete;
    UserProcess& operator=(const UserProcess&) = delete;

    // The job's reports on items `first` to `first + count - 1`; nothing for
    // an item that the process died over.
    std::vector<std::optional<std::string>> Run(std::size_t first, std::size_t count) {
        std::vector<std::optional<std::string>> reports;
        while (reports.size() < count) {
            const std::uint64_t batch[2] = {first + reports.size(), count - reports.size()};
            if ((pid_ < 0 && !Start()) || !SendAll(channel_, batch, sizeof batch)) {
                reports.resize(count);
                break;
            }
            while (reports.size() < count) {
                std::uint64_t size = 0;
                std::string report;
                if (!ReceiveAll(channel_, &size, sizeof size)) break;
                report.resize(size);
                if (!ReceiveAll(channel_, report.data(), size)) break;
                reports.push_back(std::move(report));
            }
            if (reports.size() < count) {
                Stop();
                reports.emplace_back();
            }
        }
        return reports;
    }

  private:
    bool Start() {
        int channel[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) return false;
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(channel[0]);
            Serve(channel[1]);
        }
        ::close(channel[1]);
        channel_ = channel[0];
        return pid_ > 0;
    }

    [[noreturn]] void Serve(int channel) {
        if (RunningAsRoot() &&
            (::setgroups(user_.groups.size(), user_.groups.data()) != 0 ||
             ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
             ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0))
            ::_exit(3);
        for (std::uint64_t batch[2]; ReceiveAll(channel, batch, sizeof batch);) {
            for (std::uint64_t item = batch[0]; item < batch[0] + batch[1]; ++item) {
                std::string report;
                try {
                    report = job_(static_cast<std::size_t>(item));
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "%s\n", error.what());
                    ::_exit(5);
                }
                const std::uint64_t size = report.size();
                if (!SendAll(channel, &size, sizeof size) ||
                    !SendAll(channel, report.data(), report.size()))
                    ::_exit(6);
            }
        }
        std::fflush(nullptr);
        ::_exit(0);
    }

    void Stop() {
        if (channel_ >= 0) ::close(channel_);
        channel_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    User user_;
    Job job_;
    pid_t pid_ = -1;
    int channel_ = -1;
};

// Which old bytes, new bytes and zeros a file holds, by ranges.
std::string DescribeBytes(const std::string& bytes, const std::string& oldBytes,
                          const std::string& newBytes) {
    const auto kindAt = [&](std::size_t i) -> const char* {
        const bool isOld = i < oldBytes.size() && bytes[i] == oldBytes[i];
        const bool isNew = i < newBytes.size() && bytes[i] == newBytes[i];
        if (isOld && isNew) return nullptr;  // either: it joins the run it is in
        if (isOld) return "old";
        if (isNew) return "new";
        return bytes[i] == '\0' ? "zeros" : "other bytes";
    };
    std::string text = std::to_string(bytes.size()) + " bytes";
    const char* run = nullptr;
    std::size_t start = 0;
    int runs = 0;
    const auto close = [&](std::size_t end) {
        if (run == nullptr || ++runs > 8) return;
        text += std::string(runs > 1 ? ", " : ": ") + run + " " + std::to_string(start) + "-" +
                std::to_string(end - 1);
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char* kind = kindAt(i);
        if (kind == nullptr || kind == run) continue;
        if (run != nullptr) {
            close(i);
            start = i;
        }
        run = kind;
    }
    close(bytes.size());
    if (runs > 8) text += ", ...";
    if (runs == 0 && !bytes.empty()) text += ", the same in the old and the new content";
    return text;
}

// The files as the save began, against which the next load is judged.
struct Expected {
    std::string oldBytes;
    std::string newBytes;
    struct stat file;  // its owner and mode
    std::vector<std::string> gameListing;
    bool hasLink;
};

// A state built for the next load, with the scene's stand-in for pkexec.
struct StateScene {
    const SaveScene& scene;
    std::string top;  // game/ below it, as in the scene
    MarkedReadOnly marked;
    // Whether the state has the user's state folder of its own (runtime/),
    // where a save in place keeps its journal; otherwise it is the scene's,
    // as for the copies that an elevated save keeps there.
    bool ownState;
    std::string config() const { return top + "/game/system.cfg"; }
    std::string link() const { return top + "/game/links/system.cfg"; }
    std::string state() const { return ownState ? top + "/runtime" : scene.temp(); }
    void Enter() const {
        scene.Enter();
        ConfigPath = U16(config());
        ::setenv("XDG_STATE_HOME", state().c_str(), 1);
    }
};

// The next load in a state, and a save after it. The report's first line
// holds a letter for each check that failed: L (the file not loaded whole,
// as it was), N (the wrong notices), S (the save failed), X (something of the
// save's own left); the rest says what was found.
std::string LoadAndSaveIn(const StateScene& state, const Expected& expected,
                          const std::optional<std::string>& before) {
    std::string failed, detail;
    {
        NoticeRecorder recorder;
        state.Enter();
        ConfigLines lines;
        bool loaded = false;
        try {
            loaded = ReadConfigFile(lines);
        } catch (const std::exception& error) {
            detail += " the load failed: " + std::string(error.what()) + ";";
        }
        const std::string after = Exists(state.config()) ? ReadFile(state.config()) : "";
        struct stat file {};
        struct stat link {};
        const bool whole = loaded && (after == expected.oldBytes || after == expected.newBytes) &&
                           lines == DecodedLines(after);
        const bool same =
            ::stat(state.config().c_str(), &file) == 0 && file.st_uid == expected.file.st_uid &&
            file.st_gid == expected.file.st_gid && file.st_mode == expected.file.st_mode;
        const bool linked = !expected.hasLink || (::stat(state.link().c_str(), &link) == 0 &&
                                                  link.st_ino == file.st_ino);
        if (!whole || !same || !linked) {
            failed += "L";
            detail += " after the load the file has " +
                      DescribeBytes(after, expected.oldBytes, expected.newBytes) + ";";
            if (!same) detail += " its owner or mode changed;";
            if (!linked) detail += " its links parted;";
        }
        // The load says what it put back, and says nothing where it changed
        // nothing.
        std::vector<std::string> notices;
        if (after != before && after == expected.oldBytes) notices = {kRestored};
        if (after != before && after == expected.newBytes) notices = {kSavedFileBack};
        if (recorder.notices != notices) {
            failed += "N";
            detail +=
                " the load showed " + std::to_string(recorder.notices.size()) + " notices" +
                (recorder.notices.empty() ? "" : " (first: \"" + recorder.notices[0] + "\")") + ";";
        }
    }
    const NoticeRecorder saveNotices;
    bool saved = false;
    try {
        saved = WriteConfigFile(kLaterLines, nullptr, state.marked) &&
                ReadFile(state.config()) == kLaterBytes &&
                StatOf(state.config()).st_mode == expected.file.st_mode;
    } catch (const std::exception& error) {
        detail += " " + std::string(error.what()) + ";";
    }
    if (!saved) {
        failed += "S";
        detail += " the next save failed;";
    }
    const auto game = ListFolder(state.top + "/game");
    const std::string copies = state.state() + "/syscfg-editor";
    const auto kept = Exists(copies) ? SaveLeftoversIn(copies) : std::vector<std::string>{};
    if (game != expected.gameListing || !kept.empty()) {
        failed += "X";
        std::string names;
        for (const auto& name : game) names += " " + name;
        for (const auto& name : kept) names += " " + copies + "/" + name;
        detail += " after the next save the folders hold" + names + ";";
    }
    return failed + "\n" + detail;
}

// Where the scene and its states are made. The states are many, and the
// load and the save in each flush several times: on a file system in memory,
// where a flush costs nothing, they take seconds instead of minutes, and
// neither takes another way there. The scene's set-user-ID stand-in for
// pkexec must run there, and the files kept from state to state move by
// rename, so the scene and its states share it.
class WorkFolder {
  public:
    WorkFolder() {
        struct statfs fs {};
        struct statvfs options {};
        std::string pattern = "/dev/shm/syscfg-power-cut-XXXXXX";
        if (::statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC &&
            ::statvfs("/dev/shm", &options) == 0 &&
            (options.f_flag & (ST_NOSUID | ST_NOEXEC)) == 0 &&
            ::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
            if (RunningAsRoot() && ::chown(path_.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
                throw std::runtime_error("cannot chown " + path_);
        } else {
            elsewhere_.emplace();
            path_ = elsewhere_->path();
        }
    }
    ~WorkFolder() {
        std::error_code ignored;
        if (!elsewhere_) std::filesystem::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  private:
    std::optional<TempFolder> elsewhere_;
    std::string path_;
};

// Where the replay of the recording and the real folder part.
std::string FirstDifference(const std::string& replayed, const std::string& real) {
    std::istringstream a(replayed), b(real);
    std::string x, y;
    while (true) {
        const bool moreA = static_cast<bool>(std::getline(a, x));
        const bool moreB = static_cast<bool>(std::getline(b, y));
        if (!moreA && !moreB) return "none";
        if (!moreA || !moreB || x != y)
            return "replayed: " + (moreA ? x.substr(0, 120) : "(nothing)") +
                   "; real: " + (moreB ? y.substr(0, 120) : "(nothing)");
    }
}

// The figures of one route, and the first states that went wrong.
struct Tally {
    std::size_t states = 0;
    std::size_t intact = 0;
    std::size_t noticeRight = 0;
    std::size_t saveFailed = 0;
    std::size_t leftovers = 0;
    std::vector<std::string> examples;
};

class PowerCutTest : public ::testing::TestWithParam<std::tuple<PowerCutRoute, std::size_t>> {
  protected:
    void SetUp() override {
        const PowerCutRoute& route = std::get<0>(GetParam());
        if (!RunningAsRoot() && (route.layout == Route::kTempFolder || route.anotherOwner))
            GTEST_SKIP() << "the file or its folder must belong to another user, which needs "
                            "root; CI runs these cases as root";
        MakeFolder(root);
        scene.emplace(route.layout, root, kOldBytes, SYSCFG_RECORDING_MOVE_HELPER);
        // The program's folder in the user's state folder and its folder of
        // the versions that every save keeps first, made once by the first
        // save; here they are there already, as after any earlier save.
        const std::string own = scene->temp() + "/syscfg-editor";
        for (const std::string& made : {own, own + "/history"}) {
            ASSERT_EQ(::mkdir(made.c_str(), 0700), 0);
            if (RunningAsRoot()) {
                ASSERT_EQ(::chown(made.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
            }
        }
        if (route.marked) {
            ASSERT_EQ(::chmod(scene->config().c_str(), 0444), 0);
        }
        if (route.anotherOwner) {
            ASSERT_EQ(::chown(scene->config().c_str(), kOtherOwner, kOtherOwner), 0);
            ASSERT_EQ(::chmod(scene->config().c_str(), 0664), 0);
        }
        expected = {kOldBytes, *route.newBytes, StatOf(scene->config()),
                    scene->ExpectedGameListing(), route.layout == Route::kInPlace};
        if (route.torn != nullptr) {
            SaveProcess save(*scene, DecodedLines(*route.newBytes));
            save.Start(step::kStaged);
            ASSERT_TRUE(WIFSIGNALED(save.Finish())) << "the save was not stopped once staged";
            WriteFile(scene->config(), route.torn(kOldBytes, *route.newBytes));
        }
        WriteFile(log, "", 0600);
    }

    // What a save of the new content does to the scene, as the user; on a
    // recovery route, what the load after the torn save does.
    std::vector<file_operations::Operation> Record() {
        const PowerCutRoute& route = std::get<0>(GetParam());
        UserProcess user(UserOf(route), [&](std::size_t) -> std::string {
            NoticeRecorder recorder;
            scene->Enter();
            ::setenv(file_operations::kLogVariable, log.c_str(), 1);
            ::setenv(file_operations::kRootVariable, root.c_str(), 1);
            file_operations::StartRecording(root, log);
            bool done = false;
            try {
                ConfigLines lines;
                done = route.torn != nullptr
                           ? ReadConfigFile(lines)
                           : WriteConfigFile(DecodedLines(*route.newBytes), nullptr, MarkOf(route));
            } catch (const std::exception& error) {
                recorder.notices.push_back(error.what());
            }
            file_operations::StopRecording();
            if (!done) return "it failed";
            if (route.torn != nullptr && recorder.notices != std::vector<std::string>{kRestored})
                return "it did not put the old content back";
            return "";
        });
        EXPECT_EQ(user.Run(0, 1).front(), std::optional<std::string>(""))
            << (route.torn != nullptr ? "the load after the torn save" : "the save");
        return file_operations::ReadRecording(log);
    }

    WorkFolder work;
    const std::string root = work / "scene";
    const std::string log = work / "operations.log";
    std::optional<SaveScene> scene;
    Expected expected;
};

TEST_P(PowerCutTest, EveryStateLoadsTheOldOrTheNewFile) {
    const auto& [route, blockSize] = GetParam();
    std::map<ino_t, int> inodes;
    // The user's state folder holds the journal of a save in place, which a
    // power cut may lose as well; the copies of an elevated save are left
    // out (their path names the scene's file, not a state's).
    const bool ownState = route.layout != Route::kTempFolder;
    const std::vector<std::string> recorded =
        ownState ? std::vector<std::string>{"game", "runtime"} : std::vector<std::string>{"game"};
    const Tree before = power_cut::Snapshot(root, recorded, inodes);
    const auto operations = Record();
    ASSERT_FALSE(HasFailure());

    // The recording is whole when replaying it gives what the save left.
    std::map<ino_t, int> inodesAfter;
    const Tree after = power_cut::Snapshot(root, recorded, inodesAfter);
    const std::string replayed =
        power_cut::AfterEveryOperation(before, inodes, operations).Fingerprint();
    ASSERT_EQ(replayed, after.Fingerprint())
        << "the recording misses an operation: " << FirstDifference(replayed, after.Fingerprint());

    // A file that the save found and kept is the same file in every state,
    // as after a real power cut: its inode and birth time, which a journal
    // names, are its own. It waits here between states.
    std::map<int, std::string> kept;
    std::map<int, ino_t> keptInodes;
    for (const auto& [inode, node] : inodes) {
        const auto now = inodesAfter.find(inode);
        if (before.files.count(node) == 0 || now == inodesAfter.end()) continue;
        const std::vector<std::string> names = after.PathsOf(now->second);
        kept[node] = work / ("kept-" + std::to_string(node));
        keptInodes[node] = inode;
        ASSERT_EQ(::rename((root + "/" + names.front()).c_str(), kept[node].c_str()), 0);
        for (std::size_t k = 1; k < names.size(); ++k) {
            ASSERT_EQ(::unlink((root + "/" + names[k]).c_str()), 0);
        }
    }

    const power_cut::CrashStates cut = power_cut::EnumerateCrashStates(
        before, inodes, operations, blockSize, route.mostCombinations);
    const auto top = [&](std::size_t i) { return work / ("state-" + std::to_string(i)); };
    UserProcess user(UserOf(route), [&](std::size_t i) {
        const Tree::File* file = cut.states[i].tree.FileAt("game/system.cfg");
        return LoadAndSaveIn({*scene, top(i), MarkOf(route), ownState}, expected,
                             file ? std::optional<std::string>(file->content) : std::nullopt);
    });
    Tally tally;
    // States are built a batch at a time, for the user's process to go
    // through in one turn; a file kept from state to state is in one at a time.
    const std::size_t batch = kept.empty() ? 64 : 1;
    for (std::size_t first = 0; first < cut.states.size(); first += batch) {
        const std::size_t count = std::min(batch, cut.states.size() - first);
        for (std::size_t i = first; i < first + count; ++i) {
            MakeFolder(top(i));
            power_cut::Materialise(cut.states[i].tree, top(i), kept);
        }
        const auto reports = user.Run(first, count);
        for (std::size_t i = first; i < first + count; ++i) {
            for (auto& [node, path] : kept) {
                if (path == work / ("kept-" + std::to_string(node))) continue;
                ASSERT_EQ(StatOf(path).st_ino, keptInodes[node])
                    << path << " was replaced by another file, in " << cut.states[i].description;
                ASSERT_EQ(::rename(path.c_str(), (work / ("kept-" + std::to_string(node))).c_str()),
                          0);
                path = work / ("kept-" + std::to_string(node));
            }
            std::filesystem::remove_all(top(i));
            const std::optional<std::string>& report = reports[i - first];
            const std::string failed = report ? report->substr(0, report->find('\n')) : "LNSX";
            ++tally.states;
            tally.intact += failed.find('L') == std::string::npos;
            tally.noticeRight += failed.find('N') == std::string::npos;
            tally.saveFailed += failed.find('S') != std::string::npos;
            tally.leftovers += failed.find('X') != std::string::npos;
            if (failed.empty() || tally.examples.size() >= 3) continue;
            const Tree::File* file = cut.states[i].tree.FileAt("game/system.cfg");
            tally.examples.push_back(
                cut.states[i].description + "; the file had " +
                (file ? DescribeBytes(file->content, kOldBytes, *route.newBytes) : "no name") +
                "\n  =>" +
                (report ? report->substr(report->find('\n') + 1) : " the process died over it"));
        }
    }

    std::printf(
        "power cut during %s, %zu-byte blocks: %zu states built (%s), file intact after the "
        "load in %zu, notice right in %zu, clean save failed in %zu, leftovers after a clean "
        "save in %zu\n",
        route.name, blockSize, tally.states,
        cut.everyCombination ? "every combination" : "prefixes and single losses where many",
        tally.intact, tally.noticeRight, tally.saveFailed, tally.leftovers);
    EXPECT_GT(tally.states, 1u);
    EXPECT_EQ(tally.intact, tally.states);
    EXPECT_EQ(tally.noticeRight, tally.states);
    EXPECT_EQ(tally.saveFailed, 0u);
    EXPECT_EQ(tally.leftovers, 0u);
    for (const std::string& example : tally.examples) ADD_FAILURE() << example;
}

INSTANTIATE_TEST_SUITE_P(Routes, PowerCutTest,
                         ::testing::Combine(::testing::ValuesIn(kRoutes),
                                            ::testing::Values(std::size_t{4096}, std::size_t{512})),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "B";
                         });

}  // namespace
