// File services on POSIX systems. Paths are UTF-8 on disk.
//
// Every open takes a non-blocking exclusive flock as well, which stands for
// Windows' "no sharing": a file that another program holds cannot be opened.
// Replacing a file's content safely is in replace_linux.cpp.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/platform.h"
#include "config/posix_files.h"

extern char** environ;

namespace platform {

namespace {

using posix::UniqueFd;

constexpr const char* kHelperName = "syscfg-move-helper";

std::string FindMoveHelper() {
    return posix::FindProgramOfOurs(kHelperName);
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

bool Says(const std::string& words, const char* phrase) {
    return words.find(phrase) != std::string::npos;
}

constexpr const char* kNoPasswordWindow =
    "No window could be shown to ask for the administrator's password: no password agent (a "
    "polkit authentication agent) runs in this desktop session. GNOME and KDE Plasma have their "
    "own; on other desktops, install one (the package mate-polkit, lxpolkit or "
    "polkit-kde-agent-1), log in again, then save again.";

// Why pkexec did not run the helper, in a sentence the user can act on; its
// own words follow where it gave some. It tells the cases apart by its exit
// status (126: the request was dismissed; 127: everything else) and by the
// words of its error, which it is made to say in English.
std::string PkexecFailure(int status, const std::string& words) {
    std::string reason;
    if (status == 126) {
        reason = "The request for administrator rights was dismissed, so nothing was changed.";
    } else if (Says(words, "No authentication agent") ||
               Says(words, "textual authentication agent") || Says(words, "controlling terminal")) {
        // No agent of the desktop's, or (where pkexec would ask in a
        // terminal itself) no terminal to ask in.
        reason = kNoPasswordWindow;
    } else if (Says(words, "Not authorized") || Says(words, "not authorized")) {
        reason =
            "Authentication failed: the password was not accepted, or this user may not act as "
            "administrator.";
    } else if (Says(words, "org.freedesktop.PolicyKit1") ||
               Says(words, "checking for authorization")) {
        reason =
            "polkit, the service through which pkexec asks for administrator rights, is not "
            "running. Start it (systemctl start polkit), then save again.";
    } else {
        reason = "pkexec could not run the helper that saves with administrator rights.";
    }
    return words.empty() ? reason : reason + " (pkexec: " + words + ")";
}

// The helper replaces only a file named system.cfg with one name: any other
// is refused here, before the user is asked for a password in vain.
std::string WhyTheHelperWouldRefuse(const std::string& target) {
    struct stat st {};
    if (posix::NameOf(target) != "system.cfg")
        return "Only a file named system.cfg is saved with administrator rights, and \"" + target +
               "\" is not: nothing was asked for or changed.";
    if (::lstat(target.c_str(), &st) == 0 && st.st_nlink > 1)
        return "\"" + target +
               "\" has more than one name (hard links), and only a file with one is saved with "
               "administrator rights: nothing was asked for or changed.";
    return {};
}

// pkexec asks for administrator rights and runs the helper with the two paths
// as plain arguments: no shell ever sees them. It starts the helper in a
// folder of its own choosing, so every path it is given is absolute. Its
// prompt shows the helper's command line, so the destination is the file
// itself, links resolved: the helper replaces nothing else. pkexec never
// asks in a terminal, which the player of a window cannot see: without an
// agent of the desktop's it fails at once. The helper's reason for a failure
// comes back on its standard error, pkexec's own beside it.
MoveOutcome MoveWithElevation(const std::string& source, const std::string& destination) {
    const std::string helper = FindMoveHelper();
    if (helper.empty())
        return {false, "The helper that saves with administrator rights (" +
                           std::string(kHelperName) +
                           ") is not installed beside the program. Reinstall the program."};
    const std::string target = posix::AbsolutePath(ToUtf8(TargetPath(FromUtf8(destination))));
    if (const std::string refusal = WhyTheHelperWouldRefuse(target); !refusal.empty())
        return {false, refusal};
    std::vector<std::string> args = {"pkexec", "--disable-internal-agent",  helper,
                                     "--",     posix::AbsolutePath(source), target};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // pkexec's words in English, whatever the user's language, to be told
    // apart; the prompt is the authentication agent's, in the user's own.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "LC_ALL=", 7) != 0) environment.emplace_back(*variable);
    }
    environment.emplace_back("LC_ALL=C");
    std::vector<char*> envp;
    for (auto& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return {false, posix::Sentence(errno)};
    UniqueFd readEnd(pipe[0]);
    UniqueFd writeEnd(pipe[1]);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "pkexec", &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {false, "pkexec, which asks for administrator rights, cannot be started (" +
                           posix::Sentence(spawned) +
                           "). Install it (the package pkexec), then save again."};
    writeEnd = UniqueFd();
    std::string message;
    int status = 0;
    // The request for rights waits on the user: the window keeps drawing.
    RunBlockingStep([&] {
        message = ReadMessage(readEnd.get());
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, {}};
    // 1: the helper failed and said why.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1) return {false, message};
    return {false, PkexecFailure(WIFEXITED(status) ? WEXITSTATUS(status) : -1, message)};
}

// The program's own folder in the user's state folder.
constexpr const char* kProgramFolder = "syscfg-editor";

// The user's state folder, which outlives a logout, unlike $XDG_RUNTIME_DIR.
std::string StateFolder() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') return state;
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable && variable[0] == '/') {
        home = variable;
    } else if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir) {
        home = entry->pw_dir;
    }
    if (home.empty()) throw FileError("Cannot find this user's home folder");
    return posix::JoinPath(home, ".local/state");
}

bool IsPrivateFolder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Only a folder of this user's alone may keep the copies: nobody else may
// put a file there that a save would take for its own. The move helper holds
// the copy's folders to the same rule.
void ExpectPrivateFolder(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) posix::ThrowErrno("create", folder, errno);
    if (!IsPrivateFolder(st))
        posix::ThrowFileError("create", folder, "The folder is not a private folder of this user");
}

