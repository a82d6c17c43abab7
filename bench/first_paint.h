// Start to first paint, watched from outside on a private X server: a
// program is started, the first top-level window mapped since is awaited,
// then until a patch of it that its editor covers shows white, where before
// the root window's black and white pattern showed through. The Qt window's
// start and the Windows program's under Wine are both timed so, each beside
// its bare window.
#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "tests/support/xvfb_server.h"

namespace bench {

struct Shown {
    double mapped = 0;   // seconds from the start to the window's map
    double painted = 0;  // seconds from the start to its first paint
    // The processor's seconds that the program took, user and system, until
    // it was ended right after its first paint: less at the mercy of other
    // programs on a shared machine than the time on the clock.
    double processor = 0;
};

// Our own client of a private Xvfb, watching the root window's children.
class Desktop {
  public:
    // The Xvfb, large enough that a window is centred on it as on a desktop,
    // is named in $DISPLAY for the programs started from here. Null, after a
    // message on the standard error stream, when it cannot be started.
    static std::unique_ptr<Desktop> OnPrivateDisplay();

    explicit Desktop(std::unique_ptr<XvfbServer> display);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Starts `argv` once no top-level window is mapped any more, times it to
    // its window's first paint, and ends it (SIGKILL) after.
    Shown StartOnEmptyDesktop(const std::vector<std::string>& argv);
    // The first start of a program fills the file and font caches, and
    // counts for nothing: the same, once per program and run.
    void WarmUp(const std::vector<std::string>& argv);

  private:
    Shown Start(const std::vector<std::string>& argv);
    void WaitUntilEmpty();
    bool Painted(xcb_window_t window);
    int MappedTopLevels();

    std::unique_ptr<XvfbServer> display_;
    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
    std::set<std::vector<std::string>> warmed_;
};

// Starts each of two programs in turn, the order alternating, once for each
// iteration, after their warm-up: the first program's seconds to its first
// paint beside the second's, the same to the map alone ("mapped_ours",
// "mapped_floor", "mapped_ratio") and the processor's seconds each took
// ("processor_ours", "processor_floor", "processor_ratio").
void TimeStarts(benchmark::State& state, Desktop& desktop, const std::vector<std::string>& ours,
                const std::vector<std::string>& floor);

}  // namespace bench
