// Replacing a file's content so that, whatever happens on the way (a full
// disk, a size limit, the process killed), the file afterwards holds either
// its old bytes or the new ones, and nothing of ours is left beside it.
//
// The usual way writes a new file beside the target and renames it over the
// target. Where a rename would change what the user sees of the file (hard
// links, an owner we cannot give a new file), the file is rewritten in place
// under a journal: its old and new content are first kept, flushed, beside it,
// so that a save that dies half way is undone by the next load or save.
//
// Every file a save makes beside the target is hidden and marked as this
// program's, so that a later save removes its own leftovers and only those.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/platform.h"
#include "config/posix_files.h"

namespace platform {

namespace {

using posix::UniqueFd;

constexpr std::string_view kTempMark = ".syscfg-tmp-";
constexpr std::string_view kJournalMark = ".syscfg-journal";
constexpr std::string_view kProbeName = ".syscfg-probe-";
constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kJournalMagic = "syscfg-editor journal 1\n";

std::string TempPrefix(const std::string& name) {
    return "." + name + std::string(kTempMark);
}

std::string JournalName(const std::string& name) {
    return "." + name + std::string(kJournalMark);
}

std::string RandomSuffix() {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[kRandomLength] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // Only uniqueness matters here, not secrecy.
        for (std::size_t i = 0; i < kRandomLength; ++i)
            random[i] = static_cast<unsigned char>(::getpid() >> (i * 3) ^ ::time(nullptr) >> i);
    }
    std::string suffix;
    for (const unsigned char r : random) suffix += kAlphabet[r % kAlphabet.size()];
    return suffix;
}

// `name` is `prefix` followed by a random suffix of ours.
bool IsMarked(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kRandomLength || name.substr(0, prefix.size()) != prefix)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// A new file in `folder`: unnamed where the file system can make one, so that
// nothing is left if the process dies before it is named; else named at once.
struct NewFile {
    UniqueFd fd;
    std::string path;  // empty while the file has no name
};

// The process dies with an unnamed file gone; a named one is removed here.
class NewFileGuard {
  public:
    explicit NewFileGuard(NewFile& file) : file_(file) {}
    ~NewFileGuard() {
        if (!file_.path.empty() && !kept_) ::unlink(file_.path.c_str());
    }
    NewFileGuard(const NewFileGuard&) = delete;
    NewFileGuard& operator=(const NewFileGuard&) = delete;
    void Keep() { kept_ = true; }

  private:
    NewFile& file_;
    bool kept_ = false;
};

bool NoUnnamedFiles(int error) {
    // EISDIR: a kernel that predates unnamed files; EOPNOTSUPP: a file system
    // without them (NFS, for one).
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Opens a new file named `prefix` and a random suffix in `folder`, never one
// that exists already.
UniqueFd CreateNamed(const std::string& folder, const std::string& prefix, std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = folder + "/" + prefix + RandomSuffix();
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.ok() || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return UniqueFd();
}

// Throws the write error of `shownPath` when no file can be made.
NewFile CreateNewFile(const std::string& folder, const std::string& prefix,
                      const std::string& shownPath) {
    NewFile file;
    file.fd = UniqueFd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (file.fd.ok()) return file;
    if (!NoUnnamedFiles(errno)) posix::ThrowErrno("write", shownPath, errno);
    file.fd = CreateNamed(folder, prefix, file.path);
    if (!file.fd.ok()) posix::ThrowErrno("write", shownPath, errno);
    return file;
}

// Gives an unnamed file a name of ours, just before it is renamed into place.
void GiveName(NewFile& file, const std::string& folder, const std::string& prefix,
              const std::string& shownPath) {
    if (!file.path.empty()) return;
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = folder + "/" + prefix + RandomSuffix();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            file.path = path;
            return;
        }
        if (errno != EEXIST) break;
    }
    posix::ThrowErrno("write", shownPath, errno);
}

