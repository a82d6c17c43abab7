// Start to window shown: the real program against a bare Qt window of the
// same size with an empty QPlainTextEdit (syscfg-bench-bare-window), started
// in turn, many times, on a private Xvfb.
//
// A start is timed from just before the program is started until its first
// paint has landed: the window is mapped, and a patch of its editor shows
// white where before the root window's black and white pattern showed
// through. The time to the map alone is reported beside it.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "bench/paired.h"
#include "tests/support/xvfb_server.h"

namespace {

// Generous: the machine is shared, and a failed start must not hang the run.
constexpr double kStartTimeoutSeconds = 30;
// How often the window is photographed while its first paint is awaited: far
// below the time a start takes, and rare enough to leave the server to the
// program.
constexpr auto kPaintPollInterval = std::chrono::milliseconds(1);
// The patch of the editor that is photographed, in window coordinates as
// shares of the window's size: inside the editor of both windows, clear of
// the bar along the real window's top.
constexpr int kPatch = 4;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

struct Shown {
    double mapped = 0;   // seconds from the start to the window's map
    double painted = 0;  // seconds from the start to its first paint
};

// A started program, ended (SIGTERM) and reaped when this goes.
class StartedProgram {
  public:
    explicit StartedProgram(const std::string& program)
        : name_(program), pid_(bench::StartProgram({program}, "/dev/null", true)) {}
    ~StartedProgram() {
        if (!reaped_) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // Throws when the program has ended of its own accord.
    void CheckRunning() {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return;
        reaped_ = true;
        throw std::runtime_error(name_ + " ended before its window was shown (status " +
                                 std::to_string(status) + ")");
    }

  private:
    std::string name_;
    pid_t pid_;
    bool reaped_ = false;
};

// Our own client of the private Xvfb, watching the root window's children.
class Desktop {
  public:
    explicit Desktop(const std::string& display)
        : connection_(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(connection_))
            throw std::runtime_error("cannot connect to Xvfb on " + display);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
        xcb_flush(connection_);
    }
    ~Desktop() { xcb_disconnect(connection_); }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    Shown Start(const std::string& program) {
        const bench::Clock::time_point start = bench::Clock::now();
        StartedProgram started(program);
        Shown shown;
        const xcb_window_t window = WaitForMap(started, start);
        shown.mapped = bench::SecondsSince(start);
        while (!Painted(window)) {
            started.CheckRunning();
            CheckDeadline(start, program);
            std::this_thread::sleep_for(kPaintPollInterval);
        }
        shown.painted = bench::SecondsSince(start);
        return shown;
        // The program ends here; its window goes with its connection, and
        // the next start waits until the root shows through again.
    }

    // Waits until no top-level window is mapped, so that each start begins
    // on the empty desktop.
    void WaitUntilEmpty() {
        const bench::Clock::time_point start = bench::Clock::now();
        while (MappedTopLevels() > 0) {
            CheckDeadline(start, "the last program's window to go");
            std::this_thread::sleep_for(kPaintPollInterval);
        }
        // Its events are of no further interest.
        while (auto* event = xcb_poll_for_event(connection_)) std::free(event);
    }

  private:
    static void CheckDeadline(bench::Clock::time_point start, const std::string& what) {
        if (bench::SecondsSince(start) > kStartTimeoutSeconds)
            throw std::runtime_error("timed out waiting for " + what);
    }

    // The first top-level window mapped since the start.
    xcb_window_t WaitForMap(StartedProgram& started, bench::Clock::time_point start) {
        for (;;) {
            while (auto* event = xcb_poll_for_event(connection_)) {
                const Reply<xcb_generic_event_t> owned(event, &std::free);
                if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY) continue;
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (map->event == root_ && !map->override_redirect) return map->window;
            }
            if (xcb_connection_has_error(connection_))
                throw std::runtime_error("the connection to Xvfb broke");
            started.CheckRunning();
            CheckDeadline(start, "a window to be mapped");
            pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&ready, 1, 10);
        }
    }

    // Whether the patch of the editor shows white throughout.
    bool Painted(xcb_window_t window) {
        const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr),
            &std::free);
        if (!geometry) return false;
        const auto x = static_cast<std::int16_t>(geometry->width / 2);
        const auto y = static_cast<std::int16_t>(geometry->height * 3 / 4);
        const Reply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y,
                                              kPatch, kPatch, ~0u),
                                nullptr),
            &std::free);
        // No image while the window is not yet viewable.
        if (!image || image->depth != 24) return false;
        const std::uint8_t* pixels = xcb_get_image_data(image.get());
        const int length = xcb_get_image_data_length(image.get());
        if (length < kPatch * kPatch * 4) return false;
        for (int i = 0; i < kPatch * kPatch; ++i) {
            // 32 bits a pixel, blue green red in its low three bytes.
            for (int channel = 0; channel < 3; ++channel)
                if (pixels[i * 4 + channel] != 0xFF) return false;
        }
        return true;
    }

    int MappedTopLevels() {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr),
            &std::free);
        if (!tree) return 0;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        for (int i = 0; i < count; ++i)
            cookies.push_back(xcb_get_window_attributes(connection_, children[i]));
        int mapped = 0;
        for (const auto cookie : cookies) {
            const Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(connection_, cookie, nullptr), &std::free);
            mapped += attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
        }
        return mapped;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
};

Desktop* desktop = nullptr;

Shown StartOnEmptyDesktop(const std::string& program) {
    desktop->WaitUntilEmpty();
    return desktop->Start(program);
}

void StartToWindowShown(benchmark::State& state) {
    bench::Guarded(state, [&] {
        // The first start of each fills the file and font caches; only later
        // ones count.
        static const bool warmed = [] {
            StartOnEmptyDesktop(SYSCFG_EDITOR_PROGRAM);
            StartOnEmptyDesktop(SYSCFG_BARE_WINDOW_PROGRAM);
            return true;
        }();
        benchmark::DoNotOptimize(warmed);
        bench::Paired painted;
        // The map alone, beside the same pairs.
        double mappedOurs = 0;
        double mappedFloor = 0;
        for (auto _ : state) {
            Shown ours;
            Shown floor;
            if (painted.OursFirst()) {
                ours = StartOnEmptyDesktop(SYSCFG_EDITOR_PROGRAM);
                floor = StartOnEmptyDesktop(SYSCFG_BARE_WINDOW_PROGRAM);
            } else {
                floor = StartOnEmptyDesktop(SYSCFG_BARE_WINDOW_PROGRAM);
                ours = StartOnEmptyDesktop(SYSCFG_EDITOR_PROGRAM);
            }
            painted.Add(ours.painted, floor.painted);
            mappedOurs += ours.mapped;
            mappedFloor += floor.mapped;
            state.SetIterationTime(ours.painted);
        }
        painted.Report(state);
        const double n = static_cast<double>(state.iterations());
        state.counters["mapped_ours"] = mappedOurs / n;
        state.counters["mapped_floor"] = mappedFloor / n;
        state.counters["mapped_ratio"] = mappedOurs / mappedFloor;
    });
}

}  // namespace

int main(int argc, char* argv[]) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // Large enough that the real window is centred as on a desktop.
    std::string error;
    const std::unique_ptr<XvfbServer> xvfb = XvfbServer::Start(error, "1024x768x24");
    if (!xvfb) {
        std::cerr << "cannot start Xvfb: " << error << '\n';
        return 1;
    }
    // The programs find the server where a desktop's programs do.
    ::setenv("DISPLAY", xvfb->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    Desktop screen(xvfb->display());
    desktop = &screen;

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
