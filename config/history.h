// The earlier versions of a configuration file: every save keeps the file as
// it was just before it, so that a player can always go one step back (and
// further). The versions live in the saving user's private state folder
// (the records' folder of the save on POSIX, %LOCALAPPDATA%\syscfg-editor on
// Windows), every folder on the way private; nothing is written beside the
// game's file. A version holds the file's bytes as they were stored, the
// time it was kept, the file's full path and the identity of the file's
// folder (device and inode; the volume and file index on Windows), so that
// another file of the same name is never taken for it. The folder's, since
// the file's own changes with every save that renames a new file over it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"

namespace history {

// How many versions of one file stay: at most kMaxVersions; those older than
// kMaxAgeSeconds go, but the newest kAlwaysKept stay whatever their age.
inline constexpr std::size_t kMaxVersions = 20;
inline constexpr std::int64_t kMaxAgeSeconds = 90LL * 24 * 60 * 60;
inline constexpr std::size_t kAlwaysKept = 3;

// The clock is handed in, so that pruning by age can be shown without waiting:
// seconds since 1970-01-01 UTC.
std::int64_t Now();

struct Version {
    int number = 0;             // 1 is the newest
    std::int64_t keptAt = 0;    // seconds since 1970-01-01 UTC
    std::u16string keptAtText;  // local time, "2026-12-14 19:30:05"
    std::uint64_t size = 0;     // bytes of the file as stored
    std::string record;         // where the record lies (UTF-8), for ReadVersion
};

struct Listing {
    std::vector<Version> versions;  // newest first
    // Each record of this file's that could not be read as a version
    // (damaged, of another format, not the user's own): named once, never
    // listed as a version. Whole user-facing sentences.
    std::vector<std::u16string> skipped;
};

// The kept versions of the file at `path` (a full path). Empty where none
// was ever kept. Throws FileError only where the state folder exists and
// cannot be read.
Listing ListVersions(std::u16string_view path);

// The stored bytes of `version`, checked against what the record says of
// itself. Throws FileError with the reason when the record is gone or
// damaged.
std::string ReadVersion(std::u16string_view path, const Version& version);

// Keeps `storedBytes` (the file's bytes just before a save) as the newest
// version of the file at `path`, unless they equal the newest kept version,
// then prunes. The record is whole or absent: it is written under a
// temporary name, flushed and renamed. Throws FileError with the reason (a
// full disk, a state folder that cannot be made) before the save touches the
// file; a version larger than kMaxConfigFileSize is not kept, and the result
// says so.
enum class Kept { kKept, kSameAsNewest, kTooLarge };
Kept KeepVersion(std::u16string_view path, std::string_view storedBytes, std::int64_t now);

}  // namespace history
