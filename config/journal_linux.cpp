#include "config/journal_linux.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "config/config_file.h"
#include "config/linux_files.h"
#include "config/own_files.h"
#include "config/posix_files.h"

namespace platform::journal {

namespace {

using posix::UniqueFd;

// Version 3 keeps the mode of a file whose read-only mark the save took off;
// version 2, which an earlier release left, has no such field.
constexpr std::string_view kMagicPrefix = "syscfg-editor journal ";
constexpr std::string_view kVersion = "3";
constexpr std::string_view kVersionWithoutMode = "2";

// The largest journal a save makes: its header line and two contents of the
// largest size the reader takes. Nothing larger is read.
constexpr std::size_t kMaxJournalSize = 4096 + 2 * kMaxConfigFileSize;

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

std::string Header(const FileIdentity& identity, const Journal& journal) {
    const std::string mode =
        journal.markedMode ? std::to_string(*journal.markedMode & 07777) : std::string("-");
    return std::string(kMagicPrefix) + std::string(kVersion) + "\n" +
           std::to_string(identity.inode) + " " + identity.born + " " +
           std::to_string(journal.oldContent.size()) + " " +
           std::to_string(journal.newContent.size()) + " " + mode + " " +
           std::to_string(Checksum(journal.oldContent, journal.newContent)) + "\n";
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

[[noreturn]] void ThrowDamaged(const std::string& journalPath, const std::string& shownPath,
                               const std::string& what) {
    posix::ThrowFileError("restore", shownPath,
                          "A save of it that was interrupted kept its earlier content in \"" +
                              posix::FullPath(journalPath) + "\", " + what);
}

// --- Who may leave a journal -------------------------------------------------

// Whether the user `uid` belongs to `group`. A file of theirs with that group
// shows it too, as nobody else may give a file a group, unless the folder
// gives every new file its own group.
bool BelongsTo(uid_t uid, gid_t group, const struct stat& made, const struct stat& folder) {
    const bool folderGivesGroup = (folder.st_mode & S_ISGID) != 0 && folder.st_gid == group;
    if (made.st_gid == group && !folderGivesGroup) return true;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    if (entry.pw_gid == group) return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    while (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0)
        groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

// An entry of a POSIX access control list as Linux keeps it in the extended
// attribute system.posix_acl_access: a header of 4 bytes, then 8 bytes an
// entry, little-endian.
struct AclEntry {
    std::uint16_t tag = 0;
    std::uint16_t permissions = 0;
    std::uint32_t id = 0;
};

constexpr std::uint16_t kAclUser = 0x02;
constexpr std::uint16_t kAclGroupOwner = 0x04;
constexpr std::uint16_t kAclGroup = 0x08;
constexpr std::uint16_t kAclMask = 0x10;
constexpr std::uint16_t kAclOther = 0x20;
constexpr std::uint16_t kAclWrite = 0x02;

std::vector<AclEntry> AccessListOf(int fd) {
    const std::optional<std::string> value =
        linux_files::ExtendedAttribute(fd, "system.posix_acl_access");
    if (!value || value->size() < 4 || (value->size() - 4) % 8 != 0) return {};
    const auto at = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>((*value)[i]));
    };
    std::vector<AclEntry> entries;
    for (std::size_t i = 4; i + 8 <= value->size(); i += 8) {
        entries.push_back({static_cast<std::uint16_t>(at(i) | at(i + 1) << 8),
                           static_cast<std::uint16_t>(at(i + 2) | at(i + 3) << 8),
                           at(i + 4) | at(i + 5) << 8 | at(i + 6) << 16 | at(i + 7) << 24});
    }
    return entries;
}

// Whether the file's permissions let `uid`, who is not its owner, write it,
// as the kernel decides: a named entry for the user first, then every group
// the user belongs to, then everyone else.
bool PermitsWriting(uid_t uid, int fileFd, const struct stat& file,
                    const std::function<bool(gid_t)>& belongsTo) {
    const std::vector<AclEntry> list = AccessListOf(fileFd);
    if (list.empty()) {
        if (belongsTo(file.st_gid)) return (file.st_mode & S_IWGRP) != 0;
        return (file.st_mode & S_IWOTH) != 0;
    }
    std::uint16_t mask = 0xFFFF;
    for (const AclEntry& e : list)
        if (e.tag == kAclMask) mask = e.permissions;
    for (const AclEntry& e : list)
        if (e.tag == kAclUser && e.id == uid) return (e.permissions & mask & kAclWrite) != 0;
    bool inAGroup = false;
    for (const AclEntry& e : list) {
        const bool group = (e.tag == kAclGroupOwner && belongsTo(file.st_gid)) ||
                           (e.tag == kAclGroup && belongsTo(static_cast<gid_t>(e.id)));
        if (!group) continue;
        if ((e.permissions & mask & kAclWrite) != 0) return true;
        inAGroup = true;
    }
    if (inAGroup) return false;
    for (const AclEntry& e : list)
        if (e.tag == kAclOther) return (e.permissions & kAclWrite) != 0;
    return false;
}

// Whether whoever made `made` beside the file could have written the file
// itself. A journal speaks for a save only then: one that anybody else left
// could put any content of theirs into the file.
bool MadeByAWriter(const struct stat& made, int fileFd, const struct stat& file,
                   const std::string& folder) {
    if (made.st_uid == 0 || made.st_uid == file.st_uid) return true;
    struct stat folderStat {};
    if (::stat(folder.c_str(), &folderStat) != 0) return false;
    return PermitsWriting(made.st_uid, fileFd, file, [&](gid_t group) {
        return BelongsTo(made.st_uid, group, made, folderStat);
    });
}

// A plain file with one name, made by a writer of the file: a link, a pipe,
// a folder or a second name of some other file never is a journal.
bool CouldBeOurs(const struct stat& made, int fileFd, const struct stat& file,
                 const std::string& folder) {
    return S_ISREG(made.st_mode) && made.st_nlink == 1 && MadeByAWriter(made, fileFd, file, folder);
}

// --- Parsing -----------------------------------------------------------------

class Parser {
  public:
    Parser(std::string_view text, std::function<void()> damaged)
        : rest_(text), damaged_(std::move(damaged)) {}

