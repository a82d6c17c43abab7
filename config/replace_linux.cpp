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
//
// Unnamed files (O_TMPFILE) named through /proc, statx's birth time,
// fallocate's reservation and the calls for extended attributes are Linux's
// own: this file builds on Linux alone.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/own_files.h"
#include "config/platform.h"
#include "config/posix_files.h"

namespace platform {

namespace {

using posix::UniqueFd;

constexpr std::string_view kJournalMagic = "syscfg-editor journal 2\n";

std::string RandomSuffix() {
    own_files::RandomBytes random{};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
        // Only uniqueness matters here, not secrecy.
        for (std::size_t i = 0; i < random.size(); ++i)
            random[i] = static_cast<unsigned char>(::getpid() >> (i * 3) ^ ::time(nullptr) >> i);
    }
    return own_files::Suffix<std::string>(random);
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

// A value of an extended attribute; nothing when it cannot be read.
std::optional<std::string> AttributeValue(int fd, const char* name) {
    for (;;) {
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

// Gives the new file every extended attribute of the old one: its access
// control list and the user's own attributes go with the content. False when
// one cannot be carried.
bool CopyExtendedAttributes(int from, int to) {
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a file system without them
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got < 0) return false;
    names.resize(static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* name = names.c_str() + at;
        const std::optional<std::string> value = AttributeValue(from, name);
        if (!value) return false;
        // A label that the system gives every new file alike may not be
        // settable by this user, and needs no setting.
        if (AttributeValue(to, name) == value) continue;
        if (::fsetxattr(to, name, value->data(), value->size(), 0) != 0) return false;
    }
    return true;
}

// Makes `bytes` the content of `target`, open as `targetFd`, by way of a new
// file, flushed, that replaces it in one rename. False, having changed
// nothing, when the new file cannot be given the target's owner, mode and
// extended attributes or cannot be named.
bool ReplaceByRename(int targetFd, const std::string& target, const struct stat& old,
                     std::string_view bytes, const std::string& shownPath) {
    const std::string folder = posix::FolderOf(target);
    const std::string prefix = own_files::TempPrefix(posix::NameOf(target));
    NewFile temp = CreateNewFile(folder, prefix, shownPath);
    NewFileGuard guard(temp);
    // The mode before the access control list, which sets the group's bits.
    if (::fchown(temp.fd.get(), old.st_uid, old.st_gid) != 0 ||
        ::fchmod(temp.fd.get(), old.st_mode & 07777) != 0 ||
        !CopyExtendedAttributes(targetFd, temp.fd.get()))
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
    // Until the folder is flushed, a power cut may still give the old file
    // back: a save is not done before that.
    posix::SyncFolder(folder, shownPath);
    return true;
}

// --- The journal of a save in place -----------------------------------------
//
// Before a file is rewritten in place, its old and new content are kept,
// flushed, in a journal beside it. The journal is named after the file's
// inode, so that a load through any of the file's names in that folder finds
// it; names of the file in other folders cannot. While a journal exists, the
// file holds exactly the new content or its old content is put back: a power
// cut can leave anything in between, zeros included.

struct Journal {
    std::string oldContent;
    std::string newContent;
};

// What stays the same under every name of a file, and tells it from a later
// file that is given the same inode number.
struct FileIdentity {
    ino_t inode = 0;
    std::string born;  // the time it was made, where the file system says; else "-"
};

FileIdentity IdentityOf(int fd, const struct stat& st) {
    FileIdentity identity{st.st_ino, "-"};
    struct statx stx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &stx) == 0 && (stx.stx_mask & STATX_BTIME) != 0)
        identity.born =
            std::to_string(stx.stx_btime.tv_sec) + "." + std::to_string(stx.stx_btime.tv_nsec);
    return identity;
}

std::string JournalPath(const std::string& folder, ino_t inode) {
    return folder + "/" + own_files::JournalName(inode);
}

// FNV-1a: enough to tell a damaged journal, which no power cut under the
// order of flushes here can make, from a whole one.
std::uint64_t Checksum(std::string_view a, std::string_view b) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::string_view part : {a, b}) {
        for (const char c : part) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

std::string JournalHeader(const FileIdentity& identity, const Journal& journal) {
    return std::string(kJournalMagic) + std::to_string(identity.inode) + " " + identity.born + " " +
           std::to_string(journal.oldContent.size()) + " " +
           std::to_string(journal.newContent.size()) + " " +
           std::to_string(Checksum(journal.oldContent, journal.newContent)) + "\n";
}

std::string ReadAllOf(const std::string& path, int flags = 0) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags));
    if (!fd.ok()) posix::ThrowErrno("open", path, errno);
    const struct stat st = posix::StatRegularFile(fd, "open", path);
    return posix::ReadExactly(fd.get(), static_cast<std::size_t>(st.st_size), path);
}

[[noreturn]] void ThrowDamagedJournal(const std::string& journalPath, const std::string& shownPath,
                                      const std::string& what) {
    posix::ThrowFileError("restore", shownPath,
                          "A save of it that was interrupted kept its earlier content in \"" +
                              posix::FullPath(journalPath) + "\", " + what);
}

