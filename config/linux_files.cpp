/*
 * Makes the new files that a save writes beside a file on Linux, and reads extended attributes.
 * Create first asks for an O_TMPFILE file, which has no name. It falls back to a named file with
 * an exclusive open only when the error says unnamed files cannot be made there. GiveName later
 * links an unnamed file into the folder, so it runs after Create. Guard unlinks a file that has a
 * name unless Keep was called.
 */
#include "config/linux_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "config/own_files.h"

namespace platform::linux_files {

// Any other error from the O_TMPFILE open makes Create throw instead of falling back.
bool NoUnnamedFiles(int error) {
    // EISDIR: a kernel that predates unnamed files; EOPNOTSUPP: a file system
    // without them (NFS, for one).
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

std::string RandomSuffix() {
    own_files::RandomBytes random{};
    // Any count other than the full six bytes, including -1, takes the fallback.
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
        // Only uniqueness matters here, not secrecy.
        for (std::size_t i = 0; i < random.size(); ++i)
            random[i] = static_cast<unsigned char>(::getpid() >> (i * 3) ^ ::time(nullptr) >> i);
    }
    return own_files::Suffix<std::string>(random);
}

posix::UniqueFd CreateNamed(const std::string& folder, const std::string& prefix,
                            std::string& path) {
    // Only EEXIST moves on to another name. Success or any other error returns at once, with errno
    // as open left it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = posix::JoinPath(folder, prefix + RandomSuffix());
        posix::UniqueFd fd(
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.ok() || errno != EEXIST) return fd;
    }
    // After 100 taken names, EEXIST is what the caller's ThrowErrno reports.
    errno = EEXIST;
    return posix::UniqueFd();
}

NewFile Create(const std::string& folder, const std::string& prefix, const std::string& shownPath) {
    NewFile file;
    // On success the path stays empty, which GiveName and Guard read as "no name yet".
    file.fd = posix::UniqueFd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (file.fd.ok()) return file;
    if (!NoUnnamedFiles(errno)) posix::ThrowErrno("write", shownPath, errno);
    file.fd = CreateNamed(folder, prefix, file.path);
    if (!file.fd.ok()) posix::ThrowErrno("write", shownPath, errno);
    return file;
}

void GiveName(NewFile& file, const std::string& folder, const std::string& prefix,
              const std::string& shownPath) {
    // A file made by CreateNamed already has its name.
    if (!file.path.empty()) return;
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = posix::JoinPath(folder, prefix + RandomSuffix());
        // Linking the /proc/self/fd entry with AT_SYMLINK_FOLLOW names the open file itself. A
        // taken name gives EEXIST, and another suffix is tried.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            file.path = path;
            return;
        }
        if (errno != EEXIST) break;
    }
    posix::ThrowErrno("write", shownPath, errno);
}

Guard::~Guard() {
    // An unnamed file needs no unlink, since nothing of it is left once its descriptor is closed.
    if (!file_.path.empty() && !kept_) ::unlink(file_.path.c_str());
}

std::optional<std::string> ExtendedAttribute(int fd, const char* name) {
    for (;;) {
        // A null buffer asks only for the current size.
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) return std::nullopt;  // it grew meanwhile: ask again
    }
}

}  // namespace platform::linux_files
