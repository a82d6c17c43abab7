// The Windows program under Wine, in a Wine session of its own on a private
// Xvfb:
//   start: syscfg-editor.exe to its first painted frame, against a bare
//          Win32 window of the same size with one edit control
//          (syscfg-bench-bare-win32.exe), both started through Wine and
//          timed from outside as the Qt window's start is
//          (bench/first_paint.h);
//   Save:  the Save button's handler of the real window with a file of a
//          real system.cfg's size loaded, against a durable replace of the
//          same bytes (write, flush, MoveFileExW written through), both
//          timed inside syscfg-bench-win32-save.exe, which answers one
//          request at a time.
// bench/run builds the Windows programs in the windows-release preset and
// names their folder in SYSCFG_BENCH_WIN32_BIN; WINEPREFIX names the prefix
// that it has made for them.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/first_paint.h"
#include "bench/paired.h"

namespace {

using bench::kKiB;

// A real system.cfg is a few KiB.
constexpr std::size_t kRealFileSize = 8 * kKiB;

std::filesystem::path WindowsPrograms() {
    const char* folder = std::getenv("SYSCFG_BENCH_WIN32_BIN");
    if (folder == nullptr || *folder == '\0')
        throw std::runtime_error("SYSCFG_BENCH_WIN32_BIN names no folder (bench/run sets it)");
    return folder;
}

// How Wine starts a Windows program.
std::vector<std::string> UnderWine(const std::string& program) {
    return {"wine", (WindowsPrograms() / program).string()};
}

// The path of a file of this system as Windows programs under Wine see it:
// drive Z: is the root.
std::string WindowsPath(const std::filesystem::path& path) {
    std::string windows = "Z:" + std::filesystem::absolute(path).string();
    for (char& c : windows) {
        if (c == '/') c = '\\';
    }
    return windows;
}

// Runs `argv` to its end; throws when it fails.
void Run(const std::vector<std::string>& argv) {
    const pid_t pid = bench::StartProgram(argv, "/dev/null", true);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv.front() + " " + argv.back() + " failed");
}

// Ends every Wine process of the prefix, the server last.
void EndWineProcesses() {
    try {
        Run({"wineserver", "--kill"});
        Run({"wineserver", "--wait"});
    } catch (const std::exception&) {
        // None was running.
    }
}

// The prefix's Wine server for the whole run, so that each start is a
// program's own and not the server's; ended, with every Wine process of the
// prefix, when this goes. A server that a run killed half way left behind,
// bound to a display that is gone, is ended first.
class WineSession {
  public:
    WineSession() {
        EndWineProcesses();
        Run({"wineserver", "--persistent"});
    }
    ~WineSession() { EndWineProcesses(); }
    WineSession(const WineSession&) = delete;
    WineSession& operator=(const WineSession&) = delete;
};

bench::Desktop* desktop = nullptr;

void StartToFirstFrame(benchmark::State& state) {
    bench::Guarded(state, [&] {
        bench::TimeStarts(state, *desktop, UnderWine("syscfg-editor.exe"),
                          UnderWine("syscfg-bench-bare-win32.exe"));
    });
}

// The save server with its file, started at the first Save benchmark.
struct SaveFixture {
    SaveFixture()
        : file(folder.Write("system.cfg", StoredBytes(bench::SampleConfigText(kRealFileSize)))),
          server("syscfg-bench-win32-save.exe",
                 {"wine", (WindowsPrograms() / "syscfg-bench-win32-save.exe").string(),
                  WindowsPath(file)}) {
        // The server loads the file and checks a first Save before it answers.
        if (const std::string ready = server.Ask("hello"); ready != "ready")
            throw std::runtime_error("the save server said: " + ready);
    }

    TestFolder folder{bench::FilesFolder()};
    std::filesystem::path file;
    bench::CoProcess server;
};

// Owned by main, so that the server ends before the Wine session does.
std::unique_ptr<SaveFixture>* saveFixture = nullptr;

void Save(benchmark::State& state) {
    bench::Guarded(state, [&] {
        if (!*saveFixture) *saveFixture = std::make_unique<SaveFixture>();
        SaveFixture& fixture = **saveFixture;
        bench::Paired paired;
        for (auto _ : state) {
            // The server times each of its runs; the pipe is not counted.
            const bool oursFirst = paired.OursFirst();
            double floor = oursFirst ? 0 : std::stod(fixture.server.Ask("floor"));
            const double ours = std::stod(fixture.server.Ask("save"));
            if (oursFirst) floor = std::stod(fixture.server.Ask("floor"));
            paired.Add(ours, floor);
            state.SetIterationTime(ours);
        }
        paired.Report(state);
        state.SetLabel(bench::FileSystemName(fixture.folder.path()));
    });
}

}  // namespace

int main(int argc, char* argv[]) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const std::unique_ptr<bench::Desktop> screen = bench::Desktop::OnPrivateDisplay();
    if (!screen) return 1;
    desktop = screen.get();
    ::setenv("WINEDEBUG", "-all", 1);
    std::unique_ptr<WineSession> wine;
    try {
        wine = std::make_unique<WineSession>();
    } catch (const std::exception& failure) {
        std::cerr << "cannot start the Wine session: " << failure.what() << '\n';
        return 1;
    }
    std::unique_ptr<SaveFixture> save;
    saveFixture = &save;

    // Each iteration is a pair of starts; the repetitions give the medians.
    benchmark::RegisterBenchmark("win32/start/first-frame", StartToFirstFrame)
        ->UseManualTime()
        ->Iterations(4)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("win32/save/" + bench::SizeName(kRealFileSize)).c_str(), Save)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    saveFixture = nullptr;
    save.reset();
    desktop = nullptr;
    return 0;
}