// The journal of the file with `identity` in `folder`; nothing when there is
// none. One that an earlier file with the same inode number left is removed.
// A journal that cannot be read or is damaged is an error: taking it for no
// journal would load a torn file as if it were whole.
std::optional<Journal> ReadJournal(const std::string& folder, const FileIdentity& identity,
                                   const std::string& shownPath) {
    const std::string path = JournalPath(folder, identity.inode);
    std::string bytes;
    {
        const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
        if (!fd.ok() && errno == ENOENT) return std::nullopt;
        if (!fd.ok())
            ThrowDamagedJournal(path, shownPath, "which cannot be read: " + posix::Sentence(errno));
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            ThrowDamagedJournal(path, shownPath, "which is not a file");
        try {
            bytes = posix::ReadExactly(fd.get(), static_cast<std::size_t>(st.st_size), path);
        } catch (const FileError& error) {
            ThrowDamagedJournal(path, shownPath,
                                std::string("which cannot be read: ") + error.what());
        }
    }
    std::string_view rest(bytes);
    const auto damaged = [&] {
        ThrowDamagedJournal(path, shownPath,
                            "which is damaged. Remove that file to load this one as it is");
    };
    const auto word = [&]() -> std::string_view {
        const std::size_t end = rest.find_first_of(" \n");
        if (end == std::string_view::npos) damaged();
        const std::string_view text = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        return text;
    };
    const auto number = [&]() -> std::uint64_t {
        const std::string_view text = word();
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size()) damaged();
        return value;
    };
    if (rest.substr(0, kJournalMagic.size()) != kJournalMagic) damaged();
    rest.remove_prefix(kJournalMagic.size());
    const std::uint64_t inode = number();
    const std::string born(word());
    const std::uint64_t oldSize = number();
    const std::uint64_t newSize = number();
    const std::uint64_t checksum = number();
    if (inode != identity.inode || rest.size() != oldSize + newSize) damaged();
    Journal journal{std::string(rest.substr(0, oldSize)), std::string(rest.substr(oldSize))};
    if (Checksum(journal.oldContent, journal.newContent) != checksum) damaged();
    if (born != "-" && identity.born != "-" && born != identity.born) {
        // The file it was kept for is gone, and a new one has its number.
        ::unlink(path.c_str());
        return std::nullopt;
    }
    return journal;
}

// Gives the journal the access that the file has, so that whoever may load
// the file may read what a save of it kept. Best effort: a user who may not
// give it the file's group still gives it the file's mode.
void GiveAccessOf(int fd, const struct stat& file) {
    if (::fchown(fd, file.st_uid, file.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), file.st_gid) != 0) {
        // Not of the file's group: the mode below still lets in whoever the
        // file lets in as "others".
    }
    if (::fchmod(fd, file.st_mode & 0666) != 0) {
        // It keeps the mode it was made with; a load that cannot read it
        // says so.
    }
}

// Removes the journal once the file is whole. Throws when the removal may
// not last; the file is whole by then either way.
void RemoveJournal(const std::string& folder, ino_t inode, const std::string& shownPath) {
    ::unlink(JournalPath(folder, inode).c_str());
    posix::SyncFolder(folder, shownPath);
}

// Where the file is whole already: a journal that stays only costs the next
// load a look.
void RemoveJournalQuietly(const std::string& folder, ino_t inode) noexcept {
    try {
        RemoveJournal(folder, inode, folder);
    } catch (const FileError&) {
    }
}

void WriteJournal(const std::string& folder, const std::string& name, const FileIdentity& identity,
                  const struct stat& file, const Journal& journal, const std::string& shownPath) {
    const std::string prefix = own_files::TempPrefix(name);
    NewFile temp = CreateNewFile(folder, prefix, shownPath);
    NewFileGuard guard(temp);
    GiveAccessOf(temp.fd.get(), file);
    posix::WriteAll(temp.fd.get(), JournalHeader(identity, journal), shownPath);
    posix::WriteAll(temp.fd.get(), journal.oldContent, shownPath);
    posix::WriteAll(temp.fd.get(), journal.newContent, shownPath);
    posix::Sync(temp.fd.get(), shownPath);
    GiveName(temp, folder, prefix, shownPath);
    if (::rename(temp.path.c_str(), JournalPath(folder, identity.inode).c_str()) != 0)
        posix::ThrowErrno("write", shownPath, errno);
    guard.Keep();
    // Nothing of the file may change before the journal is sure to last.
    try {
        posix::SyncFolder(folder, shownPath);
    } catch (const FileError&) {
        ::unlink(JournalPath(folder, identity.inode).c_str());
        throw;
    }
}

// Writes `content` over the file from its first byte and cuts it there.
void Overwrite(int fd, std::string_view content, const std::string& shownPath) {
    if (::lseek(fd, 0, SEEK_SET) != 0) posix::ThrowErrno("write", shownPath, errno);
    posix::WriteAll(fd, content, shownPath);
    if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0)
        posix::ThrowErrno("write", shownPath, errno);
    posix::Sync(fd, shownPath);
}

