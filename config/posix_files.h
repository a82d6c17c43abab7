// Small pieces of POSIX file handling that the platform files share: an
// owned descriptor, errors in the program's words, whole reads and writes.
// Paths here are native (UTF-8) strings.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::posix {

class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// The path as the user would name it: absolute, with "." and ".." resolved
// by their text alone, links left as they are. For messages.
std::string FullPath(const std::string& path);

// The path made absolute against the current folder and otherwise left as
// the kernel would read it, for handing to another process.
std::string AbsolutePath(const std::string& path);

// The folder of `path`: what comes before its last separator, which stays
// only where the folder is the root; "." for a bare name. The same meaning on
// Windows (win_files.h) and in platform.h, so that code mirrored between the
// systems joins paths the same way.
std::string FolderOf(const std::string& path);
// What follows the last separator.
std::string NameOf(const std::string& path);
// `name` in `folder`, with one separator between them.
std::string JoinPath(const std::string& folder, const std::string& name);

// A program of this project's own, named `name`: beside the running program
// in a build tree; in libexec/syscfg-editor once installed. The path without
// any "..", as pkexec finds the polkit action of the move helper by its exact
// path. Empty when there is none.
std::string FindProgramOfOurs(const std::string& name);

// The system's sentence for an error, without trailing spaces or full stops.
std::string Sentence(int error);

[[noreturn]] void ThrowFileError(const char* verb, const std::string& path,
                                 const std::string& reason);
[[noreturn]] void ThrowErrno(const char* verb, const std::string& path, int error);

// Opens `path` and locks it against every other program, which stands for
// Windows' "no sharing". Throws the file error for `verb` when either fails.
UniqueFd OpenUnshared(const std::string& path, int flags, const char* verb);

struct stat StatRegularFile(const UniqueFd& fd, const char* verb, const std::string& path);

// Reads from the descriptor's current place to its end, expecting `size`
// bytes; a file that ends sooner or goes on (it grew while it was read) is an
// error.
std::string ReadExactly(int fd, std::size_t size, const std::string& path);
void WriteAll(int fd, std::string_view bytes, const std::string& path);
void Sync(int fd, const std::string& path);
void SyncAndClose(UniqueFd fd, const std::string& path);
// Makes the folder's entries (a new name, a rename, a removal) last through a
// power loss. Throws the write error of `shownPath` when the flush fails.
void SyncFolder(const std::string& folder, const std::string& shownPath);

// The program's folder in this user's state folder
// ($XDG_STATE_HOME/syscfg-editor, ~/.local/state/syscfg-editor without it),
// where the records of saves and the copies that failed saves kept live:
// nobody but the user may put a file there. Made where missing, every missing
// folder on the way private; where it cannot be made, a private folder of the
// program's under $XDG_RUNTIME_DIR or the temporary folder. Throws FileError
// when none can be had that is this user's alone.
std::string MakeProgramStateFolder();
// Every such folder that is there and private: the state folder's, and
// those it falls back on where the state folder cannot be made.
std::vector<std::string> ExistingProgramStateFolders();

}  // namespace platform::posix
