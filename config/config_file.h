// The configuration file system.cfg: its encoding, reading and writing.
//
// The file keeps its first three lines as plain text; every byte after the
// third CR that is neither CR nor LF is stored complemented. The text itself
// is in the system's ANSI code page.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// One UTF-16 string per line, without line-break characters.
using ConfigLines = std::vector<std::u16string>;

// --- Encoding (pure; never fails) -------------------------------------------

// Complements every byte after the third CR that is neither CR nor LF. The
// same rule encodes and decodes.
std::string FlipConfigBytes(std::string_view bytes);
// The same rule on `bytes` where they are, for a caller that keeps no copy.
void FlipConfigBytesInPlace(std::string& bytes);

// Every line followed by CR LF, the last one too.
std::u16string JoinConfigLines(const ConfigLines& lines);

// Conversions with the ANSI code page chosen for this run. Both take explicit
// lengths (NUL passes through), reject nothing and substitute silently. They
// throw CodePageError only where the system cannot convert that code page at
// all.
std::string ToAnsiText(std::u16string_view text);
std::u16string FromAnsiText(std::string_view ansi);

// Splits at CR LF, lone CR or lone LF; a break at the very end starts no
// further line. Empties `lines` first.
void SplitConfigText(std::u16string_view text, ConfigLines& lines);

// JoinConfigLines, ToAnsiText, FlipConfigBytes.
std::string EncodeConfigLines(const ConfigLines& lines);
// FlipConfigBytes, FromAnsiText, SplitConfigText.
void DecodeConfigBytes(std::string_view bytes, ConfigLines& lines);

// The ANSI code page of this run (e.g. 1252), decided once at first use.
unsigned AnsiCodePage();

// UTF-8 <-> UTF-16 for paths and messages. Malformed input becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

// --- Reading and writing -----------------------------------------------------

// The file that Load reads and Save writes, as a full path: while a Load
// runs, the file it reads; otherwise the file whose text the editor holds (a
// Load that fails leaves it there). Empty before the first Load.
extern std::u16string ConfigPath;

// Files larger than this are refused: a real system.cfg is a few KiB.
inline constexpr std::size_t kMaxConfigFileSize = 16 * 1024 * 1024;

// Raised when a file cannot be opened, created, read or written. what() is the
// whole user-facing text in UTF-8, e.g. `Cannot open file "/x/system.cfg".
// Permission denied`.
class FileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Raised when this system has no converter for the ANSI code page, so that no
// text of it can be read or written faithfully. what() names the code page and
// what to install.
class CodePageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// True when the folder part of `path` is an existing folder and `path` an
// existing entry that is not a folder. Links count as their targets.
bool ConfigFileExists(std::u16string_view path);

// Reads and decodes the file at ConfigPath into `lines`. False, after a
// notice, when the file or its folder is missing; throws FileError when the
// file exists but cannot be opened or read whole.
bool ReadConfigFile(ConfigLines& lines);
// The same, handing over the file's bytes as they were read as well, so that
// a caller can later tell whether another program has changed the file.
bool ReadConfigFile(ConfigLines& lines, std::string* storedBytes);

// Reads the file at ConfigPath as ReadConfigFile does, with the same notices
// and errors, and hands over its bytes as they are stored, without decoding
// them: for a caller that writes them out as text itself.
bool ReadStoredConfigFile(std::string& storedBytes);

// Encodes `lines` into the file at ConfigPath, in place when its folder is
// writable and otherwise through the temporary folder and an elevated move.
// False after its own notices.
bool WriteConfigFile(const ConfigLines& lines);
// What a save does with a file that its user has marked read-only (see
// IsMarkedReadOnly).
enum class MarkedReadOnly {
    kRefuse,            // the save fails, as for any file it may not write
    kSaveAndMarkAgain,  // the mark comes off for the save and goes back after
};
// The same, handing over the bytes that the file now holds after a save that
// succeeded.
bool WriteConfigFile(const ConfigLines& lines, std::string* writtenBytes,
                     MarkedReadOnly markedReadOnly = MarkedReadOnly::kRefuse);

// Whether the user has marked the file read-only on purpose, as players do so
// that the game keeps their settings when it exits: the read-only attribute on
// Windows; elsewhere a file of the user's own without write permission, in a
// folder the user may write.
bool IsMarkedReadOnly(std::u16string_view path);

// --- Checks before a save --------------------------------------------------

// A character of the configuration lines that a save followed by a load would
// not give back as itself.
struct UnstorableCharacter {
    std::size_t line = 0;    // counted from 0
    std::size_t column = 0;  // counted from 0, a surrogate pair as one character
    std::u16string character;
    // A load reads a line break in its place (with what its other bytes give).
    bool breaksLine = false;
    // Otherwise what a load reads in its place: "?" or a look-alike.
    std::u16string readBack;
};

// Every such character of `lines` as they would be saved, in order: those the
// ANSI code page lacks, and those stored with a CR or LF byte, which is every
// character with a byte 0xF2 or 0xF5 after the third line, where the stored
// bytes are complemented.
std::vector<UnstorableCharacter> FindUnstorableCharacters(const ConfigLines& lines);

// The bytes of the file at `path` as they are now, read as the reader reads
// them; nothing when it is missing or cannot be read.
std::optional<std::string> ReadConfigFileBytes(std::u16string_view path);

// --- Notices -----------------------------------------------------------------

// Every message of the program goes through here. A CR LF in `text` is a line
// break. Returns once the presenter returns (the window's modal box).
void ShowNotice(std::u16string_view text);

// The window installs its message box; tests install a recorder. Without a
// presenter, notices go to the standard error stream.
void SetNoticePresenter(std::function<void(std::u16string_view)> presenter);
