// File services on POSIX systems. Paths are UTF-8 on disk.
//
// Every open takes a non-blocking exclusive flock as well, which stands for
// Windows' "no sharing": a file that another program holds cannot be opened.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/platform.h"

extern char** environ;

namespace platform {

namespace {

constexpr char16_t kSeparator = u'/';
constexpr const char* kSharingViolation =
    "The process cannot access the file because it is being used by another process";
constexpr const char* kHelperName = "syscfg-move-helper";

class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&&) = delete;

    int get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// The path as the user would name it: absolute, with "." and ".." resolved
// by their text alone, links left as they are.
std::string FullPath(const std::string& path) {
    std::string joined = path;
    if (path.empty() || path[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd)) joined = std::string(cwd) + "/" + path;
    }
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

// The system's sentence for an error, without trailing spaces or full stops.
std::string Sentence(int error) {
    std::string text =
        (error == EWOULDBLOCK || error == EAGAIN) ? kSharingViolation : std::strerror(error);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= 0x20 || text.back() == '.'))
        text.pop_back();
    return text;
}

[[noreturn]] void ThrowFileError(const char* verb, const std::string& path,
                                 const std::string& reason) {
    throw FileError("Cannot " + std::string(verb) + " file \"" + FullPath(path) + "\". " + reason);
}

[[noreturn]] void ThrowErrno(const char* verb, const std::string& path, int error) {
    ThrowFileError(verb, path, Sentence(error));
}

// Opens `path` and takes the exclusive lock. O_NONBLOCK keeps a FIFO that
// stands where the file should be from hanging the open.
UniqueFd OpenUnshared(const std::string& path, int flags, const char* verb) {
    UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0600));
    if (fd.get() < 0) ThrowErrno(verb, path, errno);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) ThrowErrno(verb, path, errno);
    return fd;
}

struct stat StatRegularFile(const UniqueFd& fd, const char* verb, const std::string& path) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) ThrowErrno(verb, path, errno);
    if (!S_ISREG(st.st_mode)) ThrowFileError(verb, path, "It is not a regular file");
    return st;
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ThrowErrno("write", path, n < 0 ? errno : EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void SyncAndClose(UniqueFd fd, const std::string& path) {
    if (::fsync(fd.get()) != 0) ThrowErrno("write", path, errno);
    if (::close(fd.Release()) != 0) ThrowErrno("write", path, errno);
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

void SyncFolder(const std::string& folder) {
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new content is already in place; a folder that cannot be flushed
    // only weakens the guarantee after a power loss.
    if (dir.get() >= 0) ::fsync(dir.get());
}

// The fallback where a rename would change what the user sees of the file:
// another owner that we may not give the new file, hard links, or a folder
// that takes no new file. It writes over the old content, then cuts it.
void WriteInPlace(UniqueFd fd, std::string_view bytes, const std::string& path) {
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) ThrowErrno("write", path, errno);
    WriteAll(fd.get(), bytes, path);
    if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0)
        ThrowErrno("write", path, errno);
    SyncAndClose(std::move(fd), path);
}

