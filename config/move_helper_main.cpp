// syscfg-move-helper -- SOURCE DESTINATION
//
// Run as root by pkexec, for the editor, when the configuration file's folder
// needs administrator rights: replaces DESTINATION with SOURCE's content,
// keeping the destination's owner and mode and never leaving it half written,
// then removes SOURCE. Exit 0 on success; 1 with one line on standard error
// when it refuses or fails (the editor shows that line); 2 for a command line
// it does not understand.
//
// Whoever typed the administrator's password agreed to the file that pkexec's
// prompt named, and nothing else: every argument may have been chosen to make
// root read or replace some other file. So it replaces only a file named
// system.cfg, by its own path (no link on the way, one name), in a folder the
// user may not change; it reads only a file of the user's own in a folder of
// the editor's that belongs to the user alone; and it removes only that file.
// pkexec starts it in a folder of its own choosing with an environment of its
// own: paths are absolute, and the user is the one pkexec names.
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_file.h"
#include "config/platform.h"
#include "config/posix_files.h"

namespace {

using platform::posix::UniqueFd;

// The one name of the file that the helper replaces.
constexpr std::string_view kConfigName = "system.cfg";

// Why the helper does nothing: the whole line the editor shows.
struct Refusal {
    std::string reason;
};

[[noreturn]] void Refuse(const std::string& reason) {
    throw Refusal{"The helper refused: " + reason + "."};
}

std::string Quoted(std::string_view path) {
    return "\"" + std::string(path) + "\"";
}

// The user the helper works for. pkexec runs it as root and names the user
// who asked in PKEXEC_UID; without it, root ran the helper some other way,
// and there is no user whose files it may take. Run by anyone else (the user
// alone, or a test's set-user-ID copy), the user who ran it is the one, and a
// PKEXEC_UID that names another is not believed.
uid_t InvokingUser() {
    const char* named = std::getenv("PKEXEC_UID");
    std::optional<uid_t> uid;
    if (named != nullptr && named[0] != '\0' && std::strlen(named) <= 10 &&
        std::strspn(named, "0123456789") == std::strlen(named)) {
        const unsigned long long value = std::strtoull(named, nullptr, 10);
        if (value < static_cast<uid_t>(-1)) uid = static_cast<uid_t>(value);
    }
    if (named != nullptr && !uid) Refuse("PKEXEC_UID names no user: " + Quoted(named));
    const uid_t real = ::getuid();
    if (real != 0) {
        if (uid && *uid != real)
            Refuse("PKEXEC_UID names another user than the one who ran the helper");
        return real;
    }
    if (!uid) Refuse("it runs only through pkexec, which names the user it works for");
    return *uid;
}

std::string Why(int error) {
    return platform::posix::Sentence(error);
}

// A folder of the user's alone, as the editor makes them: the user's, 0700,
// and itself no link (the open refused one).
void ExpectPrivateFolder(const UniqueFd& fd, const std::string& path, uid_t user) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) Refuse("cannot look at " + Quoted(path) + ": " + Why(errno));
    if (!S_ISDIR(st.st_mode) || st.st_uid != user || (st.st_mode & 07777) != 0700)
        Refuse("the copy is not in a folder that belongs to the user alone: " + Quoted(path) +
               " is not the user's with mode 0700");
}

