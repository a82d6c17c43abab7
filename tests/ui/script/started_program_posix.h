// What the Linux tests of the commands start beyond the program as a script
// starts it (started_program.h).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "started_program.h"

// The program as a person starts it from a terminal: the terminal is its
// standard input and its controlling terminal. Nothing is typed into it.
Finished RunProgramOnTerminal(const Start& start);

// Another program (git), as the tests' own user, found in PATH; its
// standard input is empty.
Finished RunTool(const std::vector<std::string>& words, const std::filesystem::path& folder,
                 const Environment& environment);