// Writes `bytes` into a new file beside `target` that takes the target's owner
// and mode, then renames it over the target. False, having changed nothing,
// when the new file cannot be made to look like the old one.
bool ReplaceByRename(const std::string& target, const struct stat& old, std::string_view bytes,
                     const std::string& shownPath) {
    std::string temp = FolderOf(target) + "/." + target.substr(target.rfind('/') + 1) + ".XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) return false;
    if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0 ||
        ::fchmod(fd.get(), old.st_mode & 07777) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    try {
        WriteAll(fd.get(), bytes, shownPath);
        SyncAndClose(std::move(fd), shownPath);
        if (::rename(temp.c_str(), target.c_str()) != 0) ThrowErrno("write", shownPath, errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    SyncFolder(FolderOf(target));
    return true;
}

std::string ExecutableFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return FolderOf(std::string(buffer, static_cast<std::size_t>(n)));
}

// Beside the program in a build tree; in libexec once installed.
std::string FindMoveHelper() {
    const std::string folder = ExecutableFolder();
    if (folder.empty()) return {};
    for (const std::string& candidate :
         {folder + "/" + kHelperName,
          folder + "/../" SYSCFG_HELPER_LIBEXEC_DIR "/" + std::string(kHelperName)}) {
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// pkexec asks for administrator rights and runs the helper with the two paths
// as plain arguments: no shell ever sees them.
bool MoveWithElevation(const std::string& source, const std::string& destination) {
    const std::string helper = FindMoveHelper();
    if (helper.empty()) return false;
    std::vector<std::string> args = {"pkexec", helper, "--", source, destination};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "pkexec", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    // 126: the user dismissed the request; 127: not authorised.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::u16string FolderPart(std::u16string_view path) {
    const auto slash = path.rfind(kSeparator);
    return slash == std::u16string_view::npos ? std::u16string()
                                              : std::u16string(path.substr(0, slash + 1));
}

std::u16string AddTrailingSeparator(std::u16string_view path) {
    std::u16string out(path);
    if (!out.empty() && out.back() != kSeparator) out += kSeparator;
    return out;
}

bool FolderExists(std::u16string_view folder) {
    if (folder.empty()) return false;
    struct stat st {};
    if (::stat(ToUtf8(folder).c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    return errno != ENOENT && errno != ENOTDIR;
}

bool FileExists(std::u16string_view path) {
    const std::string native = ToUtf8(path);
    struct stat st {};
    if (::stat(native.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return false;

    // The name exists but its attributes cannot be read: the folder listing
    // decides.
    const std::string name = native.substr(native.rfind('/') + 1);
    DIR* dir = ::opendir(FolderOf(native).c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (name == entry->d_name) {
            found = entry->d_type != DT_DIR;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string ReadWholeFile(std::u16string_view path, std::size_t limit) {
    const std::string native = ToUtf8(path);
    const UniqueFd fd = OpenUnshared(native, O_RDONLY, "open");
    const struct stat st = StatRegularFile(fd, "open", native);
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size > limit)
        ThrowFileError("read", native,
                       "The file is larger than " + std::to_string(limit / (1024 * 1024)) +
                           " MiB, too large for a configuration file");
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowErrno("read", native, errno);
        if (n == 0) ThrowFileError("read", native, "The file ended before its whole size was read");
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

void ReplaceFileContent(std::u16string_view path, std::string_view bytes) {
    const std::string native = ToUtf8(path);
    UniqueFd fd = OpenUnshared(native, O_WRONLY, "open");
    const struct stat old = StatRegularFile(fd, "open", native);

    // A link stays a link: the file it points to is the one replaced.
    char resolved[PATH_MAX];
    const bool canRename = old.st_nlink == 1 && ::realpath(native.c_str(), resolved);
    if (canRename && ReplaceByRename(resolved, old, bytes, native)) return;
    WriteInPlace(std::move(fd), bytes, native);
}

void CreateFileWithContent(std::u16string_view path, std::string_view bytes) {
    const std::string native = ToUtf8(path);
    // No O_TRUNC: a file that another program holds must stay as it is, so it
    // is emptied only once the lock is ours.
    UniqueFd fd = OpenUnshared(native, O_RDWR | O_CREAT | O_NOFOLLOW, "create");
    if (::ftruncate(fd.get(), 0) != 0) ThrowErrno("write", native, errno);
    WriteAll(fd.get(), bytes, native);
    SyncAndClose(std::move(fd), native);
}

void RemoveFile(std::u16string_view path) noexcept {
    ::unlink(ToUtf8(path).c_str());
}

std::u16string GetTempFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return FromUtf8(runtime);

    // Without a runtime folder, one of our own under the shared temporary
    // folder, which nobody else may have made for us.
    const char* base = std::getenv("TMPDIR");
    const std::string folder = std::string(base && *base ? base : "/tmp") + "/syscfg-editor-" +
                               std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) ThrowErrno("create", folder, errno);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) ThrowErrno("create", folder, errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        ThrowFileError("create", folder, "The folder is not a private folder of this user");
    return FromUtf8(folder);
}

bool MoveFileOver(std::u16string_view source, std::u16string_view destination) {
    const std::string from = ToUtf8(source);
    const std::string to = ToUtf8(destination);
    if (::access(FolderOf(to).c_str(), W_OK | X_OK) != 0) return MoveWithElevation(from, to);
    try {
        ReplaceFileContent(destination, ReadWholeFile(source, kMaxConfigFileSize));
    } catch (const FileError&) {
        return false;
    }
    RemoveFile(source);
    return true;
}

}  // namespace platform
