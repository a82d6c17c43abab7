// Small pieces of Windows file handling that the platform files share: an
// owned handle, errors in the program's words, whole reads and writes.
// Paths here are native (UTF-16) strings.
#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::win {

// wchar_t is 16 bits wide here: the two kinds of string hold the same units.
inline std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

inline std::u16string Utf16(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}

// The longest path, terminating NUL included, that the calls here take
// without the "\\?\" form. The open dialog, the shell and most programs stop
// there too.
constexpr std::size_t kMaxPathUnits = MAX_PATH;

class UniqueHandle {
  public:
    explicit UniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~UniqueHandle() { Close(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept;
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE get() const { return handle_; }
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    void Close();
    HANDLE Release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }

  private:
    HANDLE handle_;
};

// The path as GetFullPathNameW expands it; the path as given when it cannot.
std::wstring FullPath(const std::wstring& path);

// The "\\?\" form of a full path, which no length limit applies to. Only for
// the names that this program makes itself.
std::wstring ExtendedPath(const std::wstring& full);

bool IsTooLong(const std::wstring& full);

// GetFullPathNameW turns a device name, in any folder, into "\\.\NAME"; pipes
// and other devices are named that way too.
bool IsDeviceName(const std::wstring& full);

// The name to look a path up by: as given, or in the "\\?\" form when it is
// too long to be looked up as given, so that the answer is about the path
// itself and not its length.
std::wstring LookupName(const std::wstring& path);
// The same, for a path whose full form the caller has already.
std::wstring LookupName(const std::wstring& path, const std::wstring& full);

// The folder of `path`: what comes before its last separator (a backslash, a
// slash, or the colon of a drive), which stays only where the folder is a
// root (`C:\`, `\\?\C:\`, `\`) or a drive (`C:`); "." for a bare name. The
// same meaning as posix::FolderOf.
std::wstring FolderOf(const std::wstring& path);
// What follows the last separator.
std::wstring NameOf(const std::wstring& path);
// `name` in `folder`, with one separator between them.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);

// The system's sentence for an error, in the system's language, less its
// trailing white space, line break and full stop.
std::string Sentence(DWORD error);

[[noreturn]] void ThrowFileError(const char* verb, const std::wstring& path,
                                 const std::string& reason);
[[noreturn]] void ThrowError(const char* verb, const std::wstring& path, DWORD error);

// Opens `path` with share mode 0, refusing a device or a path beyond the
// limit before the open and anything but a file on a disk after it. Throws
// the file error for `verb`.
UniqueHandle OpenUnshared(const std::wstring& path, DWORD access, DWORD disposition,
                          const char* verb);
// The same, for a path whose full form the caller has already.
UniqueHandle OpenUnshared(const std::wstring& path, const std::wstring& full, DWORD access,
                          DWORD disposition, const char* verb);

// The size. A handle just opened reads from the start, where this leaves it.
std::size_t SizeOf(const UniqueHandle& file, const std::wstring& path);

// Reads from the handle's current place to its end, expecting `size` bytes;
// a file that ends sooner or goes on (it grew while it was read) is an error.
std::string ReadExactly(const UniqueHandle& file, std::size_t size, const std::wstring& path);
void WriteAll(const UniqueHandle& file, std::string_view bytes, const std::wstring& path);
void Flush(const UniqueHandle& file, const std::wstring& path);

// Letters and digits for a name of ours, different each time.
std::wstring RandomSuffix();

// Errors that say the name is not there, as opposed to not to be looked at.
bool MeansAbsent(DWORD error);

// The attributes of `name`, links followed; nothing, with `error` set, when
// they cannot be had.
std::optional<DWORD> AttributesOf(const std::wstring& name, DWORD& error);

// Whether anything at all has the name, a link whose target is gone included.
bool Exists(const std::wstring& path);

// --- The shell's move with administrator rights -----------------------------

// What the system shows a user when a program asks for administrator rights:
// a member of the administrators answers Yes or No (consent), any other user
// types an administrator's password (credentials); a program that has the
// rights already is asked nothing.
enum class ElevationPrompt { kConsent, kCredentials, kNone };
ElevationPrompt ElevationPromptOfThisUser();

// Why the shell's move did not take the saved text over the file, in the
// user's terms: from what SHFileOperationW returned, whether it says the
// operation was stopped, and the prompt the user was shown.
std::string ShellMoveFailure(int result, bool aborted, ElevationPrompt prompt);

// The call that does the shell's move: SHFileOperationW, or what a test puts
// in its place to stand for the shell and the user at its prompt (null puts
// the shell's own back).
using ShellFileOperation = int(WINAPI*)(SHFILEOPSTRUCTW*);
void SetShellFileOperation(ShellFileOperation operation);

}  // namespace platform::win
