#include "bench/first_paint.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

#include "bench/bench_support.h"

namespace bench {

namespace {

// Generous: the machine is shared, and a failed start must not hang the run.
constexpr double kStartTimeoutSeconds = 30;
// How often the window is photographed while its first paint is awaited: far
// below the time a start takes, and rare enough to leave the server to the
// program.
constexpr auto kPaintPollInterval = std::chrono::milliseconds(1);
// The side of the square patch that is photographed, in pixels, at the
// middle of the window's width and three quarters down its height: inside
// the editor of every window timed, clear of the bar along its top.
constexpr int kPatch = 4;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

void CheckDeadline(Clock::time_point start, const std::string& what) {
    if (SecondsSince(start) > kStartTimeoutSeconds)
        throw std::runtime_error("timed out waiting for " + what);
}

// A started program, ended and reaped when this goes. SIGKILL, which no
// program can take up: a Windows program under Wine would answer SIGTERM
// in its own time.
class StartedProgram {
  public:
    explicit StartedProgram(const std::vector<std::string>& argv)
        : name_(argv.back()), pid_(StartProgram(argv, "/dev/null", true)) {}
    ~StartedProgram() { End(); }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    const std::string& name() const { return name_; }

    // Ends the program, if it still runs; the processor's seconds it took.
    double End() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            ::wait4(pid_, nullptr, 0, &usage_);
            reaped_ = true;
        }
        return Seconds(usage_.ru_utime) + Seconds(usage_.ru_stime);
    }

    // Throws when the program has ended of its own accord.
    void CheckRunning() {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return;
        reaped_ = true;
        throw std::runtime_error(name_ + " ended before its window was shown (status " +
                                 std::to_string(status) + ")");
    }

  private:
    static double Seconds(const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
    }

    std::string name_;
    pid_t pid_;
    bool reaped_ = false;
    rusage usage_{};
};

// The first top-level window mapped since the start.
xcb_window_t WaitForMap(xcb_connection_t* connection, xcb_window_t root, StartedProgram& started,
                        Clock::time_point start) {
    for (;;) {
        while (auto* event = xcb_poll_for_event(connection)) {
            const Reply<xcb_generic_event_t> owned(event, &std::free);
            if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY) continue;
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (map->event == root && !map->override_redirect) return map->window;
        }
        if (xcb_connection_has_error(connection))
            throw std::runtime_error("the connection to Xvfb broke");
        started.CheckRunning();
        CheckDeadline(start, "a window of " + started.name() + " to be mapped");
        pollfd ready{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&ready, 1, 10);
    }
}

}  // namespace

std::unique_ptr<Desktop> Desktop::OnPrivateDisplay() {
    std::string error;
    std::unique_ptr<XvfbServer> xvfb = XvfbServer::Start(error, "1024x768x24");
    if (!xvfb) {
        std::cerr << "cannot start Xvfb: " << error << '\n';
        return nullptr;
    }
    ::setenv("DISPLAY", xvfb->display().c_str(), 1);
    return std::make_unique<Desktop>(std::move(xvfb));
}

Desktop::Desktop(std::unique_ptr<XvfbServer> display)
    : display_(std::move(display)), connection_(xcb_connect(display_->display().c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_))
        throw std::runtime_error("cannot connect to Xvfb on " + display_->display());
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection_);
}

Desktop::~Desktop() {
    xcb_disconnect(connection_);
}

void Desktop::WarmUp(const std::vector<std::string>& argv) {
    if (warmed_.insert(argv).second) StartOnEmptyDesktop(argv);
}

Shown Desktop::StartOnEmptyDesktop(const std::vector<std::string>& argv) {
    WaitUntilEmpty();
    return Start(argv);
}

Shown Desktop::Start(const std::vector<std::string>& argv) {
    const Clock::time_point start = Clock::now();
    StartedProgram started(argv);
    Shown shown;
    const xcb_window_t window = WaitForMap(connection_, root_, started, start);
    shown.mapped = SecondsSince(start);
    while (!Painted(window)) {
        started.CheckRunning();
        CheckDeadline(start, "the first paint of " + started.name());
        std::this_thread::sleep_for(kPaintPollInterval);
    }
    shown.painted = SecondsSince(start);
    // Its window goes with its connection, and the next start waits until
    // the root shows through again.
    shown.processor = started.End();
    return shown;
}

// Waits until no top-level window is mapped, so that each start begins on
// the empty desktop.
void Desktop::WaitUntilEmpty() {
    const Clock::time_point start = Clock::now();
    while (MappedTopLevels() > 0) {
        CheckDeadline(start, "the last program's window to go");
        std::this_thread::sleep_for(kPaintPollInterval);
    }
    // Its events are of no further interest.
    while (auto* event = xcb_poll_for_event(connection_)) std::free(event);
}

// Whether the patch of the editor shows white throughout.
bool Desktop::Painted(xcb_window_t window) {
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

int Desktop::MappedTopLevels() {
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr), &std::free);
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

void TimeStarts(benchmark::State& state, Desktop& desktop, const std::vector<std::string>& ours,
                const std::vector<std::string>& floor) {
    Guarded(state, [&] {
        desktop.WarmUp(ours);
        desktop.WarmUp(floor);
        Paired painted;
        // The map alone, beside the same pairs.
        double mappedOurs = 0;
        double mappedFloor = 0;
        double processorOurs = 0;
        double processorFloor = 0;
        for (auto _ : state) {
            Shown oursShown;
            Shown floorShown;
            if (painted.OursFirst()) {
                oursShown = desktop.StartOnEmptyDesktop(ours);
                floorShown = desktop.StartOnEmptyDesktop(floor);
            } else {
                floorShown = desktop.StartOnEmptyDesktop(floor);
                oursShown = desktop.StartOnEmptyDesktop(ours);
            }
            painted.Add(oursShown.painted, floorShown.painted);
            mappedOurs += oursShown.mapped;
            mappedFloor += floorShown.mapped;
            processorOurs += oursShown.processor;
            processorFloor += floorShown.processor;
            state.SetIterationTime(oursShown.painted);
        }
        painted.Report(state);
        const double n = static_cast<double>(state.iterations());
        state.counters["mapped_ours"] = mappedOurs / n;
        state.counters["mapped_floor"] = mappedFloor / n;
        state.counters["mapped_ratio"] = mappedOurs / mappedFloor;
        state.counters["processor_ours"] = processorOurs / n;
        state.counters["processor_floor"] = processorFloor / n;
        state.counters["processor_ratio"] = processorOurs / processorFloor;
    });
}

}  // namespace bench