// `folder`, made private where it is missing; nothing where it cannot be
// made. One that is there but not private is refused.
std::optional<std::string> MakePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    ExpectPrivateFolder(folder);
    return folder;
}

// The program's folder in the state folder, each missing folder on the way
// made private, as the XDG rules ask.
std::optional<std::string> MakeStateCopiesFolder(const std::string& base) {
    for (std::size_t slash = base.find('/', 1); slash != std::string::npos;
         slash = base.find('/', slash + 1)) {
        ::mkdir(base.substr(0, slash).c_str(), 0700);
    }
    ::mkdir(base.c_str(), 0700);
    return MakePrivateFolder(posix::JoinPath(base, kProgramFolder));
}

// Where copies go when the state folder cannot take them (sudo keeps HOME as
// root's, say): the runtime folder where it is the user's alone, then the
// temporary folder, in a folder named for the user, since others share it.
std::vector<std::string> FallbackCopiesFolders() {
    std::vector<std::string> folders;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat st {};
        if (::lstat(runtime, &st) == 0 && IsPrivateFolder(st))
            folders.push_back(posix::JoinPath(runtime, kProgramFolder));
    }
    const char* temp = std::getenv("TMPDIR");
    folders.push_back(
        posix::JoinPath(temp && temp[0] == '/' ? temp : "/tmp",
                        std::string(kProgramFolder) + "-" + std::to_string(::geteuid())));
    return folders;
}

// The folder where copies of elevated saves are kept, made where missing.
std::string MakeKeptCopiesFolder() {
    const std::string base = StateFolder();
    if (const auto folder = MakeStateCopiesFolder(base)) return *folder;
    const int stateError = errno;
    for (const std::string& fallback : FallbackCopiesFolders()) {
        if (const auto folder = MakePrivateFolder(fallback)) return *folder;
    }
    posix::ThrowErrno("create", posix::JoinPath(base, kProgramFolder), stateError);
}

// Every folder where copies may have been kept, that is there and private.
std::vector<std::string> KeptCopiesFolders() {
    std::vector<std::string> candidates = FallbackCopiesFolders();
    try {
        candidates.insert(candidates.begin(), posix::JoinPath(StateFolder(), kProgramFolder));
    } catch (const FileError&) {
    }
    std::vector<std::string> folders;
    for (const std::string& folder : candidates) {
        struct stat st {};
        if (::lstat(folder.c_str(), &st) == 0 && IsPrivateFolder(st)) folders.push_back(folder);
    }
    return folders;
}

