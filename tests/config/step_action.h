// An action at one of the writer's named steps (platform::ReachStep), for the
// tests of both systems that change the world between two steps of a save or
// end the save there.
#pragma once

#include <functional>
#include <string>

namespace testing_support {

// Runs `action` when the writer reaches `step`, once, while this object
// lives; one at a time. A step that never comes fails the test: an action
// that never ran proves nothing, and a misspelt step would pass silently.
class StepAction {
  public:
    StepAction(std::string step, std::function<void()> action);
    ~StepAction();
    StepAction(const StepAction&) = delete;
    StepAction& operator=(const StepAction&) = delete;

  private:
    static void Hook(const char* step);
    static StepAction* active_;

    std::string step_;
    std::function<void()> action_;
    bool done_ = false;
};

}  // namespace testing_support
