// File services on POSIX systems. Paths are UTF-8 on disk.
//
// Every open takes a non-blocking exclusive flock as well, which stands for
// Windows' "no sharing": a file that another program holds cannot be opened.
// Replacing a file's content safely is in replace_linux.cpp.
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
#include "config/posix_files.h"

extern char** environ;

namespace platform {

namespace {

using posix::UniqueFd;

constexpr char16_t kSeparator = u'/';
constexpr const char* kHelperName = "syscfg-move-helper";

std::string ExecutableFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return posix::FolderOf(std::string(buffer, static_cast<std::size_t>(n)));
}

// Beside the program in a build tree; in libexec once installed. pkexec finds
// the polkit action that words its prompt by the helper's exact path, so the
// path is given without any "..".
std::string FindMoveHelper() {
    const std::string folder = ExecutableFolder();
    if (folder.empty()) return {};
    for (const std::string& candidate :
         {folder + "/" + kHelperName,
          folder + "/../" SYSCFG_HELPER_LIBEXEC_DIR "/" + std::string(kHelperName)}) {
        if (::access(candidate.c_str(), X_OK) != 0) continue;
        char resolved[PATH_MAX];
        return ::realpath(candidate.c_str(), resolved) ? std::string(resolved) : candidate;
    }
    return {};
}

// What a process wrote to a pipe, up to a size a message can show.
std::string ReadMessage(int fd) {
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (text.size() < 4096) text.append(buffer, static_cast<std::size_t>(n));
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.pop_back();
    return text;
}

// pkexec asks for administrator rights and runs the helper with the two paths
// as plain arguments: no shell ever sees them. It starts the helper in a
// folder of its own choosing, so every path it is given is absolute. The
// helper's reason for a failure comes back on its standard error.
MoveOutcome MoveWithElevation(const std::string& source, const std::string& destination) {
    const std::string helper = FindMoveHelper();
    if (helper.empty()) return {};
    std::vector<std::string> args = {"pkexec", helper, "--", posix::AbsolutePath(source),
                                     posix::AbsolutePath(destination)};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return {};
    UniqueFd readEnd(pipe[0]);
    UniqueFd writeEnd(pipe[1]);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "pkexec", &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {};
    writeEnd = UniqueFd();
    const std::string message = ReadMessage(readEnd.get());
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return {};
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, {}};
    // 1: the helper failed and said why; 126: the user dismissed the request;
    // 127: not authorised, which the authentication dialog has shown.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1) return {false, message};
    return {};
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
    // A link that leads round in a circle is there, and the open says what
    // it is.
    if (errno == ENOENT || errno == ENOTDIR) return false;

    // The name exists but its attributes cannot be read: the folder listing
    // decides.
    const std::string name = native.substr(native.rfind('/') + 1);
    DIR* dir = ::opendir(posix::FolderOf(native).c_str());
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
    const UniqueFd fd = posix::OpenUnshared(native, O_RDONLY, "open");
    const struct stat st = posix::StatRegularFile(fd, "open", native);
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size > limit)
        posix::ThrowFileError("read", native,
                              "The file is larger than " + std::to_string(limit / (1024 * 1024)) +
                                  " MiB, too large for a configuration file");
    return posix::ReadExactly(fd.get(), size, native);
}

void CreateFileWithContent(std::u16string_view path, std::string_view bytes) {
    const std::string native = ToUtf8(path);
    // No O_TRUNC: a file that another program holds must stay as it is, so it
    // is emptied only once the lock is ours.
    UniqueFd fd = posix::OpenUnshared(native, O_RDWR | O_CREAT | O_NOFOLLOW, "create");
    // From here the file is ours to empty, and a copy that does not hold the
    // whole text is no copy worth keeping.
    try {
        if (::ftruncate(fd.get(), 0) != 0) posix::ThrowErrno("write", native, errno);
        posix::WriteAll(fd.get(), bytes, native);
        posix::SyncAndClose(std::move(fd), native);
    } catch (const FileError&) {
        ::unlink(native.c_str());
        throw;
    }
}

std::optional<ReadOnlyMark> FindReadOnlyMark(std::u16string_view path) {
    const std::string native = ToUtf8(path);
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & S_IWUSR) != 0)
        return std::nullopt;
    // Links lead to the file whose folder takes the save.
    char resolved[PATH_MAX];
    if (::realpath(native.c_str(), resolved) == nullptr ||
        ::access(posix::FolderOf(resolved).c_str(), W_OK | X_OK) != 0)
        return std::nullopt;
    return ReadOnlyMark{static_cast<std::uint32_t>(st.st_mode & 07777)};
}

void LiftReadOnlyMark(std::u16string_view path, const ReadOnlyMark& mark) {
    const std::string native = ToUtf8(path);
    if (::chmod(native.c_str(), static_cast<mode_t>(mark.was) | S_IWUSR) != 0)
        posix::ThrowErrno("change", native, errno);
}

void RestoreReadOnlyMark(std::u16string_view path, const ReadOnlyMark& mark) {
    const std::string native = ToUtf8(path);
    if (::chmod(native.c_str(), static_cast<mode_t>(mark.was)) != 0)
        posix::ThrowErrno("change", native, errno);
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
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        posix::ThrowErrno("create", folder, errno);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) posix::ThrowErrno("create", folder, errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        posix::ThrowFileError("create", folder, "The folder is not a private folder of this user");
    return FromUtf8(folder);
}

MoveOutcome MoveFileOver(std::u16string_view source, std::u16string_view destination) {
    const std::string from = ToUtf8(source);
    const std::string to = ToUtf8(destination);
    if (::access(posix::FolderOf(to).c_str(), W_OK | X_OK) != 0) return MoveWithElevation(from, to);
    try {
        ReplaceFileContent(destination, ReadWholeFile(source, kMaxConfigFileSize));
    } catch (const FileError& error) {
        return {false, error.what()};
    }
    RemoveFile(source);
    return {true, {}};
}

std::optional<std::u16string> FindVirtualStoreCopy(std::u16string_view) {
    return std::nullopt;
}

}  // namespace platform
