// Each measurement beside its floor, both taken in the same iteration on the
// same data, so that whatever else the shared machine does at that moment
// falls on both alike. Which of the two runs first alternates from one
// iteration to the next, so that neither always finds the caches warm.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <exception>
#include <type_traits>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The seconds that `step` takes. Whatever it returns is destroyed after the
// clock has stopped: freeing a result is not part of making it.
template <typename Step>
double Seconds(Step&& step) {
    const Clock::time_point start = Clock::now();
    if constexpr (std::is_void_v<std::invoke_result_t<Step&>>) {
        step();
        return SecondsSince(start);
    } else {
        auto result = step();
        const double seconds = SecondsSince(start);
        benchmark::DoNotOptimize(result);
        return seconds;
    }
}

class Paired {
  public:
    // Times both, in this iteration's order, and returns the program's
    // seconds for State::SetIterationTime.
    template <typename Ours, typename Floor>
    double Run(Ours&& ours, Floor&& floor) {
        double oursSeconds = 0;
        double floorSeconds = 0;
        if (OursFirst()) {
            oursSeconds = Seconds(ours);
            floorSeconds = Seconds(floor);
        } else {
            floorSeconds = Seconds(floor);
            oursSeconds = Seconds(ours);
        }
        Add(oursSeconds, floorSeconds);
        return oursSeconds;
    }

    // For pairs measured some other way (peak memory, a started program).
    void Add(double ours, double floor) {
        ours_ += ours;
        floor_ += floor;
        ++count_;
        ++turn_;
    }

    // Whether the next pair runs the program first. The turn passes on from
    // one repetition to the next, where a repetition has a single iteration.
    bool OursFirst() const { return turn_ % 2 == 0; }

    // The counters that bench/report.py reads: "ours" and "floor", each the
    // mean of this repetition's iterations divided by `per` (per window, say),
    // and "ratio", ours over floor. Google Benchmark's median over the
    // repetitions is what the table shows.
    void Report(benchmark::State& state, double per = 1.0) const {
        if (count_ == 0 || floor_ <= 0) return;
        const double n = static_cast<double>(count_) * per;
        state.counters["ours"] = ours_ / n;
        state.counters["floor"] = floor_ / n;
        state.counters["ratio"] = ours_ / floor_;
    }

  private:
    double ours_ = 0;
    double floor_ = 0;
    long count_ = 0;
    static inline long turn_ = 0;
};

// Runs a benchmark's body: an error ends that benchmark, with its message in
// the results, and the others still run.
template <typename Body>
void Guarded(benchmark::State& state, Body body) {
    try {
        body();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

}  // namespace bench
