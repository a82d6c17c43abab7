// Records what a program does to files and folders, call by call, so that a
// test can work out every state a power cut at any moment could have left.
//
// The recorder stands in at link time for the C library calls that change a
// file or a folder (open with O_CREAT or O_TMPFILE, write, pwrite, ftruncate,
// fallocate, fsync, fdatasync, rename, link, unlink and their *at forms,
// fchmod, fchown, fsetxattr, fremovexattr) and passes each on to the kernel. Link it only into a
// program of its own: the stand-ins hold for the whole program.
//
//   StartRecording(root, log);   // from here on, operations on root's device
//   ...                          // the code under test, in this process or in
//                                // others that record into the same log
//   StopRecording();
//   std::vector<Operation> ops = ReadRecording(log);
//
// Files and folders are named by inode, as the kernel knows them: a file with
// two names is one file, and an unnamed file is a file too.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace file_operations {

enum class Kind {
    kCreate,                // a new file, named `name` in `folder`, or unnamed
                            // (O_TMPFILE) with `folder` the folder it was made in
    kWrite,                 // `bytes` written at `offset`
    kResize,                // the size set to `size`
    kFlushFile,             // fsync or fdatasync of the file
    kFlushFolder,           // fsync of the folder `inode`
    kLink,                  // the file named `name` in `folder` as well
    kRename,                // `name` in `folder` renamed to `toName` in `toFolder`
    kUnlink,                // `name` in `folder` removed
    kSetAttributes,         // the file's mode and owners are now `mode`, `uid`, `gid`
    kSetExtendedAttribute,  // the extended attribute `name` set or removed
    kUnmodelled,            // a change this recorder cannot describe (`name` says which)
};

struct Operation {
    Kind kind = Kind::kWrite;
    ino_t inode = 0;  // the file the operation is about, or the folder flushed
    ino_t folder = 0;
    std::string name{};
    ino_t toFolder = 0;
    std::string toName{};
    off_t offset = 0;
    std::string bytes{};
    off_t size = 0;
    mode_t mode = 0;  // with kCreate too: what the new file was given
    uid_t uid = 0;
    gid_t gid = 0;
};

// Starts appending every operation on files and folders of the file system
// that holds `root` to the file `log`, until StopRecording. The log must
// exist; processes that record at the same time append to it in turn.
void StartRecording(const std::string& root, const std::string& log);
void StopRecording();

// The operations in the log, in the order they were made.
std::vector<Operation> ReadRecording(const std::string& log);

// The environment variables through which a program that is started by the
// code under test (the move helper) records into the same log, from its start.
inline constexpr const char* kLogVariable = "SYSCFG_RECORD_LOG";
inline constexpr const char* kRootVariable = "SYSCFG_RECORD_ROOT";
void StartRecordingFromEnvironment();

}  // namespace file_operations
