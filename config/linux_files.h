// Linux's own file calls that the replace and the journal share: new files
// that stay unnamed until their content is whole, and extended attributes.
// Paths are native (UTF-8) strings.
#pragma once

#include <optional>
#include <string>

#include "config/posix_files.h"

namespace platform::linux_files {

// A new file in a folder: unnamed where the file system can make one, so that
// nothing is left if the process dies before it is named; else named at once.
struct NewFile {
    posix::UniqueFd fd;
    std::string path;  // empty while the file has no name
};

// Whether `error`, from an open with O_TMPFILE, says that the file system
// makes no unnamed files.
bool NoUnnamedFiles(int error);

// A suffix of letters and digits for a name of ours, different each time.
std::string RandomSuffix();

// Opens a new file named `prefix` and a random suffix in `folder`, never one
// that exists already; sets `path`. An invalid descriptor, with errno set,
// when none can be made.
posix::UniqueFd CreateNamed(const std::string& folder, const std::string& prefix,
                            std::string& path);

// A new file in `folder`, with mode 0600 until it is given another. Throws
// the write error of `shownPath` when none can be made.
NewFile Create(const std::string& folder, const std::string& prefix, const std::string& shownPath);

// Gives an unnamed file a name of ours, just before it is renamed into place.
void GiveName(NewFile& file, const std::string& folder, const std::string& prefix,
              const std::string& shownPath);

// The process dies with an unnamed file gone; a named one is removed here.
class Guard {
  public:
    explicit Guard(NewFile& file) : file_(file) {}
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    void Keep() { kept_ = true; }

  private:
    NewFile& file_;
    bool kept_ = false;
};

// A value of an extended attribute; nothing when it cannot be read.
std::optional<std::string> ExtendedAttribute(int fd, const char* name);

}  // namespace platform::linux_files
