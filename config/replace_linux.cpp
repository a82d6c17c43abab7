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
#include "config/journal_linux.h"
#include "config/linux_files.h"
#include "config/own_files.h"
#include "config/platform.h"
#include "config/posix_files.h"

namespace platform {

namespace {

using posix::UniqueFd;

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
        const std::optional<std::string> value = linux_files::ExtendedAttribute(from, name);
        if (!value) return false;
        // A label that the system gives every new file alike may not be
        // settable by this user, and needs no setting.
        if (linux_files::ExtendedAttribute(to, name) == value) continue;
        if (::fsetxattr(to, name, value->data(), value->size(), 0) != 0) return false;
    }
    return true;
}

// Makes `bytes` the content of `target`, open as `targetFd`, by way of a new
// file, flushed, that replaces it in one rename. The new file arrives with
// the target's owner, mode (a read-only mark included) and extended
// attributes, so that no moment shows the content without them. False,
// having changed nothing, when the new file cannot be given them or cannot
// be named.
bool ReplaceByRename(int targetFd, const std::string& target, const struct stat& old,
                     std::string_view bytes, const std::string& shownPath) {
    const std::string folder = posix::FolderOf(target);
    const std::string prefix = own_files::TempPrefix(posix::NameOf(target));
    linux_files::NewFile temp = linux_files::Create(folder, prefix, shownPath);
    linux_files::Guard guard(temp);
    // The mode before the access control list, which sets the group's bits.
    if (::fchown(temp.fd.get(), old.st_uid, old.st_gid) != 0 ||
        ::fchmod(temp.fd.get(), old.st_mode & 07777) != 0 ||
        !CopyExtendedAttributes(targetFd, temp.fd.get()))
        return false;
    posix::WriteAll(temp.fd.get(), bytes, shownPath);
    posix::Sync(temp.fd.get(), shownPath);
    ReachStep(step::kStaged);
    try {
        linux_files::GiveName(temp, folder, prefix, shownPath);
    } catch (const FileError&) {
        if (temp.path.empty()) return false;  // no /proc to name it through
        throw;
    }
    if (::rename(temp.path.c_str(), target.c_str()) != 0)
        posix::ThrowErrno("write", shownPath, errno);
    guard.Keep();
    ReachStep(step::kReplaced);
    // Until the folder is flushed, a power cut may still give the old file
    // back: a save is not done before that.
    posix::SyncFolder(folder, shownPath);
    return true;
}

// --- A save in place, under its journal --------------------------------------

// What the file open as `fd` holds, read through a descriptor of its own so
// that the one given keeps its place: the file itself, whatever its name
// leads to by now.
std::string ReadAllOf(int fd, const std::string& shownPath) {
    const UniqueFd reader(
        ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!reader.ok()) posix::ThrowErrno("open", shownPath, errno);
    const struct stat st = posix::StatRegularFile(reader, "open", shownPath);
    if (static_cast<std::uint64_t>(st.st_size) > kMaxConfigFileSize)
        posix::ThrowFileError("read", shownPath,
                              "The file is larger than " +
                                  std::to_string(kMaxConfigFileSize / (1024 * 1024)) +
                                  " MiB, too large for a configuration file");
    return posix::ReadExactly(reader.get(), static_cast<std::size_t>(st.st_size), shownPath);
}

// Writes `content` over the file from its first byte and cuts it there.
void Overwrite(int fd, std::string_view content, const std::string& shownPath) {
    if (::lseek(fd, 0, SEEK_SET) != 0) posix::ThrowErrno("write", shownPath, errno);
    posix::WriteAll(fd, content, shownPath);
    if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0)
        posix::ThrowErrno("write", shownPath, errno);
    posix::Sync(fd, shownPath);
}

// A second descriptor of the file open as `fd`, for writing it: the file
// itself, not whatever its name leads to by now.
UniqueFd ReopenForWriting(int fd) {
    return UniqueFd(
        ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
}

// Adds the owner's write permission to a file that its user marked
// read-only, to rewrite it where it is; the journal that names the bit is
// already on the disk, so that whoever finds it takes the bit off again,
// whatever ends this save. Throws the open error of `shownPath`.
UniqueFd LiftMark(int fd, const std::string& shownPath) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || ::fchmod(fd, (st.st_mode & 07777) | S_IWUSR) != 0)
        posix::ThrowErrno("open", shownPath, errno);
    UniqueFd writer = ReopenForWriting(fd);
    if (!writer.ok()) posix::ThrowErrno("open", shownPath, errno);
    return writer;
}

