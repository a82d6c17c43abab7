#include "config/platform.h"

namespace platform {

namespace {

StepHook stepHook = nullptr;

}  // namespace

void SetStepHook(StepHook hook) {
    stepHook = hook;
}

void ReachStep(const char* step) {
    if (stepHook != nullptr) stepHook(step);
}

}  // namespace platform
