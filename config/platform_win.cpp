// File services on Windows. Paths stay UTF-16 from end to end, as the system
// takes them.
//
// Every open passes share mode 0: while another program holds the file, the
// open fails with the system's sharing violation, and nobody else can open
// it while this program holds it.
//
// Replacing a file's content, in the order a crash may cut it:
//
//   1. the new content goes into a temporary file beside the file, which
//      first takes the file's access list and attributes, and is flushed and
//      closed;
//   2. only then is it renamed to a name that marks it whole;
//   3. that name is renamed over the file in one step, written through.
//
// NTFS makes step 3 atomic, so the file holds its old bytes or its new ones
// whenever the process or the machine dies. Where a file system replaces in
// two steps and the file goes missing between them, the whole file beside it
// is put back by the next load. Every file a save makes is named as this
// program's, so that a later load or save removes its own leftovers and only
// those, and never while the file itself is missing: one of them may then be
// the only copy of the content.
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
#include <vector>

#include "config/config_file.h"
#include "config/platform.h"

namespace platform {

namespace {

constexpr wchar_t kSeparator = L'\\';
// A save's file beside the configuration file, while its content is written.
constexpr std::wstring_view kTempMark = L".syscfg-tmp-";
// The same file once its content is complete and flushed: only such a file
// may stand in for a configuration file that has gone missing.
constexpr std::wstring_view kWholeMark = L".syscfg-new-";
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

std::wstring WholePrefix(const std::wstring& name) {
    return L"." + name + std::wstring(kWholeMark);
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

enum class Ours { kNo, kTemporary, kWhole, kProbe };

// What an entry of the folder of the file `name` is to a save of that file.
// Only plain files of exactly our names are ours: a user's file of a like
// name, or a folder or link of ours, is not.
Ours KindOf(const WIN32_FIND_DATAW& found, const std::wstring& name) {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return Ours::kNo;
    const std::wstring_view entry = found.cFileName;
    if (IsMarked(entry, WholePrefix(name))) return Ours::kWhole;
    if (IsMarked(entry, TempPrefix(name))) return Ours::kTemporary;
    if (IsMarked(entry, kProbeName)) return Ours::kProbe;
    return Ours::kNo;
}

// Calls `visit` with every file of ours beside the file `name` in `folder`.
template <typename Visit>
void ForEachOfOurs(const std::wstring& folder, const std::wstring& name, Visit visit) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW((folder + L".*").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const Ours kind = KindOf(found, name);
        if (kind != Ours::kNo) visit(kind, found);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Files of ours beside `target`, left by a save that died. Only while the
// target exists: with the target missing, one of them may be the only copy
// of its content. One that a running save still holds cannot be deleted, and
// stays.
void RemoveStale(const std::wstring& target) noexcept {
    try {
        const std::wstring folder = FolderOf(target);
        ForEachOfOurs(folder, NameOf(target), [&](Ours, const WIN32_FIND_DATAW& found) {
            DeleteFileW((folder + found.cFileName).c_str());
        });
    } catch (...) {
        // Only tidying: the load or the save goes on without it.
    }
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The attributes that a user may have set on the file and that the new one
// takes over.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Who owns the file and who may do what with it. The owner and the group
// go over where this user may set them; the access list always does, with
// its protection from the folder's inheritance.
constexpr SECURITY_INFORMATION kKeptSecurity =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// What the new file takes over from the one it replaces, so that only the
// content changes for whoever looks at the file.
struct Traits {
    DWORD attributes = 0;
    // A self-relative security descriptor; empty on a volume that keeps no
    // access lists (FAT), where there are none to keep.
    std::vector<unsigned char> security;
};

// A save must not quietly open the file to people its access list kept out,
// nor shut out those it let in.
[[noreturn]] void ThrowSecurityNotKept(const std::wstring& path, DWORD error) {
    ThrowFileError("write", path,
                   "Its permissions cannot be given to the new content (" + Sentence(error) +
                       "), so it was left as it was");
}

bool KeepsAccessLists(const UniqueHandle& file) {
    DWORD flags = 0;
    // A volume that does not say is taken to keep them, so that none is lost
    // unnoticed.
    if (!GetVolumeInformationByHandleW(file.get(), nullptr, 0, nullptr, nullptr, &flags, nullptr,
                                       0))
        return true;
    return (flags & FILE_PERSISTENT_ACLS) != 0;
}

// The handle's write access includes READ_CONTROL, so a file that may be
// written may have its security read.
std::vector<unsigned char> SecurityOf(const UniqueHandle& file, const std::wstring& path) {
    std::vector<unsigned char> descriptor(512);
    for (;;) {
        DWORD needed = 0;
        if (GetKernelObjectSecurity(file.get(), kKeptSecurity, descriptor.data(),
                                    static_cast<DWORD>(descriptor.size()), &needed))
            return descriptor;
        const DWORD error = GetLastError();
        if (error != ERROR_INSUFFICIENT_BUFFER || needed <= descriptor.size())
            ThrowSecurityNotKept(path, error);
        descriptor.resize(needed);
    }
}

Traits TraitsOf(const UniqueHandle& file, const std::wstring& target, const std::wstring& path) {
    Traits traits;
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD attributes = GetFileInformationByHandle(file.get(), &info)
                                 ? info.dwFileAttributes
                                 : GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) ThrowError("write", path, GetLastError());
    traits.attributes = attributes & kKeptAttributes;
    if (KeepsAccessLists(file)) traits.security = SecurityOf(file, path);
    return traits;
}

// A new file of ours beside the target: written under a temporary name,
// named whole once its content is complete, then renamed over the target.
// It is removed again unless it took the target's place, or the target has
// gone, when it may hold the only copy of the content.
class NewFile {
  public:
    NewFile(const std::wstring& target, const std::wstring& shownPath)
        : folder_(FolderOf(target)), name_(NameOf(target)), shownPath_(shownPath) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = folder_ + TempPrefix(name_) + RandomSuffix();
            handle_ = UniqueHandle(CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
            if (handle_.ok()) return;
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                ThrowError("write", shownPath_, error);
        }
        ThrowError("write", shownPath_, ERROR_FILE_EXISTS);
    }
    ~NewFile() {
        handle_.Close();
        if (!kept_) DeleteFileW(path_.c_str());
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    const UniqueHandle& handle() const { return handle_; }

    // Before the content is written, so that a file that cannot look like
    // the target costs no write.
    void TakeOn(Traits& traits) {
        if (!traits.security.empty()) GiveSecurity(traits.security.data());
        FILE_BASIC_INFO basic{};  // times of 0 are left as they are
        basic.FileAttributes = traits.attributes != 0 ? traits.attributes : FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(handle_.get(), FileBasicInfo, &basic, sizeof basic))
            ThrowError("write", shownPath_, GetLastError());
    }

    // Flushed with its attributes and security, and closed.
    void Finish() {
        Flush(handle_, shownPath_);
        handle_.Close();
    }

    // Only a file whose whole content is on the disk carries this name, so
    // that a load may put it in the place of a file that has gone missing.
    void MarkWhole() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::wstring whole = folder_ + WholePrefix(name_) + RandomSuffix();
            if (MoveFileExW(path_.c_str(), whole.c_str(), MOVEFILE_WRITE_THROUGH)) {
                path_ = whole;
                return;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                ThrowError("write", shownPath_, error);
        }
        ThrowError("write", shownPath_, ERROR_FILE_EXISTS);
    }

    // One rename over the target, which NTFS makes atomic.
    void PutInPlace(const std::wstring& target) {
        if (MoveFileExW(path_.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            kept_ = true;
            return;
        }
        const DWORD error = GetLastError();
        // A file system that replaces in two steps may have taken the target
        // away before it failed: the new content then lives on only here.
        if (!Exists(target)) kept_ = true;
        ThrowError("write", shownPath_, error);
    }

  private:
    // Giving a file away to another owner takes an administrator: where
    // that fails, the access list still goes over alone.
    void GiveSecurity(PSECURITY_DESCRIPTOR descriptor) {
        if (SetFileSecurityW(path_.c_str(), kKeptSecurity, descriptor) ||
            SetFileSecurityW(path_.c_str(), DACL_SECURITY_INFORMATION, descriptor))
            return;
        ThrowSecurityNotKept(shownPath_, GetLastError());
    }

    std::wstring folder_;
    std::wstring name_;
    std::wstring shownPath_;
    std::wstring path_;
    UniqueHandle handle_;
    bool kept_ = false;
};

// The newest whole file of ours beside the missing file `name`: the content
// of the last save that got that far.
std::optional<std::wstring> NewestWholeFile(const std::wstring& folder, const std::wstring& name) {
    std::optional<std::wstring> newest;
    FILETIME newestTime{};
    ForEachOfOurs(folder, name, [&](Ours kind, const WIN32_FIND_DATAW& found) {
        if (kind != Ours::kWhole) return;
        if (!newest || CompareFileTime(&found.ftLastWriteTime, &newestTime) > 0) {
            newest = found.cFileName;
            newestTime = found.ftLastWriteTime;
        }
    });
    return newest;
}

// Puts the newest whole file of ours in the place of the missing `target`
// (in the "\\?\" form; `shownPath` is the path the user knows).
Recovery PutBackWholeFile(const std::wstring& target, const std::wstring& shownPath) {
    const std::wstring folder = FolderOf(target);
    const auto whole = NewestWholeFile(folder, NameOf(target));
    // Nothing of ours is removed: a file of ours not marked whole may still
    // be the only copy of what the user saved.
    if (!whole) return Recovery::kNothing;
    // Not over a file that has come meanwhile: that one stands.
    if (!MoveFileExW((folder + *whole).c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return Recovery::kNothing;
        ThrowFileError("restore", shownPath,
                       "It went missing during a save, and the whole new content that the save "
                       "left beside it, in \"" +
                           ToUtf8(Utf16(*whole)) + "\", cannot take its place: " + Sentence(error));
    }
    RemoveStale(target);
    return Recovery::kSavedFileBack;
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
    const std::wstring target = FinalPathOf(file, native);
    Traits traits = TraitsOf(file, target, native);
    RemoveStale(target);

    NewFile temp(target, native);
    temp.TakeOn(traits);
    WriteAll(temp.handle(), bytes, native);
    temp.Finish();
    // The rename over the file fails while it is open here.
    file.Close();
    ReachStep("written");
    temp.MarkWhole();
    ReachStep("staged");
    temp.PutInPlace(target);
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

// A save here never rewrites the file in place, so there is no old content to
// put back. The path may name nothing any more: the folder to look in comes
// from its text.
Recovery RecoverInterruptedSave(std::u16string_view path) {
    // A path without a folder names no configuration file (ConfigFileExists).
    if (FolderPart(path).empty()) return Recovery::kNothing;
    const std::wstring native = Wide(path);
    const std::wstring full = FullPathOf(native);
    if (IsDeviceName(full)) return Recovery::kNothing;
    const std::wstring name = LookupName(native);
    const UniqueHandle file(CreateFileW(
        name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const DWORD error = file.ok() ? ERROR_SUCCESS : GetLastError();
    if (file.ok()) {
        RemoveStale(FinalPathOf(file, native));
        return Recovery::kNothing;
    }
    // Only where nothing at all has the name: a link whose target is gone,
    // or a name that cannot be looked at, is not replaced.
    if (!MeansAbsent(error) || Exists(name)) return Recovery::kNothing;
    return PutBackWholeFile(ExtendedPath(full), native);
}

std::optional<ReadOnlyMark> FindReadOnlyMark(std::u16string_view path) {
    DWORD error = ERROR_SUCCESS;
    const auto attributes = AttributesOf(LookupName(Wide(path)), error);
    if (!attributes || (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (*attributes & FILE_ATTRIBUTE_READONLY) == 0)
        return std::nullopt;
    return ReadOnlyMark{*attributes};
}

void LiftReadOnlyMark(std::u16string_view path, const ReadOnlyMark& mark) {
    const std::wstring native = Wide(path);
    DWORD attributes = mark.was & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileAttributesW(LookupName(native).c_str(), attributes))
        ThrowError("change", native, GetLastError());
}

// The file that stands there now may be a new one, with attributes of its
// own: only the mark is put back.
void RestoreReadOnlyMark(std::u16string_view path, const ReadOnlyMark&) {
    const std::wstring native = Wide(path);
    const std::wstring name = LookupName(native);
    const DWORD now = GetFileAttributesW(name.c_str());
    if (now == INVALID_FILE_ATTRIBUTES ||
        !SetFileAttributesW(name.c_str(), (now & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)) |
                                              FILE_ATTRIBUTE_READONLY))
        ThrowError("change", native, GetLastError());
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