// Takes the write permission that the journal's save added off the file
// again, flushed, and no other bit: whatever else the file's mode holds by
// now is its owner's doing. False when it cannot be: the journal must then
// stay, for a load that can.
bool PutMarkBack(int fd, const journal::Journal& kept) {
    if (kept.liftedBits == 0) return true;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    if ((st.st_mode & kept.liftedBits) == 0) return true;
    return ::fchmod(fd, (st.st_mode & 07777) & ~kept.liftedBits) == 0 && ::fsync(fd) == 0;
}

// Ends a save in place whatever way it ends: the mark back on the file and
// the journal gone, where both can be; else the journal stays for the next
// load. Dismissed once the save has done that itself.
class JournalSettler {
  public:
    JournalSettler(int markFd, const journal::Journal& kept, const journal::FileIdentity& identity)
        : markFd_(markFd), kept_(kept), identity_(identity) {}
    ~JournalSettler() {
        if (armed_ && PutMarkBack(markFd_, kept_)) journal::RemoveQuietly(identity_);
    }
    JournalSettler(const JournalSettler&) = delete;
    JournalSettler& operator=(const JournalSettler&) = delete;
    void Dismiss() { armed_ = false; }
    void Watch(int markFd) { markFd_ = markFd; }

  private:
    int markFd_;
    const journal::Journal& kept_;
    const journal::FileIdentity& identity_;
    bool armed_ = true;
};

// Finishes what a save in place of the file (open as `fd`, for writing where
// `writable`, holding `content`) left when it was cut off: a file that the
// save tore gets its old content back; the old content, the new one or
// another program's later write stay as they are. The write permission that
// the save added comes off again. `content` is what the file holds after,
// where it was read to judge it.
Recovery ApplyJournal(int fd, bool writable, const journal::FileIdentity& identity,
                      std::optional<std::string>& content, const std::string& shownPath) {
    const std::optional<journal::Journal> found = journal::Find(identity, shownPath);
    if (!found) return Recovery::kNothing;
    const journal::Journal& kept = *found;
    JournalSettler settler(fd, kept, identity);
    if (!content) content = ReadAllOf(fd, shownPath);
    if (journal::Judge(*content, kept) != journal::Content::kTorn) return Recovery::kNothing;

    UniqueFd reopened;
    if (!writable) {
        reopened = ReopenForWriting(fd);
        // The permission's addition may have been lost to a power cut that
        // kept some of the writes.
        if (!reopened.ok() && errno == EACCES && kept.liftedBits != 0)
            reopened = LiftMark(fd, shownPath);
    }
    if (!writable && !reopened.ok()) {
        settler.Dismiss();
        posix::ThrowFileError("restore", shownPath,
                              "A save that was interrupted left it half written, and its "
                              "earlier content cannot be put back without the right to "
                              "write it");
    }
    try {
        Overwrite(writable ? fd : reopened.get(), kept.oldContent, shownPath);
    } catch (const FileError&) {
        settler.Dismiss();
        throw;
    }
    content = kept.oldContent;
    return Recovery::kOldContentBack;
}

// Rewrites the file through `fd` (open for writing where `writable`; else
// only for reading, as a file its user marked read-only is), which holds
// `oldContent`, under a journal: nothing changes until its old and new
// content are kept safely in the user's folder and the space for the new
// content is reserved; a failure puts the old content back.
void WriteInPlace(UniqueFd fd, bool writable, const std::string& target,
                  const journal::FileIdentity& identity, std::string oldContent,
                  std::string_view bytes, const std::string& shownPath) {
    const journal::Journal kept{target, std::move(oldContent), std::string(bytes),
                                writable ? mode_t{0} : mode_t{S_IWUSR}};
    journal::Write(identity, kept, shownPath);
    ReachStep(step::kStaged);

    JournalSettler settler(fd.get(), kept, identity);
    UniqueFd writer = writable ? std::move(fd) : LiftMark(fd.get(), shownPath);
    if (writable) settler.Watch(writer.get());
    // Where the file system cannot reserve space (EOPNOTSUPP), the write
    // finds out and the old content goes back.
    if (bytes.size() > kept.oldContent.size() &&
        ::fallocate(writer.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        posix::ThrowErrno("write", shownPath, errno);
    try {
        Overwrite(writer.get(), bytes, shownPath);
    } catch (const FileError&) {
        try {
            Overwrite(writer.get(), kept.oldContent, shownPath);
        } catch (const FileError&) {
            // The journal stays; the next load or save puts the old content
            // and the mark back.
            settler.Dismiss();
        }
        throw;
    }
    ReachStep(step::kReplaced);
    settler.Dismiss();
    if (!PutMarkBack(writable ? writer.get() : fd.get(), kept))
        posix::ThrowFileError("write", shownPath,
                              "It was saved, but could not be marked read-only again");
    journal::Remove(identity, shownPath);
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
    for (const std::string& name : stale) ::unlink(posix::JoinPath(folder, name).c_str());
}

std::string ResolvedPath(const std::string& path, const char* verb) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) posix::ThrowErrno(verb, path, errno);
    return resolved;
}

}  // namespace

