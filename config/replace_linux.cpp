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

std::string ReadAllOf(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.ok()) posix::ThrowErrno("open", path, errno);
    const struct stat st = posix::StatRegularFile(fd, "open", path);
    return posix::ReadExactly(fd.get(), static_cast<std::size_t>(st.st_size), path);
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

// Takes the user's read-only mark off the file, to rewrite it where it is;
// the journal that keeps `mode` is already on the disk, so that whoever
// finds it puts the mark back, whatever ends this save. Throws the open
// error of `shownPath`.
UniqueFd LiftMark(int fd, mode_t mode, const std::string& shownPath) {
    if (::fchmod(fd, mode | S_IWUSR) != 0) posix::ThrowErrno("open", shownPath, errno);
    UniqueFd writer = ReopenForWriting(fd);
    if (!writer.ok()) posix::ThrowErrno("open", shownPath, errno);
    return writer;
}

// Puts the mode that the journal kept back on the file, flushed. False when
// it cannot be: the journal must then stay, for a load that can.
bool PutMarkBack(int fd, const journal::Journal& kept) {
    if (!kept.markedMode) return true;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    if ((st.st_mode & 07777) == *kept.markedMode) return true;
    return ::fchmod(fd, *kept.markedMode) == 0 && ::fsync(fd) == 0;
}

// Finishes what a save in place of the file (open as `fd`, for writing where
// `writable`) left when it was cut off: a file that the save tore gets its
// old content back; the old content, the new one or another program's later
// write stay as they are. The read-only mark that the save took off goes
// back on. A file under the journal's name that is not ours is left alone,
// and `notOurs` names it.
Recovery ApplyJournal(int fd, bool writable, const std::string& target, const struct stat& file,
                      const journal::FileIdentity& identity, const std::string& shownPath,
                      std::string& notOurs) {
    const std::string folder = posix::FolderOf(target);
    const journal::Reading found = journal::Read(folder, fd, file, identity, shownPath);
    if (found.found == journal::Found::kNotOurs) notOurs = found.path;
    if (found.found != journal::Found::kOurs) return Recovery::kNothing;
    const journal::Journal& kept = found.journal;

    Recovery recovery = Recovery::kNothing;
    if (journal::Judge(ReadAllOf(target), kept) == journal::Content::kTorn) {
        UniqueFd reopened;
        if (!writable) {
            reopened = ReopenForWriting(fd);
            // The mark's removal may have been lost to a power cut that kept
            // some of the writes.
            if (!reopened.ok() && errno == EACCES && kept.markedMode)
                reopened = LiftMark(fd, *kept.markedMode, shownPath);
        }
        if (!writable && !reopened.ok()) {
            posix::ThrowFileError("restore", shownPath,
                                  "A save that was interrupted left it half written, and its "
                                  "earlier content cannot be put back without the right to "
                                  "write it");
        }
        Overwrite(writable ? fd : reopened.get(), kept.oldContent, shownPath);
        recovery = Recovery::kOldContentBack;
    }
    if (PutMarkBack(fd, kept)) journal::RemoveQuietly(folder, identity.inode);
    return recovery;
}

// Rewrites the file through `fd` (open for writing where `writable`; else
// only for reading, as a file its user marked read-only is) under a journal:
// nothing changes until its old and new content are kept safely beside it
// and the space for the new content is reserved; a failure puts the old
// content back.
void WriteInPlace(UniqueFd fd, bool writable, const std::string& target,
                  const journal::FileIdentity& identity, const struct stat& file,
                  std::string_view bytes, const std::string& shownPath) {
    const std::string folder = posix::FolderOf(target);
    journal::Journal kept{ReadAllOf(target), std::string(bytes), std::nullopt};
    if (!writable) kept.markedMode = file.st_mode & 07777;
    journal::Write(folder, posix::NameOf(target), identity, file, kept, shownPath);
    ReachStep(step::kStaged);

    UniqueFd writer;
    try {
        writer = writable ? std::move(fd) : LiftMark(fd.get(), *kept.markedMode, shownPath);
    } catch (const FileError&) {
        if (PutMarkBack(fd.get(), kept)) journal::RemoveQuietly(folder, identity.inode);
        throw;
    }
    const int markFd = writable ? writer.get() : fd.get();
    // Where the file system cannot reserve space (EOPNOTSUPP), the write
    // finds out and the old content goes back.
    if (bytes.size() > kept.oldContent.size() &&
        ::fallocate(writer.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        const int error = errno;
        if (PutMarkBack(markFd, kept)) journal::RemoveQuietly(folder, identity.inode);
        posix::ThrowErrno("write", shownPath, error);
    }
    try {
        Overwrite(writer.get(), bytes, shownPath);
    } catch (const FileError&) {
        try {
            Overwrite(writer.get(), kept.oldContent, shownPath);
            if (PutMarkBack(markFd, kept)) journal::RemoveQuietly(folder, identity.inode);
        } catch (const FileError&) {
            // The journal stays; the next load or save puts the old content
            // and the mark back.
        }
        throw;
    }
    ReachStep(step::kReplaced);
    if (!PutMarkBack(markFd, kept))
        posix::ThrowFileError("write", shownPath,
                              "It was saved, but could not be marked read-only again");
    journal::Remove(folder, identity.inode, shownPath);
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

bool JournalExists(const std::string& folder, ino_t inode) {
    struct stat st {};
    return ::lstat(journal::PathOf(folder, inode).c_str(), &st) == 0 || errno != ENOENT;
}

std::string ResolvedPath(const std::string& path, const char* verb) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) posix::ThrowErrno(verb, path, errno);
    return resolved;
}

}  // namespace

void ReplaceFileContent(std::u16string_view path, std::string_view bytes,
                        MarkedReadOnly markedReadOnly) {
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
    std::string notOurs;  // the load before the save has said so
    ApplyJournal(fd.get(), !keepMark, target, old, identity, native, notOurs);
    RemoveStale(folder, FindStale(folder, posix::NameOf(target)));

    if (old.st_nlink == 1 && ReplaceByRename(fd.get(), target, old, bytes, native)) return;
    WriteInPlace(std::move(fd), !keepMark, target, identity, old, bytes, native);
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
    if (stale.empty() && !JournalExists(folder, st.st_ino)) return {};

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
    std::string notOurs;
    report.recovery = ApplyJournal(fd.get(), writable, target, locked,
                                   journal::IdentityOf(fd.get(), locked), native, notOurs);
    if (!notOurs.empty()) report.leftAlone = FromUtf8(posix::FullPath(notOurs));
    RemoveStale(folder, stale);
    return report;
}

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
