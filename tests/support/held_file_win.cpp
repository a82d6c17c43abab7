/*
 * Holds a file open with share mode 0 while the object lives, so other opens of it fail until the
 * destructor closes the handle.
 */
#include <windows.h>

#include <stdexcept>

#include "test_files.h"

HeldFile::HeldFile(const std::filesystem::path& path)
    : handle_(reinterpret_cast<std::intptr_t>(
          CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr))) {
    // A failed open leaves no handle to close before throwing.
    if (reinterpret_cast<HANDLE>(handle_) == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot hold " + PathText(path));
}

HeldFile::~HeldFile() {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}
