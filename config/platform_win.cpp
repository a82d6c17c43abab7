// File services on Windows. Paths stay UTF-16 from end to end, as the system
// takes them.
//
// Every open passes share mode 0: while another program holds the file, the
// open fails with the system's sharing violation, and nobody else can open
// it while this program holds it.
//
// Replacing a file's content writes a new file beside it, flushed, which then
// takes the file's place in one step, so that the file afterwards holds
// either its old bytes or the new ones. Every file a save makes beside the
// file is named as this program's, so that a later load or save removes its
// own leftovers and only those.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "config/config_file.h"
#include "config/platform.h"

namespace platform {

namespace {

constexpr wchar_t kSeparator = L'\\';
constexpr std::wstring_view kTempMark = L".syscfg-tmp-";
constexpr std::wstring_view kProbeName = L".syscfg-probe-";
constexpr std::size_t kRandomLength = 6;
// The longest path, terminating NUL included, that the calls below take
// without the "\\?\" form. The open dialog, the shell and most programs stop
// there too.
constexpr std::size_t kMaxPathUnits = MAX_PATH;

std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

std::u16string Utf16(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

class UniqueHandle {
  public:
    explicit UniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~UniqueHandle() { Close(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.Release();
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE get() const { return handle_; }
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    void Close() {
        if (ok()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    HANDLE Release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }

  private:
    HANDLE handle_;
};

// The path as GetFullPathNameW expands it; the path as given when it cannot.
std::wstring FullPathOf(const std::wstring& path) {
    if (path.empty()) return path;
    std::wstring full(kMaxPathUnits, L'\0');
    for (;;) {
        const DWORD n =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return path;
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n);
    }
}

// The "\\?\" form of a full path, which no length limit applies to. Only for
// the names that this program makes itself.
std::wstring ExtendedPath(const std::wstring& full) {
    if (StartsWith(full, L"\\\\?\\")) return full;
    if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool IsTooLong(const std::wstring& full) {
    return full.size() >= kMaxPathUnits;
}

// GetFullPathNameW turns a device name, in any folder, into "\\.\NAME"; pipes
// and other devices are named that way too.
bool IsDeviceName(const std::wstring& full) {
    return StartsWith(full, L"\\\\.\\");
}

// The system's sentence for an error, in the system's language, less its
// trailing white space, line break and full stop.
std::string Sentence(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer != nullptr ? buffer : L"", n);
    LocalFree(buffer);
    while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
    if (text.empty()) return "System error " + std::to_string(error);
    return ToUtf8(Utf16(text));
}

[[noreturn]] void ThrowFileError(const char* verb, const std::wstring& path,
                                 const std::string& reason) {
    throw FileError("Cannot " + std::string(verb) + " file \"" + ToUtf8(Utf16(FullPathOf(path))) +
                    "\". " + reason);
}

[[noreturn]] void ThrowError(const char* verb, const std::wstring& path, DWORD error) {
    ThrowFileError(verb, path, Sentence(error));
}

// A name that no open may be tried on: a device would not behave as a file
// (a console or a serial port waits for input), and a path beyond the limit
// would reach the file system cut or not at all.
void RefuseUnusableName(const std::wstring& path, const char* verb) {
    const std::wstring full = FullPathOf(path);
    if (IsDeviceName(full)) ThrowFileError(verb, path, "It is a device, not a file on a disk");
    if (IsTooLong(full)) {
        ThrowFileError(verb, path,
                       "Its path is longer than the " + std::to_string(kMaxPathUnits - 1) +
                           " characters that Windows allows for a file name");
    }
}

// What a link does not reveal by its name: the open may still have reached a
// pipe or a device.
void RequireDiskFile(const UniqueHandle& file, const char* verb, const std::wstring& path) {
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        ThrowFileError(verb, path, "It is not a file on a disk");
}

UniqueHandle OpenUnshared(const std::wstring& path, DWORD access, DWORD disposition,
                          const char* verb) {
    RefuseUnusableName(path, verb);
    UniqueHandle file(
        CreateFileW(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) ThrowError(verb, path, GetLastError());
    RequireDiskFile(file, verb, path);
    return file;
}

void ReadExactly(const UniqueHandle& file, std::string& bytes, const std::wstring& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        DWORD n = 0;
        if (!ReadFile(file.get(), bytes.data() + done, chunk, &n, nullptr))
            ThrowError("read", path, GetLastError());
        if (n == 0) ThrowFileError("read", path, "The file ended before its whole size was read");
        done += n;
    }
}

// Past the size found at the start there must be nothing more: a file that
// grew while it was read would otherwise be taken cut short.
void RequireEnd(const UniqueHandle& file, const std::wstring& path) {
    char extra = 0;
    DWORD n = 0;
    if (!ReadFile(file.get(), &extra, 1, &n, nullptr)) ThrowError("read", path, GetLastError());
    if (n != 0) ThrowFileError("read", path, "The file grew while it was being read");
}

void WriteAll(const UniqueHandle& file, std::string_view bytes, const std::wstring& path) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        DWORD n = 0;
        if (!WriteFile(file.get(), bytes.data(), chunk, &n, nullptr))
            ThrowError("write", path, GetLastError());
        // A write that takes nothing would take nothing again.
        if (n == 0) ThrowError("write", path, ERROR_WRITE_FAULT);
        bytes.remove_prefix(n);
    }
}

void Flush(const UniqueHandle& file, const std::wstring& path) {
    if (!FlushFileBuffers(file.get())) ThrowError("write", path, GetLastError());
}

// The size, found by moving to the end and back to the start.
std::size_t SizeOf(const UniqueHandle& file, const std::wstring& path) {
    LARGE_INTEGER end{};
    if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, &end, FILE_END) ||
        !SetFilePointerEx(file.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN))
        ThrowError("read", path, GetLastError());
    return static_cast<std::size_t>(end.QuadPart);
}

// Errors that say the name is not there, as opposed to not to be looked at.
bool MeansAbsent(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_NOT_READY:
            return true;
        default:
            return false;
    }
}

