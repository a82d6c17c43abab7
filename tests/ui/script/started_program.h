// The program started as a script starts it, one implementation per system:
// on Linux the program itself, as the unprivileged user when the tests run
// as root; on Windows its console companion syscfg-editor.com, under Wine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/test_files.h"

// What the started program left: its exit code, and its standard output and
// error streams as bytes.
struct Finished {
    // Nothing when the program did not end in time.
    std::optional<int> exitCode;
    std::string output;
    std::string errors;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

struct Start {
    std::vector<std::u16string> arguments;
    // The current folder of the program.
    std::filesystem::path folder;
    // The bytes on its standard input, which is a file.
    std::string input;
    // Variables set for the program, over the test's own.
    Environment environment;
};

// Starts the program and waits for it to end.
Finished RunProgram(const Start& start);

// The program as the tests run it: its full path.
std::filesystem::path ProgramPath();

// What the program prints as text: "\n" ending lines, as on Linux; CR LF on
// Windows.
std::string AsPrinted(std::string_view text);

// A fresh folder that the started program's user may use, with the files
// that a case writes into it.
class CaseFolder {
  public:
    CaseFolder();
    const std::filesystem::path& path() const;
    // Writes `bytes` into `name`, a file of the program's user; its path.
    std::filesystem::path Write(const std::filesystem::path& name, std::string_view bytes) const;

  private:
    TestFolder folder_;
};

// A window titled like the game client's, where the started program looks
// for one, for as long as this object lives.
class GameWindow {
  public:
    GameWindow();
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Why there is none here; empty when there is.
    const std::string& missing() const { return missing_; }
    // What the program must be given to see the window.
    const Environment& environment() const { return environment_; }

  private:
    std::string missing_;
    Environment environment_;
    // What keeps the window: the X connection that made it, or the window.
    std::uintptr_t held_ = 0;
};
