// --decode of a 16 MiB file, against reading the file and writing it to
// /dev/null:
//   program     syscfg-editor --decode FILE >/dev/null, started as a script
//               starts it, against cat FILE >/dev/null started the same way;
//   in-process  the command itself (RunScriptCommand), against read() of
//               the whole file and write() of it, both into /dev/null.
// The first includes what starting each program costs, its libraries among
// it, which a third figure measures alone (--version against cat of an empty
// file); the second is the command's own work.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bench/bench_support.h"
#include "bench/paired.h"
#include "cli/command_line.h"
#include "cli/script_commands.h"
#include "client/client_detection.h"
#include "config/config_file.h"

namespace {

using bench::kMiB;

constexpr std::size_t kSize = 16 * kMiB;

struct Sample {
    Sample() : file(folder.path() / "system.cfg") {
        bench::WriteFile(file, StoredBytes(bench::SampleConfigText(kSize)));
    }

    TestFolder folder{bench::FilesFolder()};
    std::filesystem::path file;
};

const Sample& TheSample() {
    static const Sample sample;
    return sample;
}

// Runs a program to its end, its standard output into /dev/null.
void RunToEnd(const std::vector<std::string>& argv) {
    const pid_t pid = bench::StartProgram(argv, "/dev/null");
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " failed (status " + std::to_string(status) + ")");
}

// Times `ours` beside `floor`, each started and run to its end, once each
// before timing so that both read their files from the cache.
void TimePrograms(benchmark::State& state, const std::vector<std::string>& ours,
                  const std::vector<std::string>& floor) {
    bench::Paired paired;
    try {
        RunToEnd(ours);
        RunToEnd(floor);
        for (auto _ : state) {
            state.SetIterationTime(paired.Run([&] { RunToEnd(ours); }, [&] { RunToEnd(floor); }));
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    paired.Report(state);
}

void DecodeProgram(benchmark::State& state) {
    // The started programs run with the system's allocator, as they do for
    // a script.
    ::unsetenv("GLIBC_TUNABLES");
    const Sample& sample = TheSample();
    TimePrograms(state, {SYSCFG_EDITOR_PROGRAM, "--decode", sample.file}, {"cat", sample.file});
}

// --get of one setting in a file of a real system.cfg's size, against cat
// of the same file: a script's question, where the start is most of it.
void GetProgram(benchmark::State& state) {
    ::unsetenv("GLIBC_TUNABLES");
    const TestFolder folder{bench::FilesFolder()};
    const std::filesystem::path file = folder.path() / "system.cfg";
    const std::string text = bench::SampleConfigText(8 * 1024);
    bench::WriteFile(file, StoredBytes(text));
    // The name of the sample's last setting, which --get finds.
    const std::size_t last = text.rfind("\r\n", text.size() - 3) + 2;
    const std::string name = text.substr(last, text.find_first_of(" =", last) - last);
    TimePrograms(state, {SYSCFG_EDITOR_PROGRAM, "--get", name, file}, {"cat", file});
}

// What starting the program costs alone: --version, which reads no file,
// against cat of an empty file.
void ProgramStart(benchmark::State& state) {
    ::unsetenv("GLIBC_TUNABLES");
    TimePrograms(state, {SYSCFG_EDITOR_PROGRAM, "--version"}, {"cat", "/dev/null"});
}

// Standard output goes to /dev/null while this lives.
class OutputToNull {
  public:
    OutputToNull() : saved_(::dup(STDOUT_FILENO)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ < 0 || null < 0 || ::dup2(null, STDOUT_FILENO) < 0)
            throw std::runtime_error("cannot send standard output to /dev/null");
        ::close(null);
    }
    ~OutputToNull() {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    OutputToNull(const OutputToNull&) = delete;
    OutputToNull& operator=(const OutputToNull&) = delete;

  private:
    int saved_;
};

// The floor: the whole file read into memory and written out again.
void ReadAndWrite(const std::filesystem::path& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) throw std::runtime_error("cannot open " + path.string());
    std::string bytes(kSize, '\0');
    std::size_t read = 0;
    while (read < bytes.size()) {
        const ssize_t n = ::read(file, bytes.data() + read, bytes.size() - read);
        if (n <= 0) break;
        read += static_cast<std::size_t>(n);
    }
    ::close(file);
    for (std::size_t written = 0; written < read;) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + written, read - written);
        if (n <= 0) throw std::runtime_error("cannot write to /dev/null");
        written += static_cast<std::size_t>(n);
    }
}

void DecodeInProcess(benchmark::State& state) {
    const Sample& sample = TheSample();
    const CommandLine line = ParseCommandLine({u"--decode", sample.file.u16string()});
    const std::unique_ptr<ScriptStreams> streams = StandardScriptStreams();
    const Printer print = [](std::u16string_view, OutputStream) {};
    int exitCode = 0;
    const auto decode = [&] {
        exitCode = RunScriptCommand(line, u"syscfg-editor", print, *streams, IsClientRunning);
    };
    bench::Paired paired;
    try {
        const OutputToNull toNull;
        decode();  // the code page's tables are built at their first use
        for (auto _ : state) {
            state.SetIterationTime(paired.Run(decode, [&] { ReadAndWrite(sample.file); }));
            if (exitCode != 0) throw std::runtime_error("--decode failed");
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    paired.Report(state);
}

}  // namespace

BENCHMARK(DecodeProgram)->Name("script/decode/16 MiB/program")->UseManualTime()->Iterations(20);
BENCHMARK(GetProgram)->Name("script/get/8 KiB/program")->UseManualTime()->Iterations(20);
BENCHMARK(ProgramStart)->Name("script/start/program")->UseManualTime()->Iterations(20);
BENCHMARK(DecodeInProcess)
    ->Name("script/decode/16 MiB/in-process")
    ->UseManualTime()
    ->Iterations(20);

BENCHMARK_MAIN();