// The name to look a path up by: as given, or in the "\\?\" form when it is
// too long to be looked up as given, so that the answer is about the path
// itself and not its length.
std::wstring LookupName(const std::wstring& path) {
    const std::wstring full = FullPathOf(path);
    return IsTooLong(full) && !IsDeviceName(full) ? ExtendedPath(full) : path;
}

// The attributes of what a link or junction points to; nothing when that
// cannot be opened. Opening for no access but attributes conflicts with no
// other program's open.
std::optional<DWORD> LinkTargetAttributes(const std::wstring& name) {
    const UniqueHandle target(CreateFileW(
        name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!target.ok() || !GetFileInformationByHandle(target.get(), &info)) return std::nullopt;
    return info.dwFileAttributes;
}

// The attributes of `name`, links followed.
std::optional<DWORD> AttributesOf(const std::wstring& name, DWORD& error) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = GetLastError();
        return std::nullopt;
    }
    error = ERROR_SUCCESS;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return attributes;
    const auto target = LinkTargetAttributes(name);
    if (!target) error = ERROR_FILE_NOT_FOUND;
    return target;
}

// --- This program's files beside the configuration file ----------------------

std::wstring RandomSuffix() {
    static constexpr std::wstring_view kAlphabet =
        L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Only uniqueness matters here, not secrecy.
    static std::mt19937 generator(std::random_device{}() ^ GetCurrentProcessId() ^ GetTickCount());
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::wstring suffix;
    for (std::size_t i = 0; i < kRandomLength; ++i) suffix += kAlphabet[pick(generator)];
    return suffix;
}

// `name` is `prefix` followed by a random suffix of ours.
bool IsMarked(std::wstring_view name, std::wstring_view prefix) {
    if (name.size() != prefix.size() + kRandomLength || name.substr(0, prefix.size()) != prefix)
        return false;
    return std::all_of(
        name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](wchar_t c) {
            return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
        });
}

