// What keeping the replaced version adds to a save: WriteConfigFile of an
// 8 KiB file (a real system.cfg's size), which keeps the file's bytes before
// it touches the file, beside the same save's own steps without the keep
// (the probe for a writable folder and the replace, as WriteConfigFile takes
// them), on the same file in the same folder. Every save writes new text, so
// that each keep writes a new version; past the first 20, each keep also
// prunes the oldest, as a player's saves do.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bench/bench_support.h"
#include "bench/paired.h"
#include "config/config_file.h"
#include "config/platform.h"

namespace {

using bench::kKiB;

// The sample with its last setting made different for each save.
ConfigLines LinesOf(const std::string& plain, long serial) {
    ConfigLines lines;
    SplitConfigText(FromAnsiText(plain), lines);
    lines.push_back(u"g_bench_serial = \"" + FromUtf8(std::to_string(serial)) + u"\"");
    return lines;
}

void SaveKeepingTheVersion(benchmark::State& state) {
    bench::Guarded(state, [&] {
        const TestFolder folder(bench::FilesFolder());
        // The records go into the benchmark's folder too, on the same disk.
        ::setenv("XDG_STATE_HOME", (folder.path() / "state").c_str(), 1);
        const std::filesystem::path file = folder.path() / "system.cfg";
        const std::string plain = bench::SampleConfigText(8 * kKiB);
        bench::WriteFile(file, EncodeConfigLines(LinesOf(plain, 0)));
        const std::u16string path = FromUtf8(file.string());
        long serial = 0;
        bench::Paired paired;
        for (auto _ : state) {
            const ConfigLines ours = LinesOf(plain, ++serial);
            const ConfigLines floor = LinesOf(plain, ++serial);
            state.SetIterationTime(paired.Run(
                [&] {
                    if (!WriteConfigFile(path, ours, {}).saved)
                        throw std::runtime_error("the save failed");
                },
                [&] {
                    const std::string bytes = EncodeConfigLines(floor);
                    if (!platform::CanCreateFileIn(platform::FolderOf(path)))
                        throw std::runtime_error("the folder takes no file");
                    platform::ReplaceFileContent(path, bytes);
                }));
        }
        paired.Report(state);
        benchmark::AddCustomContext("history_file_system", bench::FileSystemName(folder.path()));
        ::unsetenv("XDG_STATE_HOME");
    });
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SetNoticePresenter(
        [](std::u16string_view text) { throw std::runtime_error("a notice: " + ToUtf8(text)); });
    benchmark::RegisterBenchmark("history/save/8 KiB/keeping the version", SaveKeepingTheVersion)
        ->UseManualTime()
        ->Iterations(200)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
