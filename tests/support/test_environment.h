// What a test changes of its own process, put back as it was when the test
// ends, so that every test finds the process as it started, whatever ran
// before it: environment variables, and plain variables such as the switches
// of a stand-in for a C library call.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Sets and removes environment variables for the life of this object; each
// gets back the value it had before its first change here, or none.
class ScopedEnvironment {
  public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Names and values in UTF-8.
    void Set(const std::string& name, const std::string& value);
    void Remove(const std::string& name);

  private:
    void Remember(const std::string& name);

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Gives `variable` a value for the life of this object, then the one it had.
template <typename T>
class ScopedValue {
  public:
    ScopedValue(T& variable, T value)
        : variable_(variable), previous_(std::exchange(variable, std::move(value))) {}
    ~ScopedValue() { variable_ = std::move(previous_); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

  private:
    T& variable_;
    T previous_;
};