    bool Skip(std::string_view prefix) {
        if (rest_.substr(0, prefix.size()) != prefix) return false;
        rest_.remove_prefix(prefix.size());
        return true;
    }
    std::string_view Word() {
        const std::size_t end = rest_.find_first_of(" \n");
        if (end == std::string_view::npos) damaged_();
        const std::string_view text = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        return text;
    }
    std::uint64_t Number() {
        const std::string_view text = Word();
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size()) damaged_();
        return value;
    }
    std::string_view Rest() const { return rest_; }

  private:
    std::string_view rest_;
    std::function<void()> damaged_;
};

Journal Parse(std::string_view bytes, const FileIdentity& identity, std::string& born,
              const std::function<void()>& damaged) {
    Parser parser(bytes, damaged);
    if (!parser.Skip(kMagicPrefix)) damaged();
    const std::string_view version = parser.Word();
    if (version != kVersion && version != kVersionWithoutMode) damaged();
    const std::uint64_t inode = parser.Number();
    born = std::string(parser.Word());
    const std::uint64_t oldSize = parser.Number();
    const std::uint64_t newSize = parser.Number();
    std::optional<mode_t> markedMode;
    if (version == kVersion) {
        const std::string_view mode = parser.Word();
        if (mode != "-") {
            std::uint32_t value = 0;
            const auto [end, error] =
                std::from_chars(mode.data(), mode.data() + mode.size(), value);
            if (error != std::errc() || end != mode.data() + mode.size() || value > 07777)
                damaged();
            markedMode = static_cast<mode_t>(value);
        }
    }
    const std::uint64_t checksum = parser.Number();
    const std::string_view rest = parser.Rest();
    if (inode != identity.inode || oldSize > rest.size() || rest.size() - oldSize != newSize)
        damaged();
    Journal journal{std::string(rest.substr(0, oldSize)), std::string(rest.substr(oldSize)),
                    markedMode};
    if (Checksum(journal.oldContent, journal.newContent) != checksum) damaged();
    return journal;
}

}  // namespace

FileIdentity IdentityOf(int fd, const struct stat& st) {
    FileIdentity identity{st.st_ino, "-"};
    struct statx stx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &stx) == 0 && (stx.stx_mask & STATX_BTIME) != 0)
        identity.born =
            std::to_string(stx.stx_btime.tv_sec) + "." + std::to_string(stx.stx_btime.tv_nsec);
    return identity;
}

std::string PathOf(const std::string& folder, ino_t inode) {
    return posix::JoinPath(folder, own_files::JournalName(inode));
}

