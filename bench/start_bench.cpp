// Start to window shown: the real program against a bare Qt window of the
// same size with an empty QPlainTextEdit (syscfg-bench-bare-window), started
// in turn, many times, on a private Xvfb, each timed to its first paint
// (bench/first_paint.h). The time to the map alone is reported beside it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench/first_paint.h"

namespace {

bench::Desktop* desktop = nullptr;

void StartToWindowShown(benchmark::State& state) {
    bench::TimeStarts(state, *desktop, {SYSCFG_EDITOR_PROGRAM}, {SYSCFG_BARE_WINDOW_PROGRAM});
}

}  // namespace

int main(int argc, char* argv[]) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const std::unique_ptr<bench::Desktop> screen = bench::Desktop::OnPrivateDisplay();
    if (!screen) return 1;
    desktop = screen.get();
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);

    // Each iteration is a pair of starts; the repetitions give the medians.
    benchmark::RegisterBenchmark("start/window-shown", StartToWindowShown)
        ->UseManualTime()
        ->Iterations(4)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    desktop = nullptr;
    return 0;
}
