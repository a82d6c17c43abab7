// The journal of a save in place: the file's old and new content, kept and
// flushed beside the file before it is rewritten where it is, so that a save
// that dies half way is undone by the next load or save.
//
//   journal::Write(...)           before the first byte of the file changes
//   ... the file rewritten and flushed ...
//   journal::Remove(...)          once the file is whole
//
// and at the next load or save of the file:
//
//   journal::Read(...)            what stands under the journal's name
//   journal::Judge(content, ...)  what the file's content says of that save
//
// The journal is named after the file's inode, so that a load through any of
// the file's names in that folder finds it; names of the file in other
// folders cannot. Anybody who may add files to the folder can put a file
// under that name: only a journal that whoever made it could have written
// into the file itself speaks for a save of it (see Read).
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
    ino_t inode = 0;
    std::string born;  // the time it was made, where the file system says; else "-"
};

FileIdentity IdentityOf(int fd, const struct stat& st);

struct Journal {
    std::string oldContent;
    std::string newContent;
    // The file's mode where the save took the user's read-only mark off to
    // write it: whoever finds the journal puts that mode back.
    std::optional<mode_t> markedMode;
};

// The journal's path beside the file with `inode` in `folder`.
std::string PathOf(const std::string& folder, ino_t inode);

// Keeps `journal` for the file, flushed, under the journal's name, with the
// file's group and mode so that whoever may load the file may read it.
// Throws the write error of `shownPath`.
void Write(const std::string& folder, const std::string& fileName, const FileIdentity& identity,
           const struct stat& file, const Journal& journal, const std::string& shownPath);

// Removes the journal once the file is whole. Throws when the removal may
// not last; the file is whole by then either way.
void Remove(const std::string& folder, ino_t inode, const std::string& shownPath);
// Where the file is whole already: a journal that stays only costs the next
// load a look.
void RemoveQuietly(const std::string& folder, ino_t inode) noexcept;

// What stands under the journal's name beside a file.
enum class Found {
    kNone,     // nothing
    kOurs,     // a save's journal, for this very file
    kNotOurs,  // something else: never applied, never in the way
};

struct Reading {
    Found found = Found::kNone;
    Journal journal;   // with kOurs
    std::string path;  // with kOurs and kNotOurs
};

// What stands under the journal's name beside the file `file` (open as
// `fileFd`, with `identity`) in `folder`. It is ours only when it is a plain
// file with one name that whoever made it could have written into the file
// itself: the file's owner, root, or a user whom the file's permissions let
// write it. Anything else (another user's file, a link, a pipe, a folder) is
// not looked into and never stops the file from loading. A journal that an
// earlier file with the same inode number left is removed. Ours but
// unreadable or damaged is an error: taking it for no journal would load a
// torn file as if it were whole.
Reading Read(const std::string& folder, int fileFd, const struct stat& file,
             const FileIdentity& identity, const std::string& shownPath);

// What the file's content says of the save that the journal was kept for.
enum class Content {
    kOld,         // the save had not begun, or was undone
    kNew,         // the save ended
    kTorn,        // the save stopped part way
    kLaterWrite,  // another program wrote the file after the save
};

Content Judge(std::string_view current, const Journal& journal);

}  // namespace platform::journal
