// The journal of a save in place: the file's old and new content, kept and
// flushed in the saving user's own private folder before the file is
// rewritten where it is, so that a save that dies half way is undone by the
// next load or save of that user's.
//
//   journal::Write(identity, journal)   before the first byte of the file changes
//   ... the file rewritten and flushed ...
//   journal::Remove(identity)           once the file is whole
//
// and at the next load or save of the file, through any of its names:
//
//   journal::Find(identity)             the journal a save of this file left
//   journal::Judge(content, journal)    what the file's content says of that save
//
// A journal is named after the file's identity, not its path, and lives
// nowhere but in the folder of the user who saved: nobody else can put one
// there, or keep one from being written. Another user's load of the same
// file finds none and leaves the file as it is.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform::journal {

// What stays the same under every name of a file, and tells it from a later
// file that is given the same inode number.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string born;  // the time it was made, where the file system says; else "-"
};

FileIdentity IdentityOf(int fd, const struct stat& st);

struct Journal {
    // The file's path as the save named it: a journal whose file is no
    // longer there is removed.
    std::string path;
    std::string oldContent;
    std::string newContent;
    // The write permission that the save added to a file its user had marked
    // read-only, so as to write it: whoever finds the journal takes exactly
    // these bits off again, and no other.
    mode_t liftedBits = 0;
};

// Keeps `journal` for the file with `identity`, flushed, in this user's
// folder. Throws the write error of `shownPath`.
void Write(const FileIdentity& identity, const Journal& journal, const std::string& shownPath);

// Removes the journal once the file is whole. Throws when the removal may
// not last; the file is whole by then either way.
void Remove(const FileIdentity& identity, const std::string& shownPath);
// Where the file is whole already: a journal that stays only costs the next
// load a look.
void RemoveQuietly(const FileIdentity& identity) noexcept;

// Whether a journal may stand for the file with `device` and `inode`: a
// quick look, without the lock that Find needs.
bool MayExist(dev_t device, ino_t inode);

// The journal that a save of this user's left for the file with `identity`,
// if any. Journals of files that are gone, or whose path now names another
// file, are removed on the way. One that is unreadable or damaged is an
// error: taking it for no journal would load a torn file as if it were
// whole.
std::optional<Journal> Find(const FileIdentity& identity, const std::string& shownPath);

// Removes the journals of files that are gone, or whose path now names
// another file: no load would ever settle them.
void RemoveOrphans() noexcept;

// What the file's content says of the save that the journal was kept for.
enum class Content {
    kOld,         // the save had not begun, or was undone
    kNew,         // the save ended
    kTorn,        // the save stopped part way
    kLaterWrite,  // another program wrote the file after the save
};

Content Judge(std::string_view current, const Journal& journal);

// The smallest piece that a power cut can leave of one write: a disk writes
// a sector whole or not at all, and a page of the file is several sectors.
inline constexpr std::size_t kTearUnit = 512;

}  // namespace platform::journal
