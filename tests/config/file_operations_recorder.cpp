#include "file_operations_recorder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace file_operations {

namespace {

// The kernel's own calls, which the stand-ins below pass everything on to.
int RealOpenAt(int dirFd, const char* path, int flags, mode_t mode) {
    return static_cast<int>(::syscall(SYS_openat, dirFd, path, flags, mode));
}

struct Recorder {
    bool on = false;
    // The st_dev of the root; anything whose fstat shows another device is ignored.
    dev_t device = 0;
    int log = -1;
};

Recorder recorder;

// Keeps the caller's errno across the recorder's own calls.
class SavedErrno {
  public:
    // Captures errno when made and restores it when destroyed, so lookups made while recording
    // leave the caller seeing the errno of its own call.
    SavedErrno() : saved_(errno) {}
    ~SavedErrno() { errno = saved_; }
    SavedErrno(const SavedErrno&) = delete;
    SavedErrno& operator=(const SavedErrno&) = delete;

  private:
    int saved_;
};

// Lowercase hex behind a leading x: "ab" becomes "x6162", and an empty string becomes "x".
std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out = "x";  // never empty, so that fields stay apart
    for (const unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Starts at 1 to skip the x, then reads two digits per byte: "x6162" gives "ab", "x" gives an
// empty string.
std::string Unhex(const std::string& text) {
    std::string out;
    for (std::size_t i = 1; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

// One line per operation, written with one call so that processes that
// record into the same log never interleave.
void Append(const Operation& op) {
    std::ostringstream line;
    // The field order here must match the extraction order in ReadRecording.
    line << static_cast<int>(op.kind) << ' ' << op.inode << ' ' << op.folder << ' ' << Hex(op.name)
         << ' ' << op.toFolder << ' ' << Hex(op.toName) << ' ' << op.offset << ' ' << op.size << ' '
         << op.mode << ' ' << op.uid << ' ' << op.gid << ' ' << Hex(op.bytes) << '\n';
    const std::string text = line.str();
    ::syscall(SYS_write, recorder.log, text.data(), text.size());
}

bool Stat(int fd, struct stat& st) {
    // False when fstat fails too, so only descriptors on the recorded file system are reported.
    return ::fstat(fd, &st) == 0 && st.st_dev == recorder.device;
}

// "a/b/c" gives "a/b", "/c" gives "/", and "c" gives ".".
std::string FolderPart(const char* path) {
    const std::string text = path;
    const auto slash = text.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : text.substr(0, slash);
}

std::string NamePart(const char* path) {
    const std::string text = path;
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so "c" gives "c"; "a/b" gives "b".
    return text.substr(text.rfind('/') + 1);
}

// The folder that `path` (relative to `dirFd`) names an entry of.
bool StatFolderOf(int dirFd, const char* path, struct stat& st) {
    return ::fstatat(dirFd, FolderPart(path).c_str(), &st, 0) == 0 && st.st_dev == recorder.device;
}

bool StatEntry(int dirFd, const char* path, struct stat& st) {
    // No device check and no following of symlinks, so a symlink entry is seen as itself.
    return ::fstatat(dirFd, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void RecordCreate(int fd, int dirFd, const char* path, bool unnamed) {
    struct stat file {};
    struct stat folder {};
    if (!Stat(fd, file)) return;
    // With O_TMPFILE, `path` names the folder itself, so it is looked up directly; otherwise the
    // folder holding the name is looked up.
    if (unnamed ? ::fstatat(dirFd, path, &folder, 0) != 0 : !StatFolderOf(dirFd, path, folder))
        return;
    Operation op;
    op.kind = Kind::kCreate;
    op.inode = file.st_ino;
    op.folder = folder.st_ino;
    if (!unnamed) op.name = NamePart(path);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    op.mode = file.st_mode & 07777;
    op.uid = file.st_uid;
    op.gid = file.st_gid;
    Append(op);
}

void RecordFileChange(int fd, Operation op) {
    struct stat st {};
    // Only regular files on the recorded device are reported.
    if (!Stat(fd, st) || !S_ISREG(st.st_mode)) return;
    op.inode = st.st_ino;
    if (op.kind == Kind::kSetAttributes) {
        // Read back after the call, so the record holds the values the file now has rather than
        // the arguments.
        op.mode = st.st_mode & 07777;
        op.uid = st.st_uid;
        op.gid = st.st_gid;
    }
    Append(op);
}

// The result of a call that changes the file open as `fd`, passed through;
// the change is recorded when the call succeeded, with errno as it left it.
int AfterFileChange(long result, int fd, Operation op) {
    // syscall returns -1 on failure, so only a call that succeeded is recorded.
    if (result == 0 && recorder.on) {
        const SavedErrno saved;
        RecordFileChange(fd, std::move(op));
    }
    return static_cast<int>(result);
}

void RecordWrite(int fd, off_t offset, const void* bytes, ssize_t count) {
    Operation op;
    op.kind = Kind::kWrite;
    op.offset = offset;
    // Copies exactly the count the kernel reported, so a short write records only the prefix it
    // wrote.
    op.bytes.assign(static_cast<const char*>(bytes), static_cast<std::size_t>(count));
    RecordFileChange(fd, op);
}

int OpenAt(int dirFd, const char* path, int flags, mode_t mode) {
    // O_TMPFILE includes the O_DIRECTORY bit, so all its bits are compared; otherwise a plain
    // O_DIRECTORY open would match.
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    struct stat before {};
    // Decided before the open, since afterwards the entry exists either way; O_CREAT on an
    // existing entry creates nothing, and only a lookup failing with ENOENT counts as missing.
    const bool creates =
        recorder.on && (flags & O_CREAT) != 0 && !StatEntry(dirFd, path, before) && errno == ENOENT;
    const int fd = RealOpenAt(dirFd, path, flags, mode);
    if (fd < 0 || !recorder.on) return fd;
    const SavedErrno saved;
    // A new file is already empty, so O_TRUNC adds nothing to a create; truncating an existing
    // file with write access is recorded as kResize to size 0, and O_TRUNC on a read-only open is
    // not recorded.
    if (unnamed || creates) {
        RecordCreate(fd, dirFd, path, unnamed);
    } else if ((flags & O_TRUNC) != 0 && (flags & O_ACCMODE) != O_RDONLY) {
        Operation op;
        op.kind = Kind::kResize;
        RecordFileChange(fd, op);
    }
    return fd;
}

ssize_t WriteAt(int fd, const void* bytes, std::size_t count, off_t offset, bool atOffset) {
    off_t at = offset;
    // The position is taken before the write moves it; with O_APPEND the bytes land at the end,
    // taken as the current size.
    if (recorder.on && !atOffset) {
        const SavedErrno saved;
        struct stat st {};
        // lseek returns -1 on a pipe or socket, and the resulting negative `at` skips the record
        // below.
        at = (::fcntl(fd, F_GETFL) & O_APPEND) != 0 && ::fstat(fd, &st) == 0
                 ? st.st_size
                 : ::lseek(fd, 0, SEEK_CUR);
    }
    const ssize_t done = atOffset ? ::syscall(SYS_pwrite64, fd, bytes, count, offset)
                                  : ::syscall(SYS_write, fd, bytes, count);
    // A write of 0 bytes or a failed write records nothing.
    if (done > 0 && recorder.on && at >= 0) {
        const SavedErrno saved;
        RecordWrite(fd, at, bytes, done);
    }
    return done;
}

int Flush(int fd, long call) {
    // `call` is SYS_fsync or SYS_fdatasync; both are recorded with the same kind.
    const int result = static_cast<int>(::syscall(call, fd));
    if (result != 0 || !recorder.on) return result;
    const SavedErrno saved;
    struct stat st {};
    if (!Stat(fd, st)) return result;
    Operation op;
    // A flushed folder makes its entries durable, so it gets its own kind.
    op.kind = S_ISDIR(st.st_mode) ? Kind::kFlushFolder : Kind::kFlushFile;
    op.inode = st.st_ino;
    Append(op);
    return result;
}

// An entry of the folder of `path`, with the file it names, looked up by the
// caller at the moment that tells: before an unlink, after a link.
void RecordEntry(Kind kind, const struct stat& file, int dirFd, const char* path) {
    struct stat folder {};
    if (!StatFolderOf(dirFd, path, folder)) return;
    Operation op;
    op.kind = kind;
    op.inode = file.st_ino;
    op.folder = folder.st_ino;
    op.name = NamePart(path);
    Append(op);
}

int RenameAt(int oldDir, const char* oldPath, int newDir, const char* newPath) {
    struct stat moved {};
    struct stat from {};
    struct stat to {};
    // Looked up before the rename, because `oldPath` names nothing afterwards. If any lookup fails
    // or is off the device, the rename still goes through, unrecorded.
    const bool known = recorder.on && StatEntry(oldDir, oldPath, moved) &&
                       StatFolderOf(oldDir, oldPath, from) && StatFolderOf(newDir, newPath, to);
    // Flags 0 make renameat2 act as plain renameat.
    const int result =
        static_cast<int>(::syscall(SYS_renameat2, oldDir, oldPath, newDir, newPath, 0U));
    if (result != 0 || !known) return result;
    const SavedErrno saved;
    Operation op;
    op.kind = Kind::kRename;
    op.inode = moved.st_ino;
    op.folder = from.st_ino;
    op.name = NamePart(oldPath);
    op.toFolder = to.st_ino;
    op.toName = NamePart(newPath);
    Append(op);
    return result;
}

int LinkAt(int oldDir, const char* oldPath, int newDir, const char* newPath, int flags) {
    const int result =
        static_cast<int>(::syscall(SYS_linkat, oldDir, oldPath, newDir, newPath, flags));
    if (result != 0 || !recorder.on) return result;
    const SavedErrno saved;
    struct stat file {};
    // Looked up after the call, since the new name exists only then; RecordEntry applies the
    // device check.
    if (StatEntry(newDir, newPath, file)) RecordEntry(Kind::kLink, file, newDir, newPath);
    return result;
}

int UnlinkAt(int dirFd, const char* path, int flags) {
    struct stat file {};
    // Looked up before the call, since the entry is gone afterwards. Flags pass through unchanged,
    // so a folder removed with AT_REMOVEDIR is recorded as kUnlink too.
    const bool known = recorder.on && StatEntry(dirFd, path, file);
    const int result = static_cast<int>(::syscall(SYS_unlinkat, dirFd, path, flags));
    if (result != 0 || !known) return result;
    const SavedErrno saved;
    RecordEntry(Kind::kUnlink, file, dirFd, path);
    return result;
}

}  // namespace

void StartRecording(const std::string& root, const std::string& log) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) throw std::runtime_error("cannot look at " + root);
    // Without O_CREAT the log must already exist. O_APPEND lets several processes add lines in
    // turn. O_CLOEXEC keeps the descriptor from programs started here, which open their own
    // through the environment.
    recorder.log = RealOpenAt(AT_FDCWD, log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC, 0);
    if (recorder.log < 0) throw std::runtime_error("cannot open the log " + log);
    recorder.device = st.st_dev;
    recorder.on = true;
}

void StopRecording() {
    recorder.on = false;
    if (recorder.log >= 0) ::close(recorder.log);
    recorder.log = -1;
}

void StartRecordingFromEnvironment() {
    const char* log = std::getenv(kLogVariable);
    const char* root = std::getenv(kRootVariable);
    // Both variables are needed, else nothing happens; StartRecording can throw from here.
    if (log != nullptr && root != nullptr) StartRecording(root, log);
}

std::vector<Operation> ReadRecording(const std::string& log) {
    std::ifstream in(log);
    if (!in) throw std::runtime_error("cannot read the log " + log);
    std::vector<Operation> ops;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Operation op;
        int kind = 0;
        std::string name, toName, bytes;
        // The same order that Append writes the fields in.
        fields >> kind >> op.inode >> op.folder >> name >> op.toFolder >> toName >> op.offset >>
            op.size >> op.mode >> op.uid >> op.gid >> bytes;
        // A missing or non-numeric field fails the stream, and the whole read throws rather than
        // returning part of the log.
        if (!fields) throw std::runtime_error("a broken line in the log: " + line);
        op.kind = static_cast<Kind>(kind);
        op.name = Unhex(name);
        op.toName = Unhex(toName);
        op.bytes = Unhex(bytes);
        ops.push_back(std::move(op));
    }
    return ops;
}

}  // namespace file_operations

using file_operations::Kind;
using file_operations::Operation;

extern "C" {

// The mode argument exists only with O_CREAT or O_TMPFILE, and is read as int because a variadic
// mode_t is promoted.
int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return file_operations::OpenAt(AT_FDCWD, path, flags, mode);
}

int openat(int dirFd, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return file_operations::OpenAt(dirFd, path, flags, mode);
}

ssize_t write(int fd, const void* bytes, size_t count) {
    // The 0 offset is unused; WriteAt works out the position itself.
    return file_operations::WriteAt(fd, bytes, count, 0, false);
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
    return file_operations::WriteAt(fd, bytes, count, offset, true);
}

int ftruncate(int fd, off_t size) noexcept {
    // The size recorded is the one requested.
    return file_operations::AfterFileChange(::syscall(SYS_ftruncate, fd, size), fd,
                                            {.kind = Kind::kResize, .size = size});
}

// Space reserved without a change of size shows nowhere after a power cut;
// a size that grows does, and the rest this recorder does not describe.
int fallocate(int fd, int mode, off_t offset, off_t length) {
    struct stat before {};
    const bool known = file_operations::recorder.on && ::fstat(fd, &before) == 0;
    const int result = static_cast<int>(::syscall(SYS_fallocate, fd, mode, offset, length));
    if (result != 0 || !known) return result;
    const file_operations::SavedErrno saved;
    Operation op;
    // With size 100, mode 0, offset 50 and length 100 give 150, recorded as kResize to 150. Mode 0
    // with offset 0 and length 50 does not grow the file and falls to kUnmodelled.
    // FALLOC_FL_KEEP_SIZE records nothing.
    if (mode == 0 && offset + length > before.st_size) {
        op.kind = Kind::kResize;
        op.size = offset + length;
    } else if (mode != FALLOC_FL_KEEP_SIZE) {
        op.kind = Kind::kUnmodelled;
        op.name = "fallocate with mode " + std::to_string(mode);
    } else {
        return result;
    }
    file_operations::RecordFileChange(fd, op);
    return result;
}

int fsync(int fd) {
    // Same path as fdatasync; only the syscall number differs.
    return file_operations::Flush(fd, SYS_fsync);
}

int fdatasync(int fd) {
    return file_operations::Flush(fd, SYS_fdatasync);
}

int rename(const char* oldPath, const char* newPath) noexcept {
    return file_operations::RenameAt(AT_FDCWD, oldPath, AT_FDCWD, newPath);
}

int renameat(int oldDir, const char* oldPath, int newDir, const char* newPath) noexcept {
    return file_operations::RenameAt(oldDir, oldPath, newDir, newPath);
}

int link(const char* oldPath, const char* newPath) noexcept {
    return file_operations::LinkAt(AT_FDCWD, oldPath, AT_FDCWD, newPath, 0);
}

int linkat(int oldDir, const char* oldPath, int newDir, const char* newPath, int flags) noexcept {
    return file_operations::LinkAt(oldDir, oldPath, newDir, newPath, flags);
}

int unlink(const char* path) noexcept {
    return file_operations::UnlinkAt(AT_FDCWD, path, 0);
}

int unlinkat(int dirFd, const char* path, int flags) noexcept {
    return file_operations::UnlinkAt(dirFd, path, flags);
}

int fchmod(int fd, mode_t mode) noexcept {
    // The new mode is not passed on, because RecordFileChange reads mode and owners back from the
    // file.
    return file_operations::AfterFileChange(::syscall(SYS_fchmod, fd, mode), fd,
                                            {.kind = Kind::kSetAttributes});
}

int fchown(int fd, uid_t uid, gid_t gid) noexcept {
    return file_operations::AfterFileChange(::syscall(SYS_fchown, fd, uid, gid), fd,
                                            {.kind = Kind::kSetAttributes});
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) noexcept {
    // Only the attribute's name is recorded, not its value.
    return file_operations::AfterFileChange(::syscall(SYS_fsetxattr, fd, name, value, size, flags),
                                            fd,
                                            {.kind = Kind::kSetExtendedAttribute, .name = name});
}

int fremovexattr(int fd, const char* name) noexcept {
    return file_operations::AfterFileChange(::syscall(SYS_fremovexattr, fd, name), fd,
                                            {.kind = Kind::kSetExtendedAttribute, .name = name});
}

}  // extern "C"
