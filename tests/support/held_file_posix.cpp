/*
 * Holds an exclusive flock on a file while the object lives; the destructor's close releases it.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <stdexcept>

#include "test_files.h"

HeldFile::HeldFile(const std::filesystem::path& path) : handle_(::open(path.c_str(), O_RDONLY)) {
    if (handle_ < 0 || ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) != 0) {
        // A throwing constructor runs no destructor, so the descriptor is closed here.
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        throw std::runtime_error("cannot hold " + PathText(path));
    }
}

HeldFile::~HeldFile() {
    ::close(static_cast<int>(handle_));
}
