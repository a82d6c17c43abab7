/*
 * Connects the writer's step hook to the one live StepAction through the static active_. The
 * constructor installs Hook, Hook runs the action at the first matching step, and the destructor
 * removes the hook and fails the test if the step never came.
 */
#include "step_action.h"

#include <gtest/gtest.h>

#include <utility>

#include "config/platform.h"

namespace testing_support {

StepAction* StepAction::active_ = nullptr;

StepAction::StepAction(std::string step, std::function<void()> action)
    : step_(std::move(step)), action_(std::move(action)) {
    if (active_ != nullptr) ADD_FAILURE() << "a step action while another one lives";
    active_ = this;
    platform::SetStepHook(&StepAction::Hook);
}

StepAction::~StepAction() {
    platform::SetStepHook(nullptr);
    active_ = nullptr;
    if (!done_) ADD_FAILURE() << "the save never reached the step \"" << step_ << "\"";
}

void StepAction::Hook(const char* step) {
    if (active_ == nullptr || active_->done_ || active_->step_ != step) return;
    // done_ is set before the action runs, so a step the action itself reaches does not run it a
    // second time.
    active_->done_ = true;
    active_->action_();
}

}  // namespace testing_support
