// Flip, Decode and Encode, each at 64 MiB against a copy of the same size into
// a fresh buffer, and at 64 KiB and 64 MiB against bench/codec_reference.py
// doing the same in Python.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bench/bench_support.h"
#include "bench/paired.h"
#include "config/config_file.h"

namespace {

using bench::kKiB;
using bench::kMiB;

// The lines of `text` split at CR LF, each widened byte by byte (the sample
// is ASCII, the same in every code page).
ConfigLines LinesOf(std::string_view text) {
    ConfigLines lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        lines.emplace_back(text.begin() + static_cast<std::ptrdiff_t>(start),
                           text.begin() + static_cast<std::ptrdiff_t>(end));
        start = end + 2;
    }
    return lines;
}

// One size of sample data in every form that the steps take, checked once
// against the program's own conversions.
struct Sample {
    explicit Sample(std::size_t size) : Sample(bench::SampleConfigText(size)) {}
    explicit Sample(const std::string& text)
        : file(folder.path() / "system.cfg"), stored(StoredBytes(text)), lines(LinesOf(text)) {
        bench::WriteFile(file, stored);
        ConfigLines decoded;
        DecodeConfigBytes(stored, decoded);
        if (decoded != lines) throw std::runtime_error("DecodeConfigBytes differs on the sample");
        if (EncodeConfigLines(lines) != stored)
            throw std::runtime_error("EncodeConfigLines differs on the sample");
    }

    TestFolder folder{bench::FilesFolder()};
    std::filesystem::path file;
    std::string stored;
    ConfigLines lines;
};

const Sample& SampleOf(std::size_t size) {
    static std::map<std::size_t, std::unique_ptr<Sample>> samples;
    auto& sample = samples[size];
    if (!sample) sample = std::make_unique<Sample>(size);
    return *sample;
}

// The program's steps, each returning its result so that freeing it is not
// timed.
struct Flip {
    static constexpr const char* kName = "flip";
    static std::string Run(const Sample& sample) { return FlipConfigBytes(sample.stored); }
};

struct Decode {
    static constexpr const char* kName = "decode";
    static ConfigLines Run(const Sample& sample) {
        ConfigLines lines;
        DecodeConfigBytes(sample.stored, lines);
        return lines;
    }
};

struct Encode {
    static constexpr const char* kName = "encode";
    static std::string Run(const Sample& sample) { return EncodeConfigLines(sample.lines); }
};

std::unique_ptr<char[]> FreshCopy(std::string_view bytes) {
    std::unique_ptr<char[]> copy(new char[bytes.size()]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return copy;
}

// bench/codec_reference.py kept running beside the benchmark and asked for
// one timed run at a time: each of its runs lies right beside one of ours.
class PythonReference {
  public:
    PythonReference()
        : script_("the Python script",
                  {PythonProgram(), SYSCFG_BENCH_PYTHON_REFERENCE, "--serve"}) {}

    // Loads the sample into the script, once, and checks that the script's
    // conversions give what the program's give.
    void Use(const Sample& sample) {
        if (loaded_ == &sample) return;
        loaded_ = nullptr;
        if (Ask("load " + sample.file.string()) != std::to_string(sample.lines.size()))
            throw std::runtime_error("the Python script splits the sample differently");
        const std::filesystem::path result = sample.folder.path() / "python-result";
        for (const char* step : {"flip", "encode"}) {
            Ask(std::string("write ") + step + " " + result.string());
            const std::string expected =
                step == std::string_view("flip") ? Flip::Run(sample) : Encode::Run(sample);
            if (bench::ReadFile(result) != expected)
                throw std::runtime_error(std::string("the Python script's ") + step +
                                         " differs from the program's");
        }
        loaded_ = &sample;
    }

    // The seconds of one run of `step`, as the script itself timed it.
    double Seconds(const char* step) { return std::stod(Ask(std::string("time ") + step)) * 1e-9; }

  private:
    static std::string PythonProgram() {
        const char* python = std::getenv("SYSCFG_BENCH_PYTHON");
        return python != nullptr && *python != '\0' ? python : "python3";
    }

    std::string Ask(const std::string& command) { return script_.Ask(command); }

    // The script ends at the end of its input.
    bench::CoProcess script_;
    const Sample* loaded_ = nullptr;
};

PythonReference& Python() {
    static PythonReference python;
    return python;
}

template <typename Step>
void AgainstCopy(benchmark::State& state, std::size_t size) {
    bench::Guarded(state, [&] {
        const Sample& sample = SampleOf(size);
        bench::Paired paired;
        for (auto _ : state) {
            state.SetIterationTime(paired.Run([&] { return Step::Run(sample); },
                                              [&] { return FreshCopy(sample.stored); }));
        }
        paired.Report(state);
    });
}

template <typename Step>
void AgainstPython(benchmark::State& state, std::size_t size) {
    bench::Guarded(state, [&] {
        const Sample& sample = SampleOf(size);
        PythonReference& python = Python();
        python.Use(sample);
        bench::Paired paired;
        for (auto _ : state) {
            // The script times its own run; the pipe around it is not counted.
            const bool oursFirst = paired.OursFirst();
            double python_seconds = oursFirst ? 0 : python.Seconds(Step::kName);
            const double ours = bench::Seconds([&] { return Step::Run(sample); });
            if (oursFirst) python_seconds = python.Seconds(Step::kName);
            paired.Add(ours, python_seconds);
            state.SetIterationTime(ours);
        }
        paired.Report(state);
    });
}

template <typename Step>
void Register(const char* against, std::size_t size,
              void (*benchmark)(benchmark::State&, std::size_t)) {
    const std::string name =
        std::string("codec/") + Step::kName + "/" + bench::SizeName(size) + "/" + against;
    benchmark::RegisterBenchmark(
        name.c_str(), [size, benchmark](benchmark::State& state) { benchmark(state, size); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

// The code page's tables are built from the system's converter at their
// first use in a run; that once-only cost is reported beside the figures.
void ReportFirstUseOfCodePage() {
    const double seconds = bench::Seconds([] { return FromAnsiText("x"); });
    benchmark::AddCustomContext("code_page_tables_ms", std::to_string(seconds * 1e3));
    benchmark::AddCustomContext("code_page", std::to_string(AnsiCodePage()));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ReportFirstUseOfCodePage();

    // Grouped by size, so that the script loads each sample once.
    Register<Flip>("copy", 64 * kMiB, AgainstCopy<Flip>);
    Register<Decode>("copy", 64 * kMiB, AgainstCopy<Decode>);
    Register<Encode>("copy", 64 * kMiB, AgainstCopy<Encode>);
    for (const std::size_t size : {64 * kMiB, 64 * kKiB}) {
        Register<Flip>("python", size, AgainstPython<Flip>);
        Register<Decode>("python", size, AgainstPython<Decode>);
        Register<Encode>("python", size, AgainstPython<Encode>);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
