/*
 * Windows file handling for the platform code: a path is expanded with GetFullPathNameW, refused
 * if it names a device or is too long, opened with share mode 0, and then read or written in full.
 * Every failure becomes a FileError that names the expanded path and the system's sentence for the
 * error. Attribute lookups follow links to their targets. A link whose target cannot be opened is
 * reported as absent, while Exists still counts it as there.
 */
#include "config/win_files.h"

#include <algorithm>
#include <random>

#include "config/config_file.h"
#include "config/own_files.h"

namespace platform::win {

namespace {

// substr clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of throwing.
bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A name that no open may be tried on: a device would not behave as a file
// (a console or a serial port waits for input), and a path beyond the limit
// would reach the file system cut or not at all.
void RefuseUnusableName(const std::wstring& path, const std::wstring& full, const char* verb) {
    // The device test comes first, so a long device name gets the device message rather than the
    // length one.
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

// The attributes of what a link or junction points to; nothing when that
// cannot be opened. Opening for no access but attributes conflicts with no
// other program's open.
std::optional<DWORD> LinkTargetAttributes(const std::wstring& name) {
    // Without FILE_FLAG_OPEN_REPARSE_POINT the open follows the link, so the information read is
    // the target's. Backup semantics lets a folder be opened too.
    const UniqueHandle target(CreateFileW(
        name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!target.ok() || !GetFileInformationByHandle(target.get(), &info)) return std::nullopt;
    return info.dwFileAttributes;
}

}  // namespace

UniqueHandle& UniqueHandle::operator=(UniqueHandle&& other) noexcept {
    // Without this guard, a self-move would close the handle and then take back the closed value.
    if (this != &other) {
        Close();
        handle_ = other.Release();
    }
    return *this;
}

void UniqueHandle::Close() {
    // Both null and INVALID_HANDLE_VALUE count as no handle. The reset makes a second Close, or
    // the destructor after one, do nothing.
    if (ok()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

std::wstring FullPath(const std::wstring& path) {
    if (path.empty()) return path;
    // GetFullPathNameW returns the length without the NUL when it fits, or else the size it needs
    // including the NUL. A 300-unit result first returns 301 against 260, the buffer grows to 301,
    // and the second call returns 300, which fits.
    std::wstring full(kMaxPathUnits, L'\0');
    for (;;) {
        const DWORD n =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        // On failure the path is kept as given, so a caller always has some name to use.
        if (n == 0) return path;
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n);
    }
}

std::wstring ExtendedPath(const std::wstring& full) {
    // For example, \\server\share\a becomes \\?\UNC\server\share\a, and C:\a becomes \\?\C:\a.
    if (StartsWith(full, L"\\\\?\\")) return full;
    if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool IsTooLong(const std::wstring& full) {
    // The limit counts the terminating NUL, so a full path of 259 units fits and one of 260 does
    // not.
    return full.size() >= kMaxPathUnits;
}

bool IsDeviceName(const std::wstring& full) {
    return StartsWith(full, L"\\\\.\\");
}

std::wstring LookupName(const std::wstring& path) {
    return LookupName(path, FullPath(path));
}

std::wstring LookupName(const std::wstring& path, const std::wstring& full) {
    // A device name is never rewritten. Only a too-long path that is not a device takes the
    // extended form.
    return IsTooLong(full) && !IsDeviceName(full) ? ExtendedPath(full) : path;
}

namespace {

constexpr const wchar_t* kSeparators = L"\\/:";

bool EndsInSeparator(const std::wstring& path) {
    return !path.empty() && std::wstring_view(kSeparators).find(path.back()) != std::wstring::npos;
}

}  // namespace

std::wstring FolderOf(const std::wstring& path) {
    const auto last = path.find_last_of(kSeparators);
    if (last == std::wstring::npos) return L".";
    // "C:\x\y" gives "C:\x"; "C:\a" keeps the backslash as "C:\"; "C:a" gives "C:"; and "\a",
    // whose separator sits at 0, gives "\".
    const bool root = path[last] == L':' || last == 0 || path[last - 1] == L':';
    return path.substr(0, root ? last + 1 : last);
}

std::wstring NameOf(const std::wstring& path) {
    // When there is no separator, npos + 1 wraps to 0 and the whole path is the name.
    return path.substr(path.find_last_of(kSeparators) + 1);
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    // A colon counts as a separator, so "C:" with "a" gives the drive-relative "C:a".
    if (folder.empty() || EndsInSeparator(folder)) return folder + name;
    return folder + L"\\" + name;
}

std::string Sentence(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // On failure n is 0 and the text is empty, which leads to the numbered fallback below.
    std::wstring text(buffer != nullptr ? buffer : L"", n);
    LocalFree(buffer);
    while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
    if (text.empty()) return "System error " + std::to_string(error);
    return ToUtf8(Utf16(text));
}

[[noreturn]] void ThrowFileError(const char* verb, const std::wstring& path,
                                 const std::string& reason) {
    // The full path is named so that the message shows where a relative path led.
    throw FileError("Cannot " + std::string(verb) + " file \"" + ToUtf8(Utf16(FullPath(path))) +
                    "\". " + reason);
}

[[noreturn]] void ThrowError(const char* verb, const std::wstring& path, DWORD error) {
    ThrowFileError(verb, path, Sentence(error));
}

UniqueHandle OpenUnshared(const std::wstring& path, DWORD access, DWORD disposition,
                          const char* verb) {
    return OpenUnshared(path, FullPath(path), access, disposition, verb);
}

UniqueHandle OpenUnshared(const std::wstring& path, const std::wstring& full, DWORD access,
                          DWORD disposition, const char* verb) {
    RefuseUnusableName(path, full, verb);
    // With share mode 0, an open fails while another program holds the file, and no one else can
    // open it until this handle closes.
    UniqueHandle file(
        CreateFileW(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) ThrowError(verb, path, GetLastError());
    RequireDiskFile(file, verb, path);
    return file;
}

std::size_t SizeOf(const UniqueHandle& file, const std::wstring& path) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) ThrowError("read", path, GetLastError());
    return static_cast<std::size_t>(size.QuadPart);
}

std::string ReadExactly(const UniqueHandle& file, std::size_t size, const std::wstring& path) {
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        // Chunks of at most 1 MiB keep each count within a DWORD.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1 << 20));
        DWORD n = 0;
        if (!ReadFile(file.get(), bytes.data() + done, chunk, &n, nullptr))
            ThrowError("read", path, GetLastError());
        // A read of nothing before the expected size means the file shrank after its size was
        // taken.
        if (n == 0) ThrowFileError("read", path, "The file ended before its whole size was read");
        done += n;
    }
    // Past the size found at the start there must be nothing more: a file
    // that grew while it was read would otherwise be taken cut short.
    char extra = 0;
    DWORD n = 0;
    if (!ReadFile(file.get(), &extra, 1, &n, nullptr)) ThrowError("read", path, GetLastError());
    if (n != 0) ThrowFileError("read", path, "The file grew while it was being read");
    return bytes;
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

// Access denied is not in this list, so a name that cannot be looked at counts as present.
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

std::optional<DWORD> AttributesOf(const std::wstring& name, DWORD& error) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = GetLastError();
        return std::nullopt;
    }
    error = ERROR_SUCCESS;
    // A plain entry's own attributes are final. For a link, the target's attributes are used
    // instead.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return attributes;
    const auto target = LinkTargetAttributes(name);
    // A target that cannot be opened is reported as ERROR_FILE_NOT_FOUND, which MeansAbsent takes
    // as absent.
    if (!target) error = ERROR_FILE_NOT_FOUND;
    return target;
}

std::wstring RandomSuffix() {
    // Only uniqueness matters here, not secrecy. The process and the time go
    // in as well: MinGW's random_device has not always been random.
    static std::mt19937 generator(std::random_device{}() ^ GetCurrentProcessId() ^ GetTickCount());
    own_files::RandomBytes random{};
    // Each draw keeps only its low 8 bits.
    for (unsigned char& r : random) r = static_cast<unsigned char>(generator());
    return Wide(own_files::Suffix<std::u16string>(random));
}

bool Exists(const std::wstring& path) {
    // The link is not followed, so a link whose target is gone still exists here.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace platform::win