bool IsSaveFolderName(std::string_view name) {
    // save-TAG-XXXXXX, the last part mkdtemp's.
    constexpr std::string_view kPrefix = "save-";
    if (name.size() < kPrefix.size() + 8 || name.substr(0, kPrefix.size()) != kPrefix ||
        name[name.size() - 7] != '-')
        return false;
    for (const char c : name.substr(name.size() - 6)) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// The editor's folders for copies: syscfg-editor in the user's state or
// runtime folder, or syscfg-editor-UID in the temporary folder.
bool IsCopiesFolderName(std::string_view name, uid_t user) {
    return name == "syscfg-editor" || name == "syscfg-editor-" + std::to_string(user);
}

UniqueFd OpenFolderAt(int at, const std::string& name, const std::string& shown) {
    UniqueFd fd(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok()) {
        const int error = errno;
        Refuse("cannot open the folder " + Quoted(shown) + ": " +
               (error == ELOOP || error == ENOTDIR ? std::string("it is a link or no folder")
                                                   : Why(error)));
    }
    return fd;
}

struct Source {
    UniqueFd folder;  // the save's folder, the only one anything is removed from
    std::string name;
    UniqueFd file;
    struct stat st {};
};

// The copy that the editor wrote for this save. Each folder on its way that
// the user could change is opened without following a link and checked
// through its descriptor, and the next is opened from it: swapping a name
// for a link meanwhile leads nowhere.
Source OpenSource(const std::string& path, uid_t user) {
    const std::string saveFolder = platform::posix::FolderOf(path);
    const std::string copies = platform::posix::FolderOf(saveFolder);
    if (!IsSaveFolderName(platform::posix::NameOf(saveFolder)) ||
        !IsCopiesFolderName(platform::posix::NameOf(copies), user))
        Refuse("the copy " + Quoted(path) + " is not in a save folder of the editor's");
    const UniqueFd copiesFd = OpenFolderAt(AT_FDCWD, copies, copies);
    ExpectPrivateFolder(copiesFd, copies, user);
    Source source;
    source.folder = OpenFolderAt(copiesFd.get(), platform::posix::NameOf(saveFolder), saveFolder);
    ExpectPrivateFolder(source.folder, saveFolder, user);

    source.name = platform::posix::NameOf(path);
    // Looked at before it is opened for reading: a device or a pipe is never
    // opened as root.
    const UniqueFd at(
        ::openat(source.folder.get(), source.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!at.ok() || ::fstat(at.get(), &st) != 0)
        Refuse("cannot open the copy " + Quoted(path) + ": " + Why(errno));
    if (S_ISLNK(st.st_mode)) Refuse("the copy " + Quoted(path) + " is a link");
    if (!S_ISREG(st.st_mode)) Refuse("the copy " + Quoted(path) + " is not a file");
    if (st.st_nlink != 1) Refuse("the copy " + Quoted(path) + " has more than one name");
    if (st.st_uid != user) Refuse("the copy " + Quoted(path) + " is not the user's own");
    source.file = UniqueFd(::openat(source.folder.get(), source.name.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!source.file.ok() || ::fstat(source.file.get(), &source.st) != 0 ||
        source.st.st_dev != st.st_dev || source.st.st_ino != st.st_ino)
        Refuse("the copy " + Quoted(path) + " changed while it was being opened");
    return source;
}

// Whether the user could change what the folder open as `folder` holds: a
// child process takes on the user's identity and groups and asks.
bool UserMayWrite(const UniqueFd& folder, uid_t user) {
    const passwd* entry = ::getuid() == 0 ? ::getpwuid(user) : nullptr;
    if (::getuid() == 0 && entry == nullptr)
        Refuse("the user " + std::to_string(user) + " is unknown");
    const pid_t pid = ::fork();
    if (pid < 0) Refuse("cannot start a process: " + Why(errno));
    if (pid == 0) {
        // The folder as the working folder: its path could lead elsewhere by now.
        if (::fchdir(folder.get()) != 0) ::_exit(2);
        const bool dropped = entry != nullptr
                                 ? ::initgroups(entry->pw_name, entry->pw_gid) == 0 &&
                                       ::setgid(entry->pw_gid) == 0 && ::setuid(user) == 0
                                 : ::setgid(::getgid()) == 0 && ::setuid(::getuid()) == 0;
        if (!dropped || ::geteuid() != user) ::_exit(2);
        ::_exit(::access(".", W_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) Refuse("cannot wait for a process: " + Why(errno));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 2)
        Refuse("cannot find out whether the user may change the folder");
    return WEXITSTATUS(status) == 0;
}

// The file that the prompt named, by the path that names it: its folder is
// taken as the path leads now, and held open, so that the replace happens in
// that folder whatever is renamed meanwhile. Its name in there stays a file
// because the user may not change the folder.
UniqueFd OpenDestinationFolder(const std::string& path, uid_t user) {
    if (platform::posix::NameOf(path) != kConfigName)
        Refuse("it replaces only a file named system.cfg, not " + Quoted(path));
    const std::string folder = platform::posix::FolderOf(path);
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved) == nullptr)
        Refuse("cannot find the folder " + Quoted(folder) + ": " + Why(errno));
    // What the prompt showed is the file that is replaced.
    if (folder != resolved)
        Refuse(Quoted(path) + " is not the file's own path: its folder is " + Quoted(resolved));
    UniqueFd fd(::open(resolved, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok()) Refuse("cannot open the folder " + Quoted(folder) + ": " + Why(errno));
    char opened[PATH_MAX];
    const ssize_t n =
        ::readlink(("/proc/self/fd/" + std::to_string(fd.get())).c_str(), opened, sizeof opened);
    if (n <= 0 || std::string_view(opened, static_cast<std::size_t>(n)) != folder)
        Refuse("the folder " + Quoted(folder) + " was moved while it was being opened");
    struct stat st {};
    if (::fstatat(fd.get(), kConfigName.data(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode))
            Refuse(Quoted(path) + " is a link; it replaces only the file itself");
        if (!S_ISREG(st.st_mode)) Refuse(Quoted(path) + " is not a file");
        if (st.st_nlink != 1)
            Refuse(Quoted(path) +
                   " has more than one name (hard links); it replaces only a file "
                   "with one");
    } else if (errno != ENOENT) {
        Refuse("cannot look at " + Quoted(path) + ": " + Why(errno));
    }
    if (UserMayWrite(fd, user))
        Refuse("the user may change " + Quoted(folder) +
               " without administrator rights, so the helper does not");
    return fd;
}

// The replace, through the folder held open; its messages name the path
// that the prompt showed.
void Replace(const UniqueFd& folder, const std::string& shown, const std::string& bytes) {
    const std::string held = "/proc/self/fd/" + std::to_string(folder.get());
    try {
        platform::ReplaceFileContent(FromUtf8(held + "/" + std::string(kConfigName)), bytes);
    } catch (const FileError& error) {
        std::string text = error.what();
        const std::string heldFolder = platform::posix::FolderOf(shown);
        for (std::size_t at = text.find(held); at != std::string::npos;
             at = text.find(held, at + heldFolder.size()))
            text.replace(at, held.size(), heldFolder);
        throw FileError(text);
    }
}

int Move(const std::string& sourcePath, const std::string& destination) {
    const uid_t user = InvokingUser();
    const UniqueFd destinationFolder = OpenDestinationFolder(destination, user);
    Source source = OpenSource(sourcePath, user);
    if (static_cast<std::size_t>(source.st.st_size) > kMaxConfigFileSize)
        Refuse("the copy " + Quoted(sourcePath) + " is too large for a configuration file");
    const std::string bytes = platform::posix::ReadExactly(
        source.file.get(), static_cast<std::size_t>(source.st.st_size), sourcePath);
    Replace(destinationFolder, destination, bytes);
    // Only the copy that was read goes, from the folder that was checked.
    struct stat now {};
    if (::fstatat(source.folder.get(), source.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == source.st.st_dev && now.st_ino == source.st.st_ino)
        ::unlinkat(source.folder.get(), source.name.c_str(), 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::strcmp(argv[1], "--") != 0 || argv[2][0] != '/' || argv[3][0] != '/') {
        std::cerr << "usage: syscfg-move-helper -- /ABSOLUTE/SOURCE /ABSOLUTE/DESTINATION\n";
        return 2;
    }
    try {
        return Move(argv[2], argv[3]);
    } catch (const Refusal& refusal) {
        std::cerr << refusal.reason << '\n';
    } catch (const FileError& error) {
        std::cerr << error.what() << '\n';
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
    }
    return 1;
}