// Makes `bytes` the content of `target` by way of a new file, flushed, that
// replaces it in one rename. False, having changed nothing, when the new file
// cannot be given the target's owner and mode or cannot be named.
bool ReplaceByRename(const std::string& target, const struct stat& old, std::string_view bytes,
                     const std::string& shownPath) {
    const std::string folder = posix::FolderOf(target);
    const std::string prefix = TempPrefix(posix::NameOf(target));
    NewFile temp = CreateNewFile(folder, prefix, shownPath);
    NewFileGuard guard(temp);
    if (::fchown(temp.fd.get(), old.st_uid, old.st_gid) != 0 ||
        ::fchmod(temp.fd.get(), old.st_mode & 07777) != 0)
        return false;
    posix::WriteAll(temp.fd.get(), bytes, shownPath);
    posix::Sync(temp.fd.get(), shownPath);
    ReachStep("staged");
    try {
        GiveName(temp, folder, prefix, shownPath);
    } catch (const FileError&) {
        if (temp.path.empty()) return false;  // no /proc to name it through
        throw;
    }
    if (::rename(temp.path.c_str(), target.c_str()) != 0)
        posix::ThrowErrno("write", shownPath, errno);
    guard.Keep();
    ReachStep("replaced");
    posix::SyncFolder(folder);
    return true;
}

// --- The journal of a save in place -----------------------------------------

struct Journal {
    std::string oldContent;
    std::string newContent;
};

std::string ReadAllOf(const std::string& path, int flags = 0) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags));
    if (!fd.ok()) posix::ThrowErrno("open", path, errno);
    const struct stat st = posix::StatRegularFile(fd, "open", path);
    return posix::ReadExactly(fd.get(), static_cast<std::size_t>(st.st_size), path);
}

// The journal at `path` when it is one of ours and whole; nothing otherwise.
std::optional<Journal> ReadJournal(const std::string& path) {
    std::string bytes;
    try {
        bytes = ReadAllOf(path, O_NOFOLLOW);
    } catch (const FileError&) {
        return std::nullopt;
    }
    std::string_view rest(bytes);
    if (rest.substr(0, kJournalMagic.size()) != kJournalMagic) return std::nullopt;
    rest.remove_prefix(kJournalMagic.size());
    std::size_t sizes[2] = {};
    for (std::size_t& size : sizes) {
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), size);
        if (error != std::errc() || end == rest.data() + rest.size() ||
            (*end != ' ' && *end != '\n'))
            return std::nullopt;
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()) + 1);
    }
    if (rest.size() != sizes[0] + sizes[1]) return std::nullopt;
    return Journal{std::string(rest.substr(0, sizes[0])), std::string(rest.substr(sizes[0]))};
}

void WriteJournal(const std::string& folder, const std::string& name, const Journal& journal,
                  const std::string& shownPath) {
    const std::string prefix = TempPrefix(name);
    NewFile file = CreateNewFile(folder, prefix, shownPath);
    NewFileGuard guard(file);
    const std::string header = std::string(kJournalMagic) +
                               std::to_string(journal.oldContent.size()) + " " +
                               std::to_string(journal.newContent.size()) + "\n";
    posix::WriteAll(file.fd.get(), header, shownPath);
    posix::WriteAll(file.fd.get(), journal.oldContent, shownPath);
    posix::WriteAll(file.fd.get(), journal.newContent, shownPath);
    posix::Sync(file.fd.get(), shownPath);
    GiveName(file, folder, prefix, shownPath);
    if (::rename(file.path.c_str(), (folder + "/" + JournalName(name)).c_str()) != 0)
        posix::ThrowErrno("write", shownPath, errno);
    guard.Keep();
    posix::SyncFolder(folder);
}

void RemoveJournal(const std::string& folder, const std::string& name) noexcept {
    ::unlink((folder + "/" + JournalName(name)).c_str());
    posix::SyncFolder(folder);
}