std::wstring FolderOf(const std::wstring& path) {
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::wstring NameOf(const std::wstring& path) {
    return path.substr(path.find_last_of(L"\\/") + 1);
}

std::wstring TempPrefix(const std::wstring& name) {
    return L"." + name + std::wstring(kTempMark);
}

// The file that the open handle reaches, links resolved, in the "\\?\" form:
// a link stays a link, and the file it points to is the one replaced.
std::wstring FinalPathOf(const UniqueHandle& file, const std::wstring& path) {
    std::wstring final(kMaxPathUnits, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(file.get(), final.data(),
                                                  static_cast<DWORD>(final.size()), 0);
        if (n == 0) return ExtendedPath(FullPathOf(path));
        if (n < final.size()) {
            final.resize(n);
            return final;
        }
        final.resize(n);
    }
}

// Temporary files and probes of ours beside `target`, left by a save that
// died. One that a running save still holds cannot be deleted, and stays.
void RemoveStale(const std::wstring& target) noexcept {
    try {
        const std::wstring folder = FolderOf(target);
        const std::wstring temp = TempPrefix(NameOf(target));
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileExW((folder + L".*").c_str(), FindExInfoBasic, &found,
                                               FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) return;
        do {
            const std::wstring_view name = found.cFileName;
            const bool ours = IsMarked(name, temp) || IsMarked(name, kProbeName);
            const bool plainFile = (found.dwFileAttributes &
                                    (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
            if (ours && plainFile) DeleteFileW((folder + found.cFileName).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    } catch (...) {
        // Only tidying: the save goes on without it.
    }
}

// A new file of ours beside the target, removed again unless kept.
class NewFile {
  public:
    NewFile(const std::wstring& target, const std::wstring& shownPath) {
        const std::wstring prefix = FolderOf(target) + TempPrefix(NameOf(target));
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = prefix + RandomSuffix();
            handle_ = UniqueHandle(CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
            if (handle_.ok()) return;
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                ThrowError("write", shownPath, error);
        }
        ThrowError("write", shownPath, ERROR_FILE_EXISTS);
    }
    ~NewFile() {
        handle_.Close();
        if (!kept_) DeleteFileW(path_.c_str());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    const UniqueHandle& handle() const { return handle_; }
    const std::wstring& path() const { return path_; }
    void Close() { handle_.Close(); }
    void Keep() { kept_ = true; }

  private:
    std::wstring path_;
    UniqueHandle handle_;
    bool kept_ = false;
};

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The attributes that a user may have set on the file and that the new one
// takes over.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Best effort: the content is in place already.
void KeepAttributes(const std::wstring& target, DWORD attributes) {
    const DWORD now = GetFileAttributesW(target.c_str());
    if (now == INVALID_FILE_ATTRIBUTES || (now & kKeptAttributes) == (attributes & kKeptAttributes))
        return;
    SetFileAttributesW(target.c_str(), (now & ~kKeptAttributes) | (attributes & kKeptAttributes));
}

// Puts `temp` in the place of `target`. ReplaceFileW keeps the target's
// security; where the file system cannot do that, a rename over it, written
// through, still makes the change in one step. Its attributes are kept either
// way.
void PutInPlace(NewFile& temp, const std::wstring& target, DWORD attributes,
                const std::wstring& shownPath) {
    if (ReplaceFileW(target.c_str(), temp.path().c_str(), nullptr, 0, nullptr, nullptr) ||
        MoveFileExW(temp.path().c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        temp.Keep();
        KeepAttributes(target, attributes);
        return;
    }
    const DWORD error = GetLastError();
    // ReplaceFileW may have taken the target away before it failed: the new
    // content then lives on only in the temporary file, which must stay.
    if (!Exists(target)) temp.Keep();
    ThrowError("write", shownPath, error);
}

}  // namespace

std::u16string FolderPart(std::u16string_view path) {
    const auto last = path.find_last_of(u"\\:");
    return last == std::u16string_view::npos ? std::u16string()
                                             : std::u16string(path.substr(0, last + 1));
}

std::u16string AddTrailingSeparator(std::u16string_view path) {
    std::u16string out(path);
    if (!out.empty() && out.back() != u'\\') out += u'\\';
    return out;
}

bool FolderExists(std::u16string_view folder) {
    if (folder.empty()) return false;
    DWORD error = ERROR_SUCCESS;
    const auto attributes = AttributesOf(LookupName(Wide(folder)), error);
    if (!attributes) return error != ERROR_SUCCESS && !MeansAbsent(error);
    return (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileExists(std::u16string_view path) {
    if (path.empty()) return false;
    const std::wstring name = LookupName(Wide(path));
    DWORD error = ERROR_SUCCESS;
    if (const auto attributes = AttributesOf(name, error))
        return (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (MeansAbsent(error)) return false;

    // The name is there but its attributes cannot be read (the file is in
    // use by the system, say): the folder's listing decides.
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(name.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string ReadWholeFile(std::u16string_view path, std::size_t limit) {
    const std::wstring native = Wide(path);
    const UniqueHandle file = OpenUnshared(native, GENERIC_READ, OPEN_EXISTING, "open");
    const std::size_t size = SizeOf(file, native);
    if (size > limit) {
        ThrowFileError("read", native,
                       "The file is larger than " + std::to_string(limit / (1024 * 1024)) +
                           " MiB, too large for a configuration file");
    }
    std::string bytes(size, '\0');
    ReadExactly(file, bytes, native);
    RequireEnd(file, native);
    return bytes;
}

void ReplaceFileContent(std::u16string_view path, std::string_view bytes) {
    const std::wstring native = Wide(path);
    // The open for writing decides, as a write in place would.
    UniqueHandle file = OpenUnshared(native, GENERIC_WRITE, OPEN_EXISTING, "open");
    ReachStep("opened");

    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD attributes = GetFileInformationByHandle(file.get(), &info)
                                 ? info.dwFileAttributes
                                 : static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL);
    const std::wstring target = FinalPathOf(file, native);
    RemoveStale(target);

    NewFile temp(target, native);
    WriteAll(temp.handle(), bytes, native);
    Flush(temp.handle(), native);
    temp.Close();
    // Neither way of taking the file's place works while it is open here.
    file.Close();
    ReachStep("staged");

    PutInPlace(temp, target, attributes, native);
    ReachStep("replaced");
}

void CreateFileWithContent(std::u16string_view path, std::string_view bytes) {
    const std::wstring native = Wide(path);
    // Share mode 0: a file that another program holds makes the create fail
    // before anything of it is emptied.
    UniqueHandle file = OpenUnshared(native, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, "create");
    try {
        WriteAll(file, bytes, native);
        Flush(file, native);
    } catch (const FileError&) {
        // Made or emptied here, it holds part of the text at most, which no
        // move may ever take for the file.
        file.Close();
        DeleteFileW(native.c_str());
        throw;
    }
}

// A probe of our own name, made afresh and never one that exists already. The
// system deletes it when its handle closes, also when the process dies first.
bool CanCreateFileIn(std::u16string_view folder) noexcept {
    try {
        if (folder.empty()) return false;
        const std::wstring prefix = Wide(folder) + std::wstring(kProbeName);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::wstring probe = LookupName(prefix + RandomSuffix());
            const UniqueHandle file(CreateFileW(
                probe.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                nullptr));
            if (file.ok()) return true;
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
        }
        return false;
    } catch (...) {
        return false;
    }
}

Recovery RecoverInterruptedSave(std::u16string_view path) {
    const std::wstring native = Wide(path);
    const std::wstring full = FullPathOf(native);
    if (IsDeviceName(full)) return Recovery::kNothing;
    const UniqueHandle file(CreateFileW(LookupName(native).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
    if (!file.ok()) return Recovery::kNothing;
    RemoveStale(FinalPathOf(file, native));
    // A save here never rewrites the file in place, so there is no content to
    // put back: the file is always whole.
    return Recovery::kNothing;
}

void RemoveFile(std::u16string_view path) noexcept {
    DeleteFileW(Wide(path).c_str());
}

std::u16string GetTempFolder() {
    wchar_t buffer[kMaxPathUnits] = {};
    const DWORD n = GetTempPathW(static_cast<DWORD>(kMaxPathUnits), buffer);
    if (n == 0) {
        throw FileError("Cannot find the temporary folder. " + Sentence(GetLastError()));
    }
    if (n >= kMaxPathUnits) {
        // Asked again only to show it: a path cut to the buffer would name
        // some other folder.
        std::wstring whole(n, L'\0');
        const DWORD again = GetTempPathW(n, whole.data());
        whole.resize(again < n ? again : 0);
        throw FileError("Cannot use the temporary folder \"" + ToUtf8(Utf16(whole)) +
                        "\". Its path is longer than the " + std::to_string(kMaxPathUnits - 1) +
                        " characters that Windows allows for a file name");
    }
    return Utf16(std::wstring_view(buffer, n));
}

// The shell asks for administrator rights where the destination needs them,
// in a window owned by the one the user works in (the Save runs from the main
// window). It takes no relative paths: its working folder is its own.
MoveOutcome MoveFileOver(std::u16string_view source, std::u16string_view destination) {
    std::wstring from = FullPathOf(Wide(source));
    std::wstring to = FullPathOf(Wide(destination));
    if (IsTooLong(from) || IsTooLong(to) || IsDeviceName(from) || IsDeviceName(to)) return {};
    // Lists of one path each: the string's own NUL and one more end them.
    from.push_back(L'\0');
    to.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.hwnd = GetActiveWindow();
    operation.wFunc = FO_MOVE;
    operation.pFrom = from.c_str();
    operation.pTo = to.c_str();
    operation.fFlags = FOF_NOCONFIRMATION;
    operation.fAnyOperationsAborted = FALSE;
    // Its result says less than the disk: what counts is that the source has
    // gone and the user did not stop it.
    SHFileOperationW(&operation);
    from.pop_back();
    return {!operation.fAnyOperationsAborted && !Exists(from), {}};
}

unsigned SystemAnsiCodePage() {
    return GetACP();
}

}  // namespace platform
