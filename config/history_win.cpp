// The records of the kept versions on Windows: in
// %LOCALAPPDATA%\syscfg-editor\history, each read without following a link
// and only where it is a plain file that this user owns.
#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>

#include <memory>

#include "config/config_file.h"
#include "config/history_store.h"
#include "config/win_files.h"

namespace history::store {

namespace {

using platform::win::UniqueHandle;
namespace win = platform::win;

// MakeFolder creates both levels under the local application data folder, while ExistingFolders
// and FolderPath only look.
constexpr const wchar_t* kProgramFolder = L"syscfg-editor";
constexpr const wchar_t* kFolderName = L"history";

// The user's local application data folder, which roams with no profile
// and which no other user may read.
std::wstring LocalAppData() {
    wchar_t local[MAX_PATH] = {};
    // On success the length excludes the terminator. When the buffer is short, the call returns
    // the size needed including it. So 0 means unset or failed, and MAX_PATH or more means the
    // value did not fit; both throw.
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        throw FileError("Cannot find this user's local application data folder (LOCALAPPDATA)");
    return std::wstring(local, length);
}

// A folder, not a link to one somewhere else.
bool IsPlainFolder(const std::wstring& folder) {
    // Symbolic links and junctions carry the reparse point attribute, so a folder name that
    // redirects elsewhere is refused even though it reports as a directory.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

void MakePlainFolder(const std::wstring& folder) {
    // Null security attributes give a new folder the default, inherited security. An existing
    // folder is accepted and then checked like a new one.
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        win::ThrowError("create", folder, GetLastError());
    if (!IsPlainFolder(folder))
        win::ThrowFileError("create", folder, "The folder is not a plain folder of this user");
}

std::wstring FolderPath() {
    return win::JoinPath(win::JoinPath(LocalAppData(), kProgramFolder), kFolderName);
}

// Whether this user owns the open file.
bool OwnedByThisUser(HANDLE file) {
    // The owner SID points into the descriptor that GetSecurityInfo allocates, so `held` keeps it
    // alive until EqualSid and then frees it with LocalFree. Any failure counts as not owned,
    // which makes Read refuse the file.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const std::unique_ptr<void, decltype(&LocalFree)> held(descriptor, &LocalFree);
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    const UniqueHandle heldToken(token);
    DWORD size = 0;
    // This call only asks for the size: it fails and reports the size needed, which the second
    // call fills. A size of 0 means the query itself failed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.get(), size, &size))
        return false;
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.get());
    return EqualSid(owner, user->User.Sid) != FALSE;
}

}  // namespace

std::u16string MakeFolder() {
    const std::wstring program = win::JoinPath(LocalAppData(), kProgramFolder);
    // The program folder is created and checked before the history folder inside it, so that
    // folder is not made under a redirected parent.
    MakePlainFolder(program);
    const std::wstring folder = win::JoinPath(program, kFolderName);
    MakePlainFolder(folder);
    return win::Utf16(folder);
}

std::vector<std::u16string> ExistingFolders() {
    std::vector<std::u16string> folders;
    // FolderPath throws where LOCALAPPDATA is unusable. That is swallowed, so the result is empty
    // rather than an error; otherwise it holds at most one folder.
    try {
        const std::wstring folder = FolderPath();
        if (IsPlainFolder(folder)) folders.push_back(win::Utf16(folder));
    } catch (const FileError&) {
    }
    return folders;
}

std::vector<std::u16string> NamesIn(std::u16string_view folder, std::u16string_view prefix) {
    std::vector<std::u16string> names;
    // The prefix followed by * is the search pattern. A missing folder or no match makes
    // FindFirstFileW fail, which gives an empty list.
    const std::wstring pattern = win::JoinPath(win::Wide(folder), win::Wide(prefix) + L"*");
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::u16string name = win::Utf16(entry.cFileName);
        // The search also matches short 8.3 names: the long one decides.
        if (name.starts_with(prefix)) names.push_back(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return names;
}

ReadRecord Read(std::u16string_view path, std::size_t limit) {
    const std::wstring native = win::Wide(path);
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target, so the attribute
    // check below sees it. READ_CONTROL lets GetSecurityInfo read the owner, and sharing only
    // reads keeps writers out while the file is read.
    const UniqueHandle file(CreateFileW(native.c_str(), GENERIC_READ | READ_CONTROL,
                                        FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.ok()) return {std::nullopt, "it cannot be read: " + win::Sentence(GetLastError())};
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file.get(), &information))
        return {std::nullopt, "it cannot be read: " + win::Sentence(GetLastError())};
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return {std::nullopt, "it is a link"};
    // A type other than a disk file refuses devices and pipes opened under the name.
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        GetFileType(file.get()) != FILE_TYPE_DISK)
        return {std::nullopt, "it is not a plain file"};
    if (!OwnedByThisUser(file.get())) return {std::nullopt, "it belongs to another user"};
    // The size comes as two 32-bit halves: high 1 and low 5 give 4294967301.
    const std::uint64_t size =
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    if (size > limit) return {std::nullopt, "it is larger than any kept version"};
    try {
        return {win::ReadExactly(file, static_cast<std::size_t>(size), native), {}};
    } catch (const FileError& error) {
        return {std::nullopt, std::string("it cannot be read: ") + error.what()};
    }
}

bool WriteNew(std::u16string_view folder, std::u16string_view temporaryName,
              std::u16string_view name, std::string_view bytes) {
    const std::wstring nativeFolder = win::Wide(folder);
    const std::wstring temporary = win::JoinPath(nativeFolder, win::Wide(temporaryName));
    const std::wstring final = win::JoinPath(nativeFolder, win::Wide(name));
    // CREATE_NEW fails where the temporary name exists, and share mode 0 keeps every other handle
    // off the file until it is closed.
    UniqueHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) win::ThrowError("create", temporary, GetLastError());
    try {
        win::WriteAll(file, bytes, temporary);
        win::Flush(file, temporary);
    } catch (const FileError&) {
        // The handle is closed first, because deleting a file fails while a handle opened without
        // delete sharing is open.
        file.Close();
        DeleteFileW(temporary.c_str());
        throw;
    }
    // The move would fail with a sharing violation while this unshared handle is open.
    file.Close();
    // Without MOVEFILE_REPLACE_EXISTING: a name that another save took
    // meanwhile stays its record.
    if (MoveFileExW(temporary.c_str(), final.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    // Every failed move removes the temporary file. A taken name returns false, and any other
    // error throws with the final path.
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
    win::ThrowError("write", final, error);
}

void Remove(std::u16string_view path) noexcept {
    // Errors, a missing file included, are ignored.
    DeleteFileW(win::Wide(path).c_str());
}

std::string FolderIdentity(std::u16string_view path) {
    // FullPath makes the path absolute before FolderOf takes its folder.
    const std::wstring folder = win::FolderOf(win::FullPath(win::Wide(path)));
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all. Sharing read, write and delete
    // lets the open succeed while others use the folder.
    const UniqueHandle handle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                          nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!handle.ok() || !GetFileInformationByHandle(handle.get(), &information)) return "-";
    const std::uint64_t index =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    // Volume serial and 64-bit file index, joined by a colon: serial 305419896 and index 42 give
    // "305419896:42".
    return std::to_string(information.dwVolumeSerialNumber) + ":" + std::to_string(index);
}

}  // namespace history::store
