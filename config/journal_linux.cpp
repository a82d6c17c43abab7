#include "config/journal_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "config/checksum.h"
#include "config/config_file.h"
#include "config/linux_files.h"
#include "config/posix_files.h"

namespace platform::journal {

namespace {

using posix::UniqueFd;

// Version 4 lives in the user's own folder, names the file by its device
// and keeps its path and the bits it lifted. Earlier versions stood beside
// the file, where anybody could have put one, and are never read.
constexpr std::string_view kMagicPrefix = "syscfg-editor journal ";
constexpr std::string_view kVersion = "4";
constexpr std::string_view kNamePrefix = "journal-";

// The largest journal a save makes: its header, its path and two contents
// of the largest size the reader takes. Nothing larger is read.
constexpr std::size_t kMaxHeaderSize = 4096;
constexpr std::size_t kMaxJournalSize = kMaxHeaderSize + PATH_MAX + 2 * kMaxConfigFileSize;

std::string NameOf(dev_t device, ino_t inode) {
    return std::string(kNamePrefix) + std::to_string(device) + "-" + std::to_string(inode);
}

std::string Header(const FileIdentity& identity, const Journal& journal) {
    return std::string(kMagicPrefix) + std::string(kVersion) + "\n" +
           std::to_string(identity.device) + " " + std::to_string(identity.inode) + " " +
           identity.born + " " + std::to_string(journal.path.size()) + " " +
           std::to_string(journal.oldContent.size()) + " " +
           std::to_string(journal.newContent.size()) + " " + std::to_string(journal.liftedBits) +
           " " + std::to_string(Checksum({journal.path, journal.oldContent, journal.newContent})) +
           "\n";
}

[[noreturn]] void ThrowDamaged(const std::string& journalPath, const std::string& shownPath,
                               const std::string& what) {
    posix::ThrowFileError("restore", shownPath,
                          "A save of it that was interrupted kept its earlier content in \"" +
                              journalPath + "\", " + what);
}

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
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) damaged_();
        return value;
    }
    std::string_view Take(std::uint64_t size) {
        if (size > rest_.size()) damaged_();
        const std::string_view taken = rest_.substr(0, static_cast<std::size_t>(size));
        rest_.remove_prefix(taken.size());
        return taken;
    }
    std::string_view Rest() const { return rest_; }

  private:
    std::string_view rest_;
    std::function<void()> damaged_;
};

struct Parsed {
    FileIdentity identity;
    Journal journal;
};

// The header and the path alone, where `bytes` is the start of a journal; the
// contents as well, where it is all of one.
Parsed Parse(std::string_view bytes, bool whole, const std::function<void()>& damaged) {
    Parser parser(bytes, damaged);
    if (!parser.Skip(kMagicPrefix) || parser.Word() != kVersion) damaged();
    Parsed parsed;
    parsed.identity.device = static_cast<dev_t>(parser.Number());
    parsed.identity.inode = static_cast<ino_t>(parser.Number());
    parsed.identity.born = std::string(parser.Word());
    const std::uint64_t pathSize = parser.Number();
    const std::uint64_t oldSize = parser.Number();
    const std::uint64_t newSize = parser.Number();
    const std::uint64_t lifted = parser.Number();
    const std::uint64_t checksum = parser.Number();
    // Only the owner's write permission is ever lifted.
    if (lifted != 0 && lifted != S_IWUSR) damaged();
    parsed.journal.liftedBits = static_cast<mode_t>(lifted);
    parsed.journal.path = std::string(parser.Take(pathSize));
    if (!whole) return parsed;
    if (parser.Rest().size() != oldSize + newSize) damaged();
    parsed.journal.oldContent = std::string(parser.Take(oldSize));
    parsed.journal.newContent = std::string(parser.Take(newSize));
    const Journal& j = parsed.journal;
    if (Checksum({j.path, j.oldContent, j.newContent}) != checksum) damaged();
    return parsed;
}