// Writes `content` over the file from its first byte and cuts it there.
void Overwrite(int fd, std::string_view content, const std::string& shownPath) {
    if (::lseek(fd, 0, SEEK_SET) != 0) posix::ThrowErrno("write", shownPath, errno);
    posix::WriteAll(fd, content, shownPath);
    if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0)
        posix::ThrowErrno("write", shownPath, errno);
    posix::Sync(fd, shownPath);
}

// What a save in place leaves when it dies on the way: each byte the old
// one or the new one at its place, and a length from the shorter's to the
// longer's (a file that grows as the new content goes in).
bool IsPartlyWritten(std::string_view current, const Journal& journal) {
    const std::string_view oldContent = journal.oldContent;
    const std::string_view newContent = journal.newContent;
    const std::size_t size = current.size();
    if (size < std::min(oldContent.size(), newContent.size()) ||
        size > std::max(oldContent.size(), newContent.size()))
        return false;
    for (std::size_t i = 0; i < size; ++i) {
        const bool fromOld = i < oldContent.size() && current[i] == oldContent[i];
        const bool fromNew = i < newContent.size() && current[i] == newContent[i];
        if (!fromOld && !fromNew) return false;
    }
    return true;
}

// Undoes the save that the journal beside `target` belongs to, where it left
// the file half written, through `writeFd` (or -1 when the file cannot be
// written). A journal whose save ended whole, or that another program's write
// has overtaken since, is only removed. True when the old content is back.
bool ApplyJournal(int writeFd, const std::string& target, const std::string& shownPath) {
    const std::string folder = posix::FolderOf(target);
    const std::string name = posix::NameOf(target);
    const std::optional<Journal> journal = ReadJournal(folder + "/" + JournalName(name));
    if (!journal) return false;
    std::string current;
    try {
        current = ReadAllOf(target);
    } catch (const FileError&) {
        return false;
    }
    if (current == journal->oldContent || current == journal->newContent ||
        !IsPartlyWritten(current, *journal)) {
        RemoveJournal(folder, name);
        return false;
    }
    if (writeFd < 0) {
        posix::ThrowFileError("restore", shownPath,
                              "A save that was interrupted left it half written, and its earlier "
                              "content cannot be put back without the right to write it");
    }
    Overwrite(writeFd, journal->oldContent, shownPath);
    RemoveJournal(folder, name);
    return true;
}

// Rewrites the file through `fd` under a journal: nothing changes until its
// old and new content are kept safely beside it and the space for the new
// content is reserved; a failure puts the old content back.
void WriteInPlace(UniqueFd fd, const std::string& target, std::string_view bytes,
                  const std::string& shownPath) {
    const std::string folder = posix::FolderOf(target);
    const std::string name = posix::NameOf(target);
    const Journal journal{ReadAllOf(target), std::string(bytes)};
    WriteJournal(folder, name, journal, shownPath);
    ReachStep("staged");

    // Where the file system cannot reserve space (EOPNOTSUPP), the write
    // finds out and the old content goes back.
    if (bytes.size() > journal.oldContent.size() &&
        ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        const int error = errno;
        RemoveJournal(folder, name);
        posix::ThrowErrno("write", shownPath, error);
    }
    try {
        Overwrite(fd.get(), bytes, shownPath);
    } catch (const FileError&) {
        try {
            Overwrite(fd.get(), journal.oldContent, shownPath);
            RemoveJournal(folder, name);
        } catch (const FileError&) {
            // The journal stays; the next load or save puts the old content back.
        }
        throw;
    }
    ReachStep("replaced");
    RemoveJournal(folder, name);
}

// --- Leftovers ---------------------------------------------------------------

struct Leftovers {
    bool journal = false;
    std::vector<std::string> stale;  // names in the folder

    bool empty() const { return !journal && stale.empty(); }
};

