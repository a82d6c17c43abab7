// The records of the kept versions on POSIX: in a `history` folder of the
// program's state folder, each read without following a link and only where
// it is this user's own plain file.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "config/config_file.h"
#include "config/history_store.h"
#include "config/posix_files.h"

namespace history::store {

namespace {

using platform::posix::UniqueFd;
namespace posix = platform::posix;

// The records sit in a subfolder with this name under a program state folder. MakeFolder creates
// it there, and ExistingFolders looks for it under each existing one.
constexpr const char* kFolderName = "history";

// lstat does not follow a link, so a link planted under the name is not reported as a directory
// and is refused. The folder must also belong to the effective user and grant no group or other
// bits: mode 0700 passes, while 0750 fails because 0750 & 077 is 050.
bool IsPrivateFolder(const std::string& folder) {
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// A rename that never replaces: two saves that picked the same name both
// stay whole.
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
    // With RENAME_NOREPLACE the check for an existing target and the rename are one step. A taken
    // name fails with EEXIST instead of being overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // The name is held by another record, so the caller is told false. The temporary file is left
    // for WriteNew to unlink.
    if (errno == EEXIST) return false;
    // File systems without the flag: a second name, then the first goes.
    if (errno != EINVAL && errno != ENOSYS) posix::ThrowErrno("write", to, errno);
    // link also fails with EEXIST where the target exists, so this route keeps the no-replace
    // rule. Until the unlink below, the data has both names.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return false;
        posix::ThrowErrno("write", to, errno);
    }
    ::unlink(from.c_str());
    return true;
}

}  // namespace

std::u16string MakeFolder() {
    const std::string folder = posix::JoinPath(posix::MakeProgramStateFolder(), kFolderName);
    // mode 0700 makes a new folder private. EEXIST is accepted because IsPrivateFolder then checks
    // an existing folder exactly like a new one, so a link, another user's folder or wider modes
    // throw instead of being used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        posix::ThrowErrno("create", folder, errno);
    if (!IsPrivateFolder(folder))
        posix::ThrowFileError("create", folder, "The folder is not a private folder of this user");
    return FromUtf8(folder);
}

std::vector<std::u16string> ExistingFolders() {
    std::vector<std::u16string> folders;
    for (const std::string& base : posix::ExistingProgramStateFolders()) {
        const std::string folder = posix::JoinPath(base, kFolderName);
        // Missing, linked or non-private folders are skipped silently, so records are only looked
        // for where this user alone could have written them.
        if (IsPrivateFolder(folder)) folders.push_back(FromUtf8(folder));
    }
    return folders;
}

std::vector<std::u16string> NamesIn(std::u16string_view folder, std::u16string_view prefix) {
    std::vector<std::u16string> names;
    const std::string start = ToUtf8(prefix);
    DIR* dir = ::opendir(ToUtf8(folder).c_str());
    // A missing or unreadable folder gives an empty list, not an error.
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // Names are matched bytewise on their UTF-8 form. An empty prefix also matches "." and
        // "..".
        if (name.starts_with(start)) names.push_back(FromUtf8(name));
    }
    ::closedir(dir);
    return names;
}

ReadRecord Read(std::u16string_view path, std::size_t limit) {
    const std::string native = ToUtf8(path);
    // O_NOFOLLOW makes a final link fail with ELOOP, and O_NONBLOCK keeps a FIFO under the name
    // from blocking the open. The checks after it use fstat on this descriptor, so the file that
    // is checked is the file that is read.
    const UniqueFd fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.ok() && errno == ELOOP) return {std::nullopt, "it is a link"};
    if (!fd.ok()) return {std::nullopt, "it cannot be read: " + posix::Sentence(errno)};
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return {std::nullopt, "it cannot be read: " + posix::Sentence(errno)};
    if (!S_ISREG(st.st_mode)) return {std::nullopt, "it is not a plain file"};
    if (st.st_uid != ::geteuid()) return {std::nullopt, "it belongs to another user"};
    // A file of exactly `limit` bytes is still read.
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        return {std::nullopt, "it is larger than any kept version"};
    try {
        // A read error from ReadExactly becomes a refusal, so a bad record is reported by value
        // rather than thrown.
        return {posix::ReadExactly(fd.get(), static_cast<std::size_t>(st.st_size), native), {}};
    } catch (const FileError& error) {
        return {std::nullopt, std::string("it cannot be read: ") + error.what()};
    }
}

bool WriteNew(std::u16string_view folder, std::u16string_view temporaryName,
              std::u16string_view name, std::string_view bytes) {
    const std::string nativeFolder = ToUtf8(folder);
    const std::string temporary = posix::JoinPath(nativeFolder, ToUtf8(temporaryName));
    const std::string final = posix::JoinPath(nativeFolder, ToUtf8(name));
    UniqueFd fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.ok()) posix::ThrowErrno("create", temporary, errno);
    bool renamed = false;
    try {
        posix::WriteAll(fd.get(), bytes, temporary);
        // The data is synced before the rename, so once the final name appears, a kill or power
        // cut cannot leave it naming a torn record.
        posix::SyncAndClose(std::move(fd), temporary);
        renamed = RenameWithoutReplacing(temporary, final);
        if (!renamed) {
            ::unlink(temporary.c_str());
            return false;
        }
        posix::SyncFolder(nativeFolder, final);
    } catch (const FileError&) {
        ::unlink(renamed ? final.c_str() : temporary.c_str());
        throw;
    }
    return true;
}

void Remove(std::u16string_view path) noexcept {
    ::unlink(ToUtf8(path).c_str());
}

std::string FolderIdentity(std::u16string_view path) {
    std::string target = ToUtf8(path);
    char resolved[PATH_MAX];
    // realpath resolves links so that the folder found is the one really holding the file. Where
    // realpath fails, the path is used as given.
    if (::realpath(target.c_str(), resolved) != nullptr) target = resolved;
    struct stat st {};
    if (::stat(posix::FolderOf(target).c_str(), &st) != 0) return "-";
    // Device and inode of the folder, joined by a colon: device 2049 and inode 131073 give
    // "2049:131073".
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

}  // namespace history::store