// What is in the journal at `path`, at most `limit` bytes of it; nothing
// where it is gone.
std::optional<std::string> ReadJournal(const std::string& path, std::size_t limit,
                                       const std::string& shownPath) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.ok() && errno == ENOENT) return std::nullopt;
    // A link is no journal of ours: whatever it leads to is never read.
    if (!fd.ok() && errno == ELOOP)
        ThrowDamaged(path, shownPath,
                     "which is damaged. Remove that file to load this one as it is");
    if (!fd.ok()) ThrowDamaged(path, shownPath, "which cannot be read: " + posix::Sentence(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        ThrowDamaged(path, shownPath, "which cannot be read: " + posix::Sentence(errno));
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxJournalSize)
        ThrowDamaged(path, shownPath,
                     "which is damaged. Remove that file to load this one as it is");
    try {
        if (static_cast<std::uint64_t>(st.st_size) <= limit)
            return posix::ReadExactly(fd.get(), static_cast<std::size_t>(st.st_size), path);
        std::string start(limit, '\0');
        std::size_t got = 0;
        while (got < limit) {
            const ssize_t n = ::read(fd.get(), start.data() + got, limit - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) posix::ThrowErrno("read", path, errno);
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        start.resize(got);
        return start;
    } catch (const FileError& error) {
        ThrowDamaged(path, shownPath, std::string("which cannot be read: ") + error.what());
    }
}

bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode &&
           (a.born == "-" || b.born == "-" || a.born == b.born);
}

// Whether the file that `path` names now is the one with `identity`.
bool StillThere(const std::string& path, const FileIdentity& identity) {
    const UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    struct stat st {};
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0) return false;
    return SameIdentity(IdentityOf(fd.get(), st), identity);
}

// Whether the journal at `path` is another file's whose file is gone or
// replaced: no load would ever settle it. One that cannot be read is left
// for its own file's load to report.
bool IsOrphan(const std::string& path) noexcept {
    try {
        const std::optional<std::string> start = ReadJournal(path, kMaxHeaderSize + PATH_MAX, path);
        if (!start) return false;
        const Parsed parsed = Parse(*start, false, [] { throw FileError("damaged"); });
        return !StillThere(parsed.journal.path, parsed.identity);
    } catch (const FileError&) {
        return false;
    }
}

// Removes, in one look at `folder`, the orphans among the journals of other
// files than `lockedName`'s, and given `lockedName`, the journals of that
// file that a save was still writing when it died, where the file system
// gave them a name before they were whole. Only while that file is locked: no
// other save of it can be writing one then.
void RemoveLeftJournals(const std::string& folder, const std::string& lockedName) noexcept {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::string unfinished = lockedName.empty() ? std::string() : "." + lockedName + ".";
    std::vector<std::string> left;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        const std::string path = posix::JoinPath(folder, entry->d_name);
        if (!unfinished.empty() && name.starts_with(unfinished))
            left.push_back(path);
        else if (name.starts_with(kNamePrefix) && name != lockedName && IsOrphan(path))
            left.push_back(path);
    }
    ::closedir(dir);
    for (const std::string& path : left) ::unlink(path.c_str());
}

// Whether `block`, which starts at `at` in the file, holds what `content`
// holds there, with zeros past its end: a file's size may run ahead of its
// data, and a cut leaves zeros in the part of a block past the new end.
bool HoldsAt(std::string_view block, std::size_t at, std::string_view content) {
    const std::size_t within =
        at < content.size() ? std::min(block.size(), content.size() - at) : 0;
    if (within > 0 && block.substr(0, within) != content.substr(at, within)) return false;
    return std::all_of(block.begin() + static_cast<std::ptrdiff_t>(within), block.end(),
                       [](char c) { return c == '\0'; });
}

}  // namespace

FileIdentity IdentityOf(int fd, const struct stat& st) {
    FileIdentity identity{st.st_dev, st.st_ino, "-"};
    struct statx stx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &stx) == 0 && (stx.stx_mask & STATX_BTIME) != 0)
        identity.born =
            std::to_string(stx.stx_btime.tv_sec) + "." + std::to_string(stx.stx_btime.tv_nsec);
    return identity;
}

void Write(const FileIdentity& identity, const Journal& journal, const std::string& shownPath) {
    const std::string folder = posix::MakeProgramStateFolder();
    const std::string name = NameOf(identity.device, identity.inode);
    const std::string prefix = "." + name + ".";
    linux_files::NewFile temp = linux_files::Create(folder, prefix, shownPath);
    linux_files::Guard guard(temp);
    posix::WriteAll(temp.fd.get(), Header(identity, journal), shownPath);
    posix::WriteAll(temp.fd.get(), journal.path, shownPath);
    posix::WriteAll(temp.fd.get(), journal.oldContent, shownPath);
    posix::WriteAll(temp.fd.get(), journal.newContent, shownPath);
    posix::Sync(temp.fd.get(), shownPath);
    linux_files::GiveName(temp, folder, prefix, shownPath);
    const std::string path = posix::JoinPath(folder, name);
    if (::rename(temp.path.c_str(), path.c_str()) != 0)
        posix::ThrowErrno("write", shownPath, errno);
    guard.Keep();
    // Nothing of the file may change before the journal is sure to last,
    // the folder that holds it included, which this save may have made.
    try {
        posix::SyncFolder(folder, shownPath);
        posix::SyncFolder(posix::FolderOf(folder), shownPath);
    } catch (const FileError&) {
        ::unlink(path.c_str());
        throw;
    }
}