void Write(const std::string& folder, const std::string& fileName, const FileIdentity& identity,
           const struct stat& file, const Journal& journal, const std::string& shownPath) {
    const std::string prefix = own_files::TempPrefix(fileName);
    linux_files::NewFile temp = linux_files::Create(folder, prefix, shownPath);
    linux_files::Guard guard(temp);
    GiveAccessOf(temp.fd.get(), file);
    posix::WriteAll(temp.fd.get(), Header(identity, journal), shownPath);
    posix::WriteAll(temp.fd.get(), journal.oldContent, shownPath);
    posix::WriteAll(temp.fd.get(), journal.newContent, shownPath);
    posix::Sync(temp.fd.get(), shownPath);
    linux_files::GiveName(temp, folder, prefix, shownPath);
    if (::rename(temp.path.c_str(), PathOf(folder, identity.inode).c_str()) != 0)
        posix::ThrowErrno("write", shownPath, errno);
    guard.Keep();
    // Nothing of the file may change before the journal is sure to last.
    try {
        posix::SyncFolder(folder, shownPath);
    } catch (const FileError&) {
        ::unlink(PathOf(folder, identity.inode).c_str());
        throw;
    }
}

void Remove(const std::string& folder, ino_t inode, const std::string& shownPath) {
    ::unlink(PathOf(folder, inode).c_str());
    posix::SyncFolder(folder, shownPath);
}

void RemoveQuietly(const std::string& folder, ino_t inode) noexcept {
    try {
        Remove(folder, inode, folder);
    } catch (const FileError&) {
    }
}

Reading Read(const std::string& folder, int fileFd, const struct stat& file,
             const FileIdentity& identity, const std::string& shownPath) {
    const std::string path = PathOf(folder, identity.inode);
    const Reading notOurs{Found::kNotOurs, {}, path};
    // Whose it is, before it is opened: a pipe or a device is never opened.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        if (errno == ENOENT) return {};
        ThrowDamaged(path, shownPath, "which cannot be read: " + posix::Sentence(errno));
    }
    if (!CouldBeOurs(named, fileFd, file, folder)) return notOurs;

    std::string bytes;
    {
        const UniqueFd fd(
            ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
        if (!fd.ok() && errno == ENOENT) return {};
        if (!fd.ok() && errno == ELOOP) return notOurs;  // a link put there meanwhile
        if (!fd.ok())
            ThrowDamaged(path, shownPath, "which cannot be read: " + posix::Sentence(errno));
        // What counts is what the descriptor reached, whatever stood there a
        // moment before.
        struct stat opened {};
        if (::fstat(fd.get(), &opened) != 0)
            ThrowDamaged(path, shownPath, "which cannot be read: " + posix::Sentence(errno));
        if (!CouldBeOurs(opened, fileFd, file, folder)) return notOurs;
        if (static_cast<std::uint64_t>(opened.st_size) > kMaxJournalSize)
            ThrowDamaged(path, shownPath,
                         "which is damaged. Remove that file to load this one as it is");
        try {
            bytes = posix::ReadExactly(fd.get(), static_cast<std::size_t>(opened.st_size), path);
        } catch (const FileError& error) {
            ThrowDamaged(path, shownPath, std::string("which cannot be read: ") + error.what());
        }
    }
    std::string born;
    Journal journal = Parse(bytes, identity, born, [&] {
        ThrowDamaged(path, shownPath,
                     "which is damaged. Remove that file to load this one as it is");
    });
    if (born != "-" && identity.born != "-" && born != identity.born) {
        // The file it was kept for is gone, and a new one has its number.
        ::unlink(path.c_str());
        return {};
    }
    return {Found::kOurs, std::move(journal), path};
}

// A save in place writes the new content over the old from the first byte,
// then sets the size. A kill can stop it anywhere, and a power cut can lose
// any block written since the last flush, or the size apart from the data,
// which shows zeros past the old end. So a file that the save tore holds at
// every place the old byte or the new one (or a zero past the old end), and
// a size between the two contents'. Whatever else it holds was written by
// another program after the save, and is never taken back.
Content Judge(std::string_view current, const Journal& journal) {
    const std::string_view old = journal.oldContent;
    const std::string_view fresh = journal.newContent;
    if (current == fresh) return Content::kNew;
    if (current == old) return Content::kOld;
    if (current.size() < std::min(old.size(), fresh.size()) ||
        current.size() > std::max(old.size(), fresh.size()))
        return Content::kLaterWrite;
    for (std::size_t i = 0; i < current.size(); ++i) {
        const char c = current[i];
        const bool fromOld = i < old.size() ? c == old[i] : c == '\0';
        const bool fromNew = i < fresh.size() && c == fresh[i];
        if (!fromOld && !fromNew) return Content::kLaterWrite;
    }
    return Content::kTorn;
}

}  // namespace platform::journal