void ReplaceFileContent(std::u16string_view path, std::string_view bytes,
                        MarkedReadOnly markedReadOnly,
                        std::optional<std::string_view> expectedContent) {
    const std::string native = ToUtf8(path);
    // A file that its user marked read-only is only read here: the new
    // content takes the mark with it, so that it is never off the file where
    // the file can be replaced whole.
    const bool keepMark =
        markedReadOnly == MarkedReadOnly::kSaveAndMarkAgain && FindReadOnlyMark(path).has_value();
    UniqueFd fd = posix::OpenUnshared(native, keepMark ? O_RDONLY : O_WRONLY, "open");
    const struct stat old = posix::StatRegularFile(fd, "open", native);
    ReachStep(step::kOpened);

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
    const journal::FileIdentity identity = journal::IdentityOf(fd.get(), old);
    std::optional<std::string> content;
    ApplyJournal(fd.get(), !keepMark, identity, content, native);
    // Under the lock, no other save of ours can write the file between this
    // look and the replace: what the save was checked against is what it
    // replaces, or it does not happen.
    if (expectedContent) {
        if (!content) content = ReadAllOf(fd.get(), native);
        if (*content != *expectedContent)
            throw FileChangedError(
                "The file was changed by another program while it was being saved");
    }
    RemoveStale(folder, FindStale(folder, posix::NameOf(target)));

    if (old.st_nlink == 1 && ReplaceByRename(fd.get(), target, old, bytes, native)) return;
    if (!content) content = ReadAllOf(fd.get(), native);
    WriteInPlace(std::move(fd), !keepMark, target, identity, std::move(*content), bytes, native);
}

RecoveryReport RecoverInterruptedSave(std::u16string_view path) {
    const std::string native = ToUtf8(path);
    char resolved[PATH_MAX];
    if (::realpath(native.c_str(), resolved) == nullptr) return {};
    const std::string target = resolved;
    const std::string folder = posix::FolderOf(target);
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const std::vector<std::string> stale = FindStale(folder, posix::NameOf(target));
    if (stale.empty() && !journal::MayExist(st.st_dev, st.st_ino)) {
        journal::RemoveOrphans();
        return {};
    }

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
    RecoveryReport report;
    std::optional<std::string> content;
    report.recovery =
        ApplyJournal(fd.get(), writable, journal::IdentityOf(fd.get(), locked), content, native);
    RemoveStale(folder, stale);
    return report;
}

std::optional<UnclaimedSave> FindUnclaimedSave(std::u16string_view) {
    // A save here leaves nothing whole beside a missing file: its new file
    // has no name until it takes the file's.
    return std::nullopt;
}

void PutUnclaimedSaveBack(std::u16string_view, const UnclaimedSave&) {}

void DiscardUnclaimedSaves(std::u16string_view) noexcept {}

// An unnamed file tells without leaving a name behind; elsewhere a probe of
// our own name is made afresh, never one that exists already.
bool CanCreateFileIn(std::u16string_view folder) noexcept {
    try {
        const std::string native = ToUtf8(folder);
        if (native.empty()) return false;
        UniqueFd fd(::open(native.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (fd.ok()) return true;
        if (!linux_files::NoUnnamedFiles(errno)) return false;
        std::string probe;
        fd = linux_files::CreateNamed(native, own_files::ProbePrefix<std::string>(), probe);
        if (!fd.ok()) return false;
        ::unlink(probe.c_str());
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace platform
