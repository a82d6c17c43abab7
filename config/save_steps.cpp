#include <exception>
#include <utility>

#include "config/config_file.h"
#include "config/platform.h"

namespace {

platform::StepHook stepHook = nullptr;

BlockingStepRunner& Runner() {
    static BlockingStepRunner runner;
    return runner;
}

}  // namespace

void SetBlockingStepRunner(BlockingStepRunner runner) {
    Runner() = std::move(runner);
}

namespace platform {

void SetStepHook(StepHook hook) {
    stepHook = hook;
}

void ReachStep(const char* step) {
    if (stepHook != nullptr) stepHook(step);
}

void RunBlockingStep(const std::function<void()>& step) {
    if (!Runner()) {
        step();
        return;
    }
    // The runner may run the step on another thread: what it throws comes
    // back here, to the caller's thread.
    std::exception_ptr failure;
    Runner()([&] {
        try {
            step();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure) std::rethrow_exception(failure);
}

}  // namespace platform
