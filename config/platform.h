// The few operating-system services that the reader and the writer need.
// One implementation per OS (platform_posix.cpp, ...), chosen by the build.
// Functions that touch files throw FileError with the whole user-facing text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The path up to and including its last separator ('/' on POSIX; backslash
// or colon on Windows); empty when it has none.
std::u16string FolderPart(std::u16string_view path);

// `path` with the separator at its end; an empty path stays empty.
std::u16string AddTrailingSeparator(std::u16string_view path);

// Passes for an existing folder, and for a name that cannot be looked up for
// any reason other than its absence. An empty name fails.
bool FolderExists(std::u16string_view folder);

// Passes for an existing entry that is not a folder.
bool FileExists(std::u16string_view path);

// Opens the existing file without sharing and reads it whole. Throws the
// file-open error, or a read error when it fails, comes up short or the file
// is larger than `limit`.
std::string ReadWholeFile(std::u16string_view path, std::size_t limit);

// Replaces the content of the existing file at `path` with `bytes`. The open
// for writing decides, as a direct write would: a read-only file or one that
// another program holds gives the file-open error. The replacement itself is
// atomic: the old content stays whole when anything fails.
void ReplaceFileContent(std::u16string_view path, std::string_view bytes);

// Creates or empties the file at `path` without sharing, writes `bytes` and
// flushes it. Throws the file-create error, or a write error.
void CreateFileWithContent(std::u16string_view path, std::string_view bytes);

// Removes a file; a failure is ignored.
void RemoveFile(std::u16string_view path) noexcept;

// The user's own temporary folder. Throws FileError when none can be had
// safely.
std::u16string GetTempFolder();

// Moves `source` over `destination`, asking for administrator rights where
// the destination's folder needs them. True when the source is gone.
bool MoveFileOver(std::u16string_view source, std::u16string_view destination);

// The ANSI code page that stands for this system's.
unsigned SystemAnsiCodePage();

// Code page conversions; see ToAnsiText and FromAnsiText.
std::string WideToAnsi(std::u16string_view text, unsigned codePage);
std::u16string AnsiToWide(std::string_view bytes, unsigned codePage);

}  // namespace platform