// Finishes what a save in place of the file left when it was cut off, through
// `writeFd` (or -1 when the file cannot be written): the file keeps exactly
// the old or the new content, and anything else gets the old content back.
Recovery ApplyJournal(int writeFd, const std::string& target, const FileIdentity& identity,
                      const std::string& shownPath) {
    const std::string folder = posix::FolderOf(target);
    const std::optional<Journal> journal = ReadJournal(folder, identity, shownPath);
    if (!journal) return Recovery::kNothing;
    const std::string current = ReadAllOf(target);
    if (current == journal->newContent || current == journal->oldContent) {
        RemoveJournalQuietly(folder, identity.inode);
        return Recovery::kNothing;
    }
    if (writeFd < 0) {
        posix::ThrowFileError("restore", shownPath,
                              "A save that was interrupted left it half written, and its earlier "
                              "content cannot be put back without the right to write it");
    }
    Overwrite(writeFd, journal->oldContent, shownPath);
    RemoveJournalQuietly(folder, identity.inode);
    return Recovery::kOldContentBack;
}

// Rewrites the file through `fd` under a journal: nothing changes until its
// old and new content are kept safely beside it and the space for the new
// content is reserved; a failure puts the old content back.
void WriteInPlace(UniqueFd fd, const std::string& target, const FileIdentity& identity,
                  const struct stat& file, std::string_view bytes, const std::string& shownPath) {
    const std::string folder = posix::FolderOf(target);
    const Journal journal{ReadAllOf(target), std::string(bytes)};
    WriteJournal(folder, posix::NameOf(target), identity, file, journal, shownPath);
    ReachStep("staged");

    // Where the file system cannot reserve space (EOPNOTSUPP), the write
    // finds out and the old content goes back.
    if (bytes.size() > journal.oldContent.size() &&
        ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        const int error = errno;
        RemoveJournalQuietly(folder, identity.inode);
        posix::ThrowErrno("write", shownPath, error);
    }
    try {
        Overwrite(fd.get(), bytes, shownPath);
    } catch (const FileError&) {
        try {
            Overwrite(fd.get(), journal.oldContent, shownPath);
            RemoveJournalQuietly(folder, identity.inode);
        } catch (const FileError&) {
            // The journal stays; the next load or save puts the old content back.
        }
        throw;
    }
    ReachStep("replaced");
    RemoveJournal(folder, identity.inode, shownPath);
}

// --- Leftovers ---------------------------------------------------------------

bool IsRegularEntry(int dirFd, const char* name) {
    struct stat st {};
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// Temporary files and probes of ours that a save of the file named `name`
// left in `folder`.
std::vector<std::string> FindStale(const std::string& folder, const std::string& name) {
    std::vector<std::string> found;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        const own_files::Kind kind = own_files::KindOfName(entryName, name);
        const bool ours = kind == own_files::Kind::kTemporary || kind == own_files::Kind::kProbe;
        if (ours && IsRegularEntry(::dirfd(dir), entry->d_name)) found.push_back(entryName);
    }
    ::closedir(dir);
    return found;
}

// Only while the target is locked: no save of it can be running then, so
// every temporary file of ours beside it belongs to one that died.
void RemoveStale(const std::string& folder, const std::vector<std::string>& stale) noexcept {
    for (const std::string& name : stale) ::unlink((folder + "/" + name).c_str());
}

bool JournalExists(const std::string& folder, ino_t inode) {
    struct stat st {};
    return ::lstat(JournalPath(folder, inode).c_str(), &st) == 0 || errno != ENOENT;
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
    const FileIdentity identity = IdentityOf(fd.get(), old);
    ApplyJournal(fd.get(), target, identity, native);
    RemoveStale(folder, FindStale(folder, posix::NameOf(target)));

    if (old.st_nlink == 1 && ReplaceByRename(fd.get(), target, old, bytes, native)) return;
    WriteInPlace(std::move(fd), target, identity, old, bytes, native);
}

Recovery RecoverInterruptedSave(std::u16string_view path) {
    const std::string native = ToUtf8(path);
    char resolved[PATH_MAX];
    if (::realpath(native.c_str(), resolved) == nullptr) return Recovery::kNothing;
    const std::string target = resolved;
    const std::string folder = posix::FolderOf(target);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Recovery::kNothing;
    const std::vector<std::string> stale = FindStale(folder, posix::NameOf(target));
    if (stale.empty() && !JournalExists(folder, st.st_ino)) return Recovery::kNothing;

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
    const struct stat locked = posix::StatRegularFile(fd, "open", native);
    const Recovery recovery =
        ApplyJournal(writable ? fd.get() : -1, target, IdentityOf(fd.get(), locked), native);
    RemoveStale(folder, stale);
    return recovery;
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
        fd = CreateNamed(posix::FolderOf(native + "x"), own_files::ProbePrefix<std::string>(),
                         probe);
        if (!fd.ok()) return false;
        ::unlink(probe.c_str());
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace platform