constexpr std::string_view kSaveFolderPrefix = "save-";

}  // namespace

std::string posix::MakeProgramStateFolder() {
    return MakeKeptCopiesFolder();
}

std::vector<std::string> posix::ExistingProgramStateFolders() {
    return KeptCopiesFolders();
}

std::u16string FolderOf(std::u16string_view path) {
    return FromUtf8(posix::FolderOf(ToUtf8(path)));
}

std::u16string NameOf(std::u16string_view path) {
    return FromUtf8(posix::NameOf(ToUtf8(path)));
}

bool HasFolder(std::u16string_view path) {
    return path.find(u'/') != std::u16string_view::npos;
}

std::u16string JoinPath(std::u16string_view folder, std::u16string_view name) {
    return FromUtf8(posix::JoinPath(ToUtf8(folder), ToUtf8(name)));
}

std::u16string FullPath(std::u16string_view path) {
    return FromUtf8(posix::FullPath(ToUtf8(path)));
}

std::vector<std::u16string> NamesIn(std::u16string_view folder) {
    std::vector<std::u16string> names;
    DIR* dir = ::opendir(ToUtf8(folder).c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(FromUtf8(entry->d_name));
    }
    ::closedir(dir);
    return names;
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

void CreateFileWithContent(std::u16string_view path, std::string_view bytes, ReadOnly readOnly) {
    const std::string native = ToUtf8(path);
    // No O_TRUNC: a file that another program holds must stay as it is, so it
    // is emptied only once the lock is ours.
    UniqueFd fd = posix::OpenUnshared(native, O_RDWR | O_CREAT | O_NOFOLLOW, "create");
    // From here the file is ours to empty, and a copy that does not hold the
    // whole text is no copy worth keeping.
    try {
        if (::ftruncate(fd.get(), 0) != 0) posix::ThrowErrno("write", native, errno);
        posix::WriteAll(fd.get(), bytes, native);
        if (readOnly == ReadOnly::kYes && ::fchmod(fd.get(), 0400) != 0)
            posix::ThrowErrno("write", native, errno);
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

void RemoveFile(std::u16string_view path) noexcept {
    ::unlink(ToUtf8(path).c_str());
}

std::u16string TargetPath(std::u16string_view path) {
    char resolved[PATH_MAX];
    if (::realpath(ToUtf8(path).c_str(), resolved) == nullptr) return std::u16string(path);
    return FromUtf8(resolved);
}

bool IsOnReadOnlyFileSystem(std::u16string_view folder) noexcept {
    struct statvfs fs {};
    return ::statvfs(ToUtf8(folder).c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

std::u16string CreateSaveFolder(std::u16string_view tag) {
    std::string folder = posix::JoinPath(MakeKeptCopiesFolder(),
                                         std::string(kSaveFolderPrefix) + ToUtf8(tag) + "-XXXXXX");
    if (::mkdtemp(folder.data()) == nullptr) posix::ThrowErrno("create", folder, errno);
    return FromUtf8(folder);
}

std::vector<std::u16string> SaveFolders(std::u16string_view tag) {
    std::vector<std::u16string> found;
    const std::string prefix = std::string(kSaveFolderPrefix) + ToUtf8(tag) + "-";
    // Nothing is made here: a save that needs no copy leaves no trace.
    for (const std::string& folder : KeptCopiesFolders()) {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) continue;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            struct stat st {};
            if (name.rfind(prefix, 0) == 0 &&
                ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(st.st_mode))
                found.push_back(FromUtf8(posix::JoinPath(folder, name)));
        }
        ::closedir(dir);
    }
    return found;
}

void RemoveSaveFolder(std::u16string_view folder) noexcept {
    const std::string native = ToUtf8(folder);
    if (DIR* dir = ::opendir(native.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
        ::closedir(dir);
    }
    ::rmdir(native.c_str());
}

MoveOutcome MoveFileOver(std::u16string_view source, std::u16string_view destination) {
    const std::string from = ToUtf8(source);
    const std::string to = ToUtf8(destination);
    // A link's target's folder takes the new file.
    if (::access(posix::FolderOf(ToUtf8(TargetPath(destination))).c_str(), W_OK | X_OK) != 0)
        return MoveWithElevation(from, to);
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
