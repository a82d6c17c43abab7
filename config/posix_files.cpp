#include "config/posix_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "config/config_file.h"
#include "config/string_overwrite.h"

namespace platform::posix {

namespace {

// Windows's sentence for a file that another program holds, quoted exactly
// on purpose, so that the message reads the same on every system; the tests
// have it again in program_texts.h.
constexpr const char* kSharingViolation =
    "The process cannot access the file because it is being used by another process";

std::string CurrentFolder() {
    char cwd[PATH_MAX];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
}

std::string ExecutableFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return FolderOf(std::string(buffer, static_cast<std::size_t>(n)));
}

}  // namespace

std::string FindProgramOfOurs(const std::string& name) {
    const std::string folder = ExecutableFolder();
    if (folder.empty()) return {};
    for (const std::string& candidate :
         {JoinPath(folder, name), JoinPath(folder, "../" SYSCFG_HELPER_LIBEXEC_DIR "/" + name)}) {
        if (::access(candidate.c_str(), X_OK) != 0) continue;
        char resolved[PATH_MAX];
        return ::realpath(candidate.c_str(), resolved) ? std::string(resolved) : candidate;
    }
    return {};
}

std::string Sentence(int error) {
    std::string text =
        (error == EWOULDBLOCK || error == EAGAIN) ? kSharingViolation : std::strerror(error);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 0x20 || text.back() == '.'))
        text.pop_back();
    return text;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

std::string FullPath(const std::string& path) {
    const std::string joined = AbsolutePath(path);
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        const std::string part = joined.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string full;
    for (const auto& part : parts) full += "/" + part;
    if (full.empty() || (!joined.empty() && joined.back() == '/')) full += "/";
    return full;
}

std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    return JoinPath(CurrentFolder(), path);
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

void ThrowFileError(const char* verb, const std::string& path, const std::string& reason) {
    throw FileError("Cannot " + std::string(verb) + " file \"" + FullPath(path) + "\". " + reason);
}

void ThrowErrno(const char* verb, const std::string& path, int error) {
    ThrowFileError(verb, path, Sentence(error));
}

// O_NONBLOCK keeps a FIFO that stands where the file should be from hanging
// the open.
UniqueFd OpenUnshared(const std::string& path, int flags, const char* verb) {
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!fd.ok()) ThrowErrno(verb, path, errno);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
    // NFS emulates flock with byte-range locks, and an exclusive one there
    // needs a file opened for writing. A file opened only to be read takes a
    // shared lock instead, which still keeps out every program that writes.
    int error = errno;
    if (error == EBADF && (flags & O_ACCMODE) == O_RDONLY) {
        if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) return fd;
        error = errno;
    }
    ThrowErrno(verb, path, error);
}

struct stat StatRegularFile(const UniqueFd& fd, const char* verb, const std::string& path) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) ThrowErrno(verb, path, errno);
    if (!S_ISREG(st.st_mode)) ThrowFileError(verb, path, "It is not a regular file");
    return st;
}

std::string ReadExactly(int fd, std::size_t size, const std::string& path) {
    // Read straight into the string, not into one zeroed first: at 16 MiB
    // the zeroing took as long as the read. Nothing may throw in between.
    std::string bytes;
    int error = 0;
    bool ended = false;
    ResizeAndOverwrite(bytes, size, [&](char* buffer) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd, buffer + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = errno;
                break;
            }
            if (n == 0) {
                ended = true;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        return done;
    });
    if (error != 0) ThrowErrno("read", path, error);
    if (ended) ThrowFileError("read", path, "The file ended before its whole size was read");
    // What was read would be the file cut short: another program is still
    // writing it.
    for (;;) {
        char more = 0;
        const ssize_t n = ::read(fd, &more, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowErrno("read", path, errno);
        if (n > 0) ThrowFileError("read", path, "The file grew while it was being read");
        return bytes;
    }
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ThrowErrno("write", path, n < 0 ? errno : EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void Sync(int fd, const std::string& path) {
    if (::fsync(fd) != 0) ThrowErrno("write", path, errno);
}

void SyncAndClose(UniqueFd fd, const std::string& path) {
    Sync(fd.get(), path);
    if (::close(fd.Release()) != 0) ThrowErrno("write", path, errno);
}

void SyncFolder(const std::string& folder, const std::string& shownPath) {
    // A folder that this user may enter and change but not list cannot be
    // opened to be flushed, and some file systems cannot flush a folder at
    // all (EINVAL): the change stands there as the system keeps it. Every
    // other failure means the change may not last.
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) {
        if (errno == EACCES) return;
        ThrowErrno("write", shownPath, errno);
    }
    if (::fsync(dir.get()) != 0 && errno != EINVAL) ThrowErrno("write", shownPath, errno);
}

}  // namespace platform::posix
