// The few operating-system services that the reader and the writer need.
// One implementation per OS, chosen by the build, in files of the same shape:
//
//   POSIX, Linux           Windows
//   platform_posix.cpp     platform_win.cpp   paths, error texts, the move
//                                             that asks for administrator rights
//   replace_linux.cpp      replace_win.cpp    the replace, its temporary files
//                                             and their cleanup, the recovery
//                                             of an interrupted save
//   posix_files.{h,cpp}    win_files.{h,cpp}  file helpers for the two above
//   linux_files.{h,cpp}                       Linux's own: files unnamed
//                                             until whole, extended
//                                             attributes
//   journal_linux.{h,cpp}                     the journal of a save in place,
//                                             in the user's own folder
//   codepage_posix.{h,cpp} codepage_win.cpp   SystemAnsiCodePage
//   history_posix.cpp      history_win.cpp    the records of the kept
//                                             versions (history_store.h)
//
// own_files.{h,cpp} names the files that a save makes, for both.
// Functions that touch files throw FileError with the whole user-facing text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"

namespace platform {

// The folder of `path`: what comes before its last separator ('/' on POSIX;
// a backslash, a slash or a drive's colon on Windows), which stays only where
// the folder is a root or a drive; "." for a bare name. The one meaning on
// both systems, with one join.
std::u16string FolderOf(std::u16string_view path);
// What follows the last separator.
std::u16string NameOf(std::u16string_view path);
// Whether `path` has a separator at all.
bool HasFolder(std::u16string_view path);
// `name` in `folder`, with one separator between them.
std::u16string JoinPath(std::u16string_view folder, std::u16string_view name);

// `path` made absolute against the current folder, "." and ".." resolved by
// their text.
std::u16string FullPath(std::u16string_view path);

// The names in `folder` as they are on disk (see FromUtf8); empty when it
// cannot be listed.
std::vector<std::u16string> NamesIn(std::u16string_view folder);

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
// another program holds gives the file-open error; with kSaveAndMarkAgain, a
// file that its user marked read-only (FindReadOnlyMark) is replaced all the
// same and keeps the mark, which no kill or power cut takes off it for good.
// The replacement itself is atomic: the old content stays whole when
// anything fails. With `expectedContent`, the file is replaced only while it
// holds exactly that, looked at under the save's lock; else FileChangedError.
void ReplaceFileContent(std::u16string_view path, std::string_view bytes,
                        MarkedReadOnly markedReadOnly = MarkedReadOnly::kRefuse,
                        std::optional<std::string_view> expectedContent = std::nullopt);

// Whether a file is made read-only.
enum class ReadOnly { kNo, kYes };

// Creates or empties the file at `path` without sharing, writes `bytes` and
// flushes it, read-only at the end where asked. Throws the file-create
// error, or a write error.
void CreateFileWithContent(std::u16string_view path, std::string_view bytes,
                           ReadOnly readOnly = ReadOnly::kNo);

// The file that `path` leads to, links resolved; `path` itself where that
// cannot be found out (the file is missing, say).
std::u16string TargetPath(std::u16string_view path);

// Whether a new file can be created in `folder`, found by making one and
// removing it again. It never empties or removes a file that it did not make,
// and leaves nothing behind, even when the process dies on the way.
bool CanCreateFileIn(std::u16string_view folder) noexcept;

// Whether the folder is on a file system mounted read-only (a read-only
// volume on Windows), where no save can change a file, not even one with
// administrator rights. False where that cannot be found out.
bool IsOnReadOnlyFileSystem(std::u16string_view folder) noexcept;

// What putting right an interrupted save did to the file.
enum class Recovery {
    kNothing,         // the file was whole: at most our leftovers were removed
    kOldContentBack,  // a save in place was cut off: the old content is back
    kSavedFileBack,   // the file was missing: the whole new file of a save
                      // that was cut off before its last step now stands there
};

struct RecoveryReport {
    Recovery recovery = Recovery::kNothing;
};

// Puts right what a save of the file at `path` left behind when the process
// or the machine died during it: the old content back where the file was
// being rewritten in place and the save tore it, the new file put in place
// where the file itself is missing, and this program's own temporary files
// beside the file removed (only those that no running save still holds, and
// never the only copy of the content). Throws FileError when that is needed
// but fails.
RecoveryReport RecoverInterruptedSave(std::u16string_view path);

// The newest whole file that an interrupted save left beside the file at
// `path`, which is missing, where nothing shows that the save itself took the
// file away: the user may have removed the file since, and the content may be
// older than what the game wrote there after the save. Nothing on systems
// whose saves leave no such file.
std::optional<UnclaimedSave> FindUnclaimedSave(std::u16string_view path);
// Puts it in the place of the missing file; a file that has come there
// meanwhile stands. Throws FileError.
void PutUnclaimedSaveBack(std::u16string_view path, const UnclaimedSave& save);
// Removes the whole files that saves of the missing file left beside it.
void DiscardUnclaimedSaves(std::u16string_view path) noexcept;

// The user's own mark that a file is read-only, which players set so that
// the game keeps their settings: the read-only attribute on Windows; on
// POSIX, the owner's write permission taken from a file of the user's own in
// a folder the user may write. `was` keeps the attributes or mode it had.
struct ReadOnlyMark {
    std::uint32_t was = 0;
};

// The mark on the file at `path`; nothing when it has none (it may still be
// a file that this user may not write, for other reasons).
std::optional<ReadOnlyMark> FindReadOnlyMark(std::u16string_view path);

// Removes a file; a failure is ignored.
void RemoveFile(std::u16string_view path) noexcept;

// A new folder of this user's alone, for the copy of one save that goes
// through the elevated move, inside the folder where the program keeps such
// copies: the user's temporary folder on Windows; on Linux
// $XDG_STATE_HOME/syscfg-editor (~/.local/state/syscfg-editor), which
// outlives a logout, as a copy that a message names must. Its name carries
// `tag`, which names the file the copy is for. Throws FileError when none
// can be had safely.
std::u16string CreateSaveFolder(std::u16string_view tag);
// The folders that saves with `tag` made there and left.
std::vector<std::u16string> SaveFolders(std::u16string_view tag);
// Removes a save's folder with the files in it.
void RemoveSaveFolder(std::u16string_view folder) noexcept;

struct MoveOutcome {
    bool moved = false;  // the source is gone
    // Why not, in the words of whatever did the move, where it said; empty
    // where the system showed its own windows instead.
    std::string reason;
};

// Moves `source` over `destination`, asking for administrator rights where
// the destination's folder needs them.
MoveOutcome MoveFileOver(std::u16string_view source, std::u16string_view destination);

// Runs `step`, which waits on the system or the user, through the window's
// runner (SetBlockingStepRunner); what it throws is thrown here.
void RunBlockingStep(const std::function<void()>& step);

// The ANSI code page that stands for this system's.
unsigned SystemAnsiCodePage();

// The writer names the steps of a save as it reaches them. Tests hook in
// there to change the world under it, or to end the process at that point;
// the program sets no hook. The names are the same on both systems, and a
// test program may be told one from outside, so they stay plain strings; a
// step that one system does not have is never reached there.
namespace step {
// The test for a writable folder is done.
inline constexpr const char* kProbed = "probed";
// The file as it was is kept as an earlier version, whole; the file is not
// touched yet.
inline constexpr const char* kKept = "kept";
// The file is open, nothing written yet.
inline constexpr const char* kOpened = "opened";
// The new content is in its file, flushed and closed (Windows).
inline constexpr const char* kWritten = "written";
// The new content is whole and flushed beside the file (Windows, and Linux's
// rename), or the journal is (Linux's save in place).
inline constexpr const char* kStaged = "staged";
// The file marked read-only is moved aside, its place empty (Windows).
inline constexpr const char* kRemoved = "removed";
// The file holds the new content.
inline constexpr const char* kReplaced = "replaced";
// A missing file is about to get back the whole content that a cut-off save
// left (Windows).
inline constexpr const char* kRestoring = "restoring";
}  // namespace step

using StepHook = void (*)(const char* step);
void SetStepHook(StepHook hook);
void ReachStep(const char* step);

// The copy of the file at `path` that Windows' file virtualisation keeps in
// the user's VirtualStore folder for programs without administrator rights
// that wrote into a protected folder (and that then read the copy instead):
// its path, when such a copy exists. Never on POSIX, which keeps none.
std::optional<std::u16string> FindVirtualStoreCopy(std::u16string_view path);

}  // namespace platform
