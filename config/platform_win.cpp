// File services on Windows. Paths stay UTF-16 from end to end, as the system
// takes them.
//
// Every open passes share mode 0: while another program holds the file, the
// open fails with the system's sharing violation, and nobody else can open
// it while this program holds it. Replacing a file's content safely is in
// replace_win.cpp.
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>
// After windows.h too.
#include <objbase.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/platform.h"
#include "config/win_files.h"

namespace platform {

namespace {

using win::UniqueHandle;

constexpr std::wstring_view kSaveFolderPrefix = L"save-";
// The program's own folder in the user's temporary folder.
constexpr const wchar_t* kProgramFolder = L"syscfg-editor";

// The user's own temporary folder, with its separator at the end.
std::u16string TempFolder() {
    wchar_t buffer[win::kMaxPathUnits] = {};
    const DWORD n = GetTempPathW(static_cast<DWORD>(win::kMaxPathUnits), buffer);
    if (n == 0) {
        throw FileError("Cannot find the temporary folder. " + win::Sentence(GetLastError()));
    }
    if (n >= win::kMaxPathUnits) {
        // Asked again only to show it: a path cut to the buffer would name
        // some other folder.
        std::wstring whole(n, L'\0');
        const DWORD again = GetTempPathW(n, whole.data());
        whole.resize(again < n ? again : 0);
        throw FileError("Cannot use the temporary folder \"" + ToUtf8(win::Utf16(whole)) +
                        "\". Its path is longer than the " +
                        std::to_string(win::kMaxPathUnits - 1) +
                        " characters that Windows allows for a file name");
    }
    return win::Utf16(std::wstring_view(buffer, n));
}

}  // namespace

std::u16string FolderOf(std::u16string_view path) {
    return win::Utf16(win::FolderOf(win::Wide(path)));
}

std::u16string NameOf(std::u16string_view path) {
    return win::Utf16(win::NameOf(win::Wide(path)));
}

bool HasFolder(std::u16string_view path) {
    return path.find_first_of(u"\\/:") != std::u16string_view::npos;
}

std::u16string JoinPath(std::u16string_view folder, std::u16string_view name) {
    return win::Utf16(win::JoinPath(win::Wide(folder), win::Wide(name)));
}

std::u16string FullPath(std::u16string_view path) {
    return win::Utf16(win::FullPath(win::Wide(path)));
}

std::vector<std::u16string> NamesIn(std::u16string_view folder) {
    std::vector<std::u16string> names;
    const std::wstring pattern = win::JoinPath(win::Wide(folder), L"*");
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(win::Utf16(name));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return names;
}

bool FolderExists(std::u16string_view folder) {
    if (folder.empty()) return false;
    DWORD error = ERROR_SUCCESS;
    const auto attributes = win::AttributesOf(win::LookupName(win::Wide(folder)), error);
    if (!attributes) return error != ERROR_SUCCESS && !win::MeansAbsent(error);
    return (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileExists(std::u16string_view path) {
    if (path.empty()) return false;
    const std::wstring name = win::LookupName(win::Wide(path));
    DWORD error = ERROR_SUCCESS;
    if (const auto attributes = win::AttributesOf(name, error))
        return (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (win::MeansAbsent(error)) return false;

    // The name is there but its attributes cannot be read (the file is in
    // use by the system, say): the folder's listing decides.
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(name.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string ReadWholeFile(std::u16string_view path, std::size_t limit) {
    const std::wstring native = win::Wide(path);
    const UniqueHandle file = win::OpenUnshared(native, GENERIC_READ, OPEN_EXISTING, "open");
    const std::size_t size = win::SizeOf(file, native);
    if (size > limit) {
        win::ThrowFileError("read", native,
                            "The file is larger than " + std::to_string(limit / (1024 * 1024)) +
                                " MiB, too large for a configuration file");
    }
    return win::ReadExactly(file, size, native);
}

void CreateFileWithContent(std::u16string_view path, std::string_view bytes, ReadOnly readOnly) {
    const std::wstring native = win::Wide(path);
    // Share mode 0: a file that another program holds makes the create fail
    // before anything of it is emptied.
    UniqueHandle file =
        win::OpenUnshared(native, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, "create");
    try {
        win::WriteAll(file, bytes, native);
        if (readOnly == ReadOnly::kYes) {
            FILE_BASIC_INFO basic{};  // times of 0 are left as they are
            basic.FileAttributes = FILE_ATTRIBUTE_READONLY;
            if (!SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic))
                win::ThrowError("write", native, GetLastError());
        }
        win::Flush(file, native);
    } catch (const FileError&) {
        // Made or emptied here, it holds part of the text at most, which no
        // move may ever take for the file.
        file.Close();
        SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(native.c_str());
        throw;
    }
}

std::optional<ReadOnlyMark> FindReadOnlyMark(std::u16string_view path) {
    DWORD error = ERROR_SUCCESS;
    const auto attributes = win::AttributesOf(win::LookupName(win::Wide(path)), error);
    if (!attributes || (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (*attributes & FILE_ATTRIBUTE_READONLY) == 0)
        return std::nullopt;
    return ReadOnlyMark{*attributes};
}

bool IsOnReadOnlyFileSystem(std::u16string_view folder) noexcept {
    try {
        wchar_t volume[win::kMaxPathUnits] = {};
        DWORD flags = 0;
        return GetVolumePathNameW(win::Wide(folder).c_str(), volume,
                                  static_cast<DWORD>(win::kMaxPathUnits)) &&
               GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
               (flags & FILE_READ_ONLY_VOLUME) != 0;
    } catch (...) {
        return false;
    }
}

void RemoveFile(std::u16string_view path) noexcept {
    DeleteFileW(win::Wide(path).c_str());
}

std::u16string TargetPath(std::u16string_view path) {
    const std::wstring native = win::Wide(path);
    const std::wstring name = win::LookupName(native);
    // Only a link of the file's own leads elsewhere: a link among its
    // folders is followed by every call on the path alike.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return std::u16string(path);
    const UniqueHandle file(CreateFileW(
        name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.ok()) return std::u16string(path);
    std::wstring final(win::kMaxPathUnits, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(file.get(), final.data(),
                                                  static_cast<DWORD>(final.size()), 0);
        if (n == 0) return std::u16string(path);
        if (n < final.size()) {
            final.resize(n);
            break;
        }
        final.resize(n);
    }
    // Back from the "\\?\" form to the one the user knows.
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) return win::Utf16(L"\\\\" + final.substr(8));
    if (final.rfind(L"\\\\?\\", 0) == 0) return win::Utf16(final.substr(4));
    return win::Utf16(final);
}

std::u16string CreateSaveFolder(std::u16string_view tag) {
    const std::wstring base = win::JoinPath(win::Wide(TempFolder()), kProgramFolder);
    if (!CreateDirectoryW(base.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        win::ThrowError("create", base, GetLastError());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring folder = win::JoinPath(
            base, std::wstring(kSaveFolderPrefix) + win::Wide(tag) + L"-" + win::RandomSuffix());
        if (CreateDirectoryW(folder.c_str(), nullptr)) return win::Utf16(folder);
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            win::ThrowError("create", folder, GetLastError());
    }
    win::ThrowError("create", base, ERROR_ALREADY_EXISTS);
}

std::vector<std::u16string> SaveFolders(std::u16string_view tag) {
    std::vector<std::u16string> found;
    std::wstring base;
    try {
        base = win::JoinPath(win::Wide(TempFolder()), kProgramFolder);
    } catch (const FileError&) {
        return found;
    }
    WIN32_FIND_DATAW entry{};
    const std::wstring pattern =
        win::JoinPath(base, std::wstring(kSaveFolderPrefix) + win::Wide(tag) + L"-*");
    const HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            found.push_back(win::Utf16(win::JoinPath(base, entry.cFileName)));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return found;
}

void RemoveSaveFolder(std::u16string_view folder) noexcept {
    const std::wstring native = win::Wide(folder);
    WIN32_FIND_DATAW entry{};
    const HANDLE search = FindFirstFileW(win::JoinPath(native, L"*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
            const std::wstring file = win::JoinPath(native, entry.cFileName);
            SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(file.c_str());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(native.c_str());
}

namespace {

win::ShellFileOperation shellFileOperation = nullptr;

// The codes that the shell's move kept from before Win32 errors (DE_SAMEFILE
// to DE_ERROR_MAX): FormatMessage knows other errors by those numbers.
bool IsShellsOwnCode(int result) {
    return (result >= 0x71 && result <= 0x88) || result == 0xB7 || result == 0x402 ||
           result == 0x10000 || result == 0x10074;
}

std::string Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

namespace win {

ElevationPrompt ElevationPromptOfThisUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return ElevationPrompt::kCredentials;
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size = 0;
    const bool known =
        GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size) != FALSE;
    CloseHandle(token);
    if (!known) return ElevationPrompt::kCredentials;
    switch (type) {
        case TokenElevationTypeLimited:
            // An administrator whose rights UAC holds back until Yes.
            return ElevationPrompt::kConsent;
        case TokenElevationTypeFull:
            return ElevationPrompt::kNone;
        default:
            break;
    }
    // No split token: an administrator without UAC is asked nothing; any
    // other user is asked for an administrator's password.
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    BOOL member = FALSE;
    if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                 0, 0, 0, 0, &administrators)) {
        if (!CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
        FreeSid(administrators);
    }
    return member ? ElevationPrompt::kNone : ElevationPrompt::kCredentials;
}

std::string ShellMoveFailure(int result, bool aborted, ElevationPrompt prompt) {
    if (aborted || result == ERROR_CANCELLED || result == 0x75 /* DE_OPCANCELLED */) {
        switch (prompt) {
            case ElevationPrompt::kConsent:
                return "The request for administrator rights was refused at the prompt, so "
                       "nothing was changed.";
            case ElevationPrompt::kCredentials:
                return "No administrator's password was given at the prompt, so nothing was "
                       "changed.";
            case ElevationPrompt::kNone:
                break;
        }
        return "The move was cancelled, so nothing was changed.";
    }
    if (result == 0)
        return "The shell reported the move done, but the saved text is still where it was.";
    if (IsShellsOwnCode(result))
        return "The shell could not move the saved text over the file (its error " + Hex(result) +
               ").";
    return "The shell could not move the saved text over the file: " +
           Sentence(static_cast<DWORD>(result)) + ".";
}

void SetShellFileOperation(ShellFileOperation operation) {
    shellFileOperation = operation;
}

}  // namespace win

// The shell asks for administrator rights where the destination needs them,
// in a window owned by the one the user works in (the Save runs from the main
// window). It takes no relative paths: its working folder is its own.
MoveOutcome MoveFileOver(std::u16string_view source, std::u16string_view destination) {
    std::wstring from = win::FullPath(win::Wide(source));
    std::wstring to = win::FullPath(win::Wide(destination));
    if (win::IsTooLong(from) || win::IsTooLong(to))
        return {false, "The shell cannot move a file whose path is longer than " +
                           std::to_string(win::kMaxPathUnits - 1) + " characters."};
    if (win::IsDeviceName(from) || win::IsDeviceName(to))
        return {false, "The path names a device, which the shell does not move files over."};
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
    // gone and the user did not stop it. The request for rights waits on the
    // user: the window keeps drawing meanwhile.
    int result = 0;
    HRESULT com = S_OK;
    RunBlockingStep([&] {
        // The shell's move is COM's: a window's thread has it, a thread of
        // its own needs it.
        com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        if (FAILED(com) && com != RPC_E_CHANGED_MODE) return;
        result =
            (shellFileOperation != nullptr ? shellFileOperation : SHFileOperationW)(&operation);
        if (SUCCEEDED(com)) CoUninitialize();
    });
    from.pop_back();
    if (FAILED(com) && com != RPC_E_CHANGED_MODE)
        return {false, "The shell's move could not be started: " +
                           win::Sentence(static_cast<DWORD>(com)) + "."};
    if (!operation.fAnyOperationsAborted && !win::Exists(from)) return {true, {}};
    return {false, win::ShellMoveFailure(result, operation.fAnyOperationsAborted != FALSE,
                                         win::ElevationPromptOfThisUser())};
}

// Windows keeps such copies for files on the system's drive, under the path
// less its drive: C:\Program Files (x86)\NCSOFT\Aion\system.cfg has its copy
// at %LOCALAPPDATA%\VirtualStore\Program Files (x86)\NCSOFT\Aion\system.cfg,
// named in full, never by the short names of its folders.
std::optional<std::u16string> FindVirtualStoreCopy(std::u16string_view path) {
    std::wstring full = win::FullPath(win::Wide(path));
    if (const DWORD length = GetLongPathNameW(full.c_str(), nullptr, 0); length > 0) {
        std::wstring longPath(length, L'\0');
        const DWORD written = GetLongPathNameW(full.c_str(), longPath.data(), length);
        if (written > 0 && written < length) full.assign(longPath, 0, written);
    }
    wchar_t windows[MAX_PATH] = {};
    const UINT windowsLength = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    const auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c; };
    if (windowsLength < 2 || windowsLength >= MAX_PATH || full.size() < 3 || full[1] != L':' ||
        full[2] != L'\\' || upper(full[0]) != upper(windows[0]))
        return std::nullopt;

    wchar_t local[MAX_PATH] = {};
    const DWORD localLength = GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
    if (localLength == 0 || localLength >= MAX_PATH) return std::nullopt;
    std::wstring copy(local, localLength);
    if (copy.back() != L'\\') copy += L'\\';
    copy += L"VirtualStore";
    copy += full.substr(2);
    DWORD error = ERROR_SUCCESS;
    const auto attributes = win::AttributesOf(win::LookupName(copy), error);
    if (!attributes || (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    return win::Utf16(copy);
}

}  // namespace platform