void Remove(const FileIdentity& identity, const std::string& shownPath) {
    for (const std::string& folder : posix::ExistingProgramStateFolders()) {
        if (::unlink(posix::JoinPath(folder, NameOf(identity.device, identity.inode)).c_str()) == 0)
            posix::SyncFolder(folder, shownPath);
    }
}

void RemoveQuietly(const FileIdentity& identity) noexcept {
    try {
        Remove(identity, "");
    } catch (const FileError&) {
    }
}

void RemoveOrphans() noexcept {
    try {
        for (const std::string& folder : posix::ExistingProgramStateFolders())
            RemoveLeftJournals(folder, {});
    } catch (...) {
    }
}

bool MayExist(dev_t device, ino_t inode) {
    for (const std::string& folder : posix::ExistingProgramStateFolders()) {
        struct stat st {};
        if (::lstat(posix::JoinPath(folder, NameOf(device, inode)).c_str(), &st) == 0 ||
            errno != ENOENT)
            return true;
    }
    return false;
}

std::optional<Journal> Find(const FileIdentity& identity, const std::string& shownPath) {
    const std::string name = NameOf(identity.device, identity.inode);
    for (const std::string& folder : posix::ExistingProgramStateFolders()) {
        RemoveLeftJournals(folder, name);
        const std::string path = posix::JoinPath(folder, name);
        const std::optional<std::string> bytes = ReadJournal(path, kMaxJournalSize, shownPath);
        if (!bytes) continue;
        Parsed parsed = Parse(*bytes, true, [&] {
            ThrowDamaged(path, shownPath,
                         "which is damaged. Remove that file to load this one as it is");
        });
        if (parsed.identity.device != identity.device || parsed.identity.inode != identity.inode)
            ThrowDamaged(path, shownPath,
                         "which is damaged. Remove that file to load this one as it is");
        if (!SameIdentity(parsed.identity, identity)) {
            // The file it was kept for is gone, and a new one has its number.
            ::unlink(path.c_str());
            continue;
        }
        return std::move(parsed.journal);
    }
    return std::nullopt;
}

// Whether the sector `block` at `at` holds `first` up to where it ends inside
// the sector, and `then` after that: one content written up to its end over
// the other, whose cut did not arrive.
bool EndsInside(std::string_view block, std::size_t at, std::string_view first,
                std::string_view then) {
    if (first.size() <= at || first.size() >= at + block.size()) return false;
    const std::size_t end = first.size() - at;
    return HoldsAt(block.substr(0, end), at, first) &&
           HoldsAt(block.substr(end), first.size(), then);
}

// A save in place first reserves the space, then writes the new content over
// the old from the first byte and cuts the file at its end; putting a torn
// file right does the same with the old content. A kill stops a write
// between two pages; a power cut loses any sector written since the last
// flush, and the size apart from the data. So each sector of a torn file
// holds the old content there or the new content, with zeros wherever the
// size ran ahead of the data or a cut cleared the rest of a block; the sector
// where one content ends may hold it up to its end and the other after (the
// write arrived, its cut did not). Its size is one that the file had on the
// way. A file that holds anything else was written after the save, by
// another program or through another name, and is never taken back.
Content Judge(std::string_view current, const Journal& journal) {
    const std::string_view old = journal.oldContent;
    const std::string_view fresh = journal.newContent;
    if (current == fresh) return Content::kNew;
    if (current == old) return Content::kOld;
    if (current.size() < std::min(old.size(), fresh.size()) ||
        current.size() > std::max(old.size(), fresh.size()))
        return Content::kLaterWrite;
    for (std::size_t at = 0; at < current.size(); at += kTearUnit) {
        const std::string_view block = current.substr(at, kTearUnit);
        if (!HoldsAt(block, at, old) && !HoldsAt(block, at, fresh) &&
            !EndsInside(block, at, fresh, old) && !EndsInside(block, at, old, fresh))
            return Content::kLaterWrite;
    }
    return Content::kTorn;
}

}  // namespace platform::journal
