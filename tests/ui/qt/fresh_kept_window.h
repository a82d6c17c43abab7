// Every test starts its windows as at a first start: the program keeps its
// window's size and place and its font size in the user's configuration
// folder, which here is a fresh folder of the test program's, emptied before
// each test. Call InstallFreshKeptWindow before Qt and the tests start.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "tests/support/test_files.h"

class FreshKeptWindow : public ::testing::EmptyTestEventListener {
  public:
    FreshKeptWindow() { setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1); }

    void OnTestStart(const ::testing::TestInfo&) override {
        std::filesystem::remove_all(folder_.path() / "syscfg-editor");
    }

  private:
    TestFolder folder_;
};

inline void InstallFreshKeptWindow() {
    // Kept for the whole run: gtest deletes the listener at its end.
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshKeptWindow);
}
