#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "test_environment.h"
#include "test_files.h"

TestFolder::TestFolder(const std::filesystem::path& parent) {
    // mkdtemp makes the folder 0700: what a case puts in it is reachable by
    // another user only where the case opens it up itself.
    std::string pattern = (parent / "syscfg-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder in " + PathText(parent) + ": " +
                                 std::strerror(errno));
    }
    path_ = pattern;
}

TestFolder::~TestFolder() {
    std::error_code ignored;
    // Cases may leave folders without write or search permission behind.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ignored);
}

// O_CLOEXEC: a program that a case starts must not keep the lock after the
// hold ends.
HeldFile::HeldFile(const std::filesystem::path& path)
    : handle_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (handle_ < 0 || ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        throw std::runtime_error("cannot hold " + PathText(path) + ": " + std::strerror(error));
    }
}

HeldFile::~HeldFile() {
    ::close(static_cast<int>(handle_));
}

void ScopedEnvironment::Remember(const std::string& name) {
    for (const auto& [saved, value] : saved_) {
        if (saved == name) return;
    }
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
}

void ScopedEnvironment::Set(const std::string& name, const std::string& value) {
    Remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::Remove(const std::string& name) {
    Remember(name);
    ::unsetenv(name.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}
