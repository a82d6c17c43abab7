// The records of the kept versions on disk, one implementation per system
// (history_posix.cpp, history_win.cpp): where they live, and how one is read
// and written so that nobody else's file is ever taken for one and no kill
// leaves one torn under its name. What a record holds, and which of them
// stay, is decided once for both in history.cpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace history::store {

// The folder of the records, every folder on the way made private where
// missing. Throws FileError when none can be had that is this user's alone.
std::u16string MakeFolder();
// The folders where records may be, that are there and private.
std::vector<std::u16string> ExistingFolders();

// The names in `folder` that start with `prefix`.
std::vector<std::u16string> NamesIn(std::u16string_view folder, std::u16string_view prefix);

// A record read whole, or why it is not one of this user's: a link, not a
// plain file, another user's, larger than `limit`, or unreadable.
struct ReadRecord {
    std::optional<std::string> bytes;
    std::string refusal;  // a sentence without its full stop, where no bytes
};
ReadRecord Read(std::u16string_view path, std::size_t limit);

// Writes `bytes` under `temporaryName` in `folder`, flushes it, renames it
// to `name` where no record has that name yet, and flushes the folder:
// false where `name` was taken meanwhile. Throws FileError with the reason
// (a full disk), removing what it wrote.
bool WriteNew(std::u16string_view folder, std::u16string_view temporaryName,
              std::u16string_view name, std::string_view bytes);

void Remove(std::u16string_view path) noexcept;

// What tells the folder of the file at `path` (links resolved) from
// another folder that later takes its path: a word without blanks, "-"
// where it cannot be found out. The file's own identity changes with every
// save that renames a new file over it; its folder's stays.
std::string FolderIdentity(std::u16string_view path);

}  // namespace history::store