bool IsRegularEntry(int dirFd, const char* name) {
    struct stat st {};
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

Leftovers FindLeftovers(const std::string& folder, const std::string& name) {
    Leftovers found;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return found;
    const std::string journal = JournalName(name);
    const std::string temp = TempPrefix(name);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view entryName = entry->d_name;
        const bool ours =
            entryName == journal || IsMarked(entryName, temp) || IsMarked(entryName, kProbeName);
        if (!ours || !IsRegularEntry(::dirfd(dir), entry->d_name)) continue;
        if (entryName == journal) {
            found.journal = true;
        } else {
            found.stale.emplace_back(entryName);
        }
    }
    ::closedir(dir);
    return found;
}

// Only while the target is locked: no save of it can be running then, so
// every temporary file of ours beside it belongs to one that died.
void RemoveStale(const std::string& folder, const Leftovers& leftovers) noexcept {
    for (const std::string& name : leftovers.stale) ::unlink((folder + "/" + name).c_str());
}

std::string ResolvedPath(const std::string& path, const char* verb) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) posix::ThrowErrno(verb, path, errno);
    return resolved;
}

}  // namespace

void ReplaceFileContent(std::u16string_view path, std::string_view bytes) {
    const std::string native = ToUtf8(path);
    UniqueFd fd = posix::OpenUnshared(native, O_WRONLY, "open");
    const struct stat old = posix::StatRegularFile(fd, "open", native);
    ReachStep("opened");

    // A link stays a link: the file it points to is the one replaced. Its
    // path is taken after the open, so it must still lead to the file that
    // was opened; a link put in its place meanwhile must not be followed.
    const std::string target = ResolvedPath(native, "open");
    struct stat atTarget {};
    if (::stat(target.c_str(), &atTarget) != 0 || atTarget.st_dev != old.st_dev ||
        atTarget.st_ino != old.st_ino)
        posix::ThrowFileError("write", native,
                              "It was replaced by another file while it was being saved");
    const std::string folder = posix::FolderOf(target);
    const Leftovers leftovers = FindLeftovers(folder, posix::NameOf(target));
    if (leftovers.journal) ApplyJournal(fd.get(), target, native);
    RemoveStale(folder, leftovers);

    if (old.st_nlink == 1 && ReplaceByRename(target, old, bytes, native)) return;
    WriteInPlace(std::move(fd), target, bytes, native);
}

Recovery RecoverInterruptedSave(std::u16string_view path) {
    const std::string native = ToUtf8(path);
    char resolved[PATH_MAX];
    if (::realpath(native.c_str(), resolved) == nullptr) return Recovery::kNothing;
    const std::string target = resolved;
    const std::string folder = posix::FolderOf(target);
    const Leftovers leftovers = FindLeftovers(folder, posix::NameOf(target));
    if (leftovers.empty()) return Recovery::kNothing;

    // The lock keeps every other save of the file out while this one cleans
    // up. A file that may not be written can still be looked at.
    UniqueFd fd;
    bool writable = true;
    try {
        fd = posix::OpenUnshared(native, O_WRONLY, "open");
    } catch (const FileError&) {
        fd = posix::OpenUnshared(native, O_RDONLY, "open");
        writable = false;
    }
    const bool restored =
        leftovers.journal && ApplyJournal(writable ? fd.get() : -1, target, native);
    RemoveStale(folder, leftovers);
    return restored ? Recovery::kOldContentBack : Recovery::kNothing;
}

// An unnamed file tells without leaving a name behind; elsewhere a probe of
// our own name is made afresh, never one that exists already.
bool CanCreateFileIn(std::u16string_view folder) noexcept {
    try {
        const std::string native = ToUtf8(folder);
        if (native.empty()) return false;
        UniqueFd fd(::open(native.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (fd.ok()) return true;
        if (!NoUnnamedFiles(errno)) return false;
        std::string probe;
        fd = CreateNamed(posix::FolderOf(native + "x"), std::string(kProbeName), probe);
        if (!fd.ok()) return false;
        ::unlink(probe.c_str());
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace platform
