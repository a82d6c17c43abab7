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

// UTF-8 <-> UTF-16 for paths and messages. A byte that is not part of UTF-8
// (a Linux file name may hold any) becomes the lone surrogate U+DC00 + byte
// and goes back to that byte, so that a path comes back unchanged; other lone
// surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);
// `text` for a message: each such byte written as \xFF.
std::u16string ReadableText(std::u16string_view text);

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

// Raised by a save that found, under its lock, that the file no longer holds
// what the save was checked against: another program wrote it meanwhile.
class FileChangedError : public FileError {
  public:
    using FileError::FileError;
};

// Raised when this system has no converter for the ANSI code page, so that no
// text of it can be read or written faithfully. what() names the code page and
// what to install.
class CodePageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// `path` made absolute against the current folder, as the user would name
// it: "." and ".." resolved by their text, links left as they are.
std::u16string FullPathOf(std::u16string_view path);

// A file dialog that shows the names of a folder as text shows a name with
// bytes that are not UTF-8 with U+FFFD in their place, and hands that back.
// The path on disk whose names read as `shown`: `shown` itself where no name
// needed it or none matches; nothing where two names read alike and the
// choice cannot be told.
std::optional<std::u16string> FindNameOnDisk(std::u16string_view shown);

// True when the folder part of `path` is an existing folder and `path` an
// existing entry that is not a folder. Links count as their targets.
bool ConfigFileExists(std::u16string_view path);

// The copy of the file at `path` that Windows keeps for programs without
// administrator rights that wrote into its protected folder (file
// virtualisation, under %LOCALAPPDATA%\VirtualStore): such programs read the
// copy, not the file. Its path, when one exists; never on other systems.
std::optional<std::u16string> FindVirtualStoreCopy(std::u16string_view path);

// Reads and decodes the file at `path` into `lines`, handing over the file's
// bytes as they were read as well where asked, so that a caller can later
// tell whether another program has changed the file. False, after a notice,
// when the file or its folder is missing; throws FileError when the file
// exists but cannot be opened or read whole.
bool ReadConfigFile(std::u16string_view path, ConfigLines& lines, std::string* storedBytes);
// The same on the file at ConfigPath.
bool ReadConfigFile(ConfigLines& lines);
bool ReadConfigFile(ConfigLines& lines, std::string* storedBytes);

// Reads the file at `path` as ReadConfigFile does, with the same notices
// and errors, and hands over its bytes as they are stored, without decoding
// them: for a caller that writes them out as text itself.
bool ReadStoredConfigFile(std::u16string_view path, std::string& storedBytes);
bool ReadStoredConfigFile(std::string& storedBytes);

// The whole content that an interrupted save left beside the file, which is
// now missing, where nothing shows that the save itself took the file away:
// the user may have removed the file since (on Windows, a save cut off before
// its last step leaves such a file).
struct UnclaimedSave {
    std::u16string path;       // the file that holds the content
    std::u16string writtenAt;  // when, in local time: "2026-12-02 14:31"
};
// The newest such content beside the file at `path`; nothing when the file
// is there or no save left any.
std::optional<UnclaimedSave> FindUnclaimedSave(std::u16string_view path);
// The user's answer to whether it takes the missing file's place: Yes puts
// it there (a file that has come meanwhile stands; throws FileError when the
// move fails); No removes every such content of earlier saves.
enum class UnclaimedSaveChoice { kPutBack, kDiscard };
void SettleUnclaimedSave(std::u16string_view path, const UnclaimedSave& save,
                         UnclaimedSaveChoice choice);

// What a save does with a file that its user has marked read-only (see
// IsMarkedReadOnly).
enum class MarkedReadOnly {
    kRefuse,            // the save fails, as for any file it may not write
    kSaveAndMarkAgain,  // the mark comes off for the save and goes back after
};

// What the checks before a save found, handed to the writer so that it does
// not look again.
struct SaveRequest {
    MarkedReadOnly markedReadOnly = MarkedReadOnly::kRefuse;
    // The file's bytes as the checks last saw them: the file is replaced only
    // while it holds exactly these, looked at under the save's lock. Nothing:
    // whatever it holds.
    std::optional<std::string> expectedBytes;
};

struct SaveOutcome {
    bool saved = false;
    // The file no longer held SaveRequest::expectedBytes: nothing was
    // written, and no notice was shown.
    bool changedMeanwhile = false;
    std::string writtenBytes;  // what the file holds after a save
};

// Encodes `lines` into the file at `path`, in place when its folder is
// writable and otherwise through the temporary folder and an elevated move.
// Not saved after its own notices, or changed meanwhile without one.
SaveOutcome WriteConfigFile(std::u16string_view path, const ConfigLines& lines,
                            const SaveRequest& request);
// The same into the file at ConfigPath: false after its own notices, or
// where the file changed meanwhile; `writtenBytes` is what a save wrote.
bool WriteConfigFile(const ConfigLines& lines);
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

// --- Waiting on the system ---------------------------------------------------

// A save through the elevated move waits until the user has answered the
// system's request for administrator rights. The window installs how such a
// step runs: off its own thread, while the window keeps drawing and takes no
// input, so that no second command starts meanwhile. The runner returns once
// the step has ended. Without a runner the step runs on the calling thread.
using BlockingStepRunner = std::function<void(const std::function<void()>& step)>;
void SetBlockingStepRunner(BlockingStepRunner runner);
