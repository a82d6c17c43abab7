// What the Windows tests of the commands start beyond the console companion
// (started_program.h).
#pragma once

#include <filesystem>

#include "started_program.h"

// `program` started as RunProgram starts the console companion.
Finished RunProgramNamed(const std::filesystem::path& program, const Start& start);
