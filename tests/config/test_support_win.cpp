/*
 * Implements the Windows-only test helpers: reading and writing files, listing, making and
 * removing folders and links, changing the current folder, recording notices, and reading or
 * changing attributes, access lists and write times. Every path arrives as UTF-8 and goes through
 * Native (UTF-16, with the "\\?\" form once long), so helpers keep working inside folders that
 * LongFolder makes. A failing call throws std::runtime_error whose text ends in the system's own
 * sentence for the error. Destructors and DeniedAccess::Lift never throw: they either report
 * through ADD_FAILURE or leave the result unchecked.
 */
#include "test_support_win.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <stdexcept>

namespace testing_support {

namespace {

// Test paths are full paths; the "\\?\" form lets the helpers make and remove
// files whose paths are longer than the program may take.
std::wstring Native(const std::string& path) {
    // Example: a 270-character "C:\..." path becomes "\\?\C:\...". A path that already starts with
    // two backslashes, such as one already in the "\\?\" form, is left as it is.
    std::wstring wide = Wide(path);
    if (wide.size() >= MAX_PATH && wide.rfind(L"\\\\", 0) != 0) wide = L"\\\\?\\" + wide;
    return wide;
}

std::string Utf8(std::wstring_view wide) {
    // The code treats wchar_t as a 16-bit UTF-16 unit, as it is on Windows, so each unit is copied
    // across unchanged.
    return ToUtf8(std::u16string(wide.begin(), wide.end()));
}

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    // Reads GetLastError here, so callers must call Fail straight after the failing call, before
    // any other call can change it.
    throw std::runtime_error(what + " " + path + ": " + SystemSentence(GetLastError()));
}

// Owns a handle from CreateFileW and closes it on destruction. CreateFileW reports failure as
// INVALID_HANDLE_VALUE rather than null, which is why ok() tests for that value.
class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (ok()) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};

}  // namespace

std::wstring Wide(std::string_view utf8) {
    const std::u16string text = FromUtf8(utf8);
    return std::wstring(text.begin(), text.end());
}

std::string SystemSentence(DWORD error, LANGID language) {
    wchar_t buffer[1024] = {};
    // Language 0 lets FormatMessageW choose the language itself. When the call fails it returns 0,
    // which leaves `text` empty, so the sentence is empty.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, language, buffer, 1024, nullptr);
    // Trims control characters, spaces and full stops from the end, so "Access is denied.\r\n"
    // becomes "Access is denied".
    std::wstring text(buffer, n);
    while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
    return Utf8(text);
}

TempFolder::TempFolder() : path_(PathText(folder_.path())) {}

std::string TempFolder::operator/(std::string_view name) const {
    // Forward slashes in `name` become backslashes, so folder / "a/b" gives path_ + "\a\b".
    return path_ + "\\" + NativePath(name);
}

std::string NativePath(std::string_view path) {
    std::string native(path);
    std::replace(native.begin(), native.end(), '/', '\\');
    return native;
}

void WriteFile(const std::string& path, std::string_view bytes) {
    // CREATE_ALWAYS creates the file or truncates an existing one, and share mode 0 keeps other
    // openers out while it is written.
    const Handle file(CreateFileW(Native(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    // ok() is tested first, so WriteFile is never called on a failed handle. A short write counts
    // as a failure as well.
    if (!file.ok() ||
        !::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) ||
        written != bytes.size())
        Fail("cannot write", path);
}

std::string ReadFile(const std::string& path) {
    const Handle file(CreateFileW(Native(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) Fail("cannot read", path);
    std::string content;
    char buffer[4096];
    DWORD n = 0;
    // Reads in 4096-byte blocks. A read that returns 0 bytes means end of file, and a failing read
    // also ends the loop, returning what was read up to then.
    while (::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr) && n > 0)
        content.append(buffer, n);
    return content;
}

bool Exists(const std::string& path) {
    return GetFileAttributesW(Native(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    // The "*" pattern also yields "." and "..", so an empty folder still produces a first entry;
    // the loop skips both names.
    const HANDLE search = FindFirstFileW((Native(path) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) Fail("cannot list", path);
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(Utf8(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The names are sorted so tests can compare them against fixed vectors whatever order the file
    // system returned.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> SaveLeftoversIn(const std::string& folder) {
    std::vector<std::string> names = ListFolder(folder);
    // Drops the "history" entry, the folder where saves keep versions, so only other leftovers
    // remain.
    std::erase(names, std::string("history"));
    return names;
}

void MakeFolder(const std::string& path) {
    if (!CreateDirectoryW(Native(path).c_str(), nullptr)) Fail("cannot make", path);
}

void RemoveEntry(const std::string& path) {
    const std::wstring native = Native(path);
    const DWORD attributes = GetFileAttributesW(native.c_str());
    // When the attributes cannot be read, the entry is treated as a file, and DeleteFileW then
    // fails with its own error. RemoveDirectoryW removes only empty folders.
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!(folder ? RemoveDirectoryW(native.c_str()) : DeleteFileW(native.c_str())))
        Fail("cannot remove", path);
}

void SetFileSize(const std::string& path, std::uint64_t size) {
    const Handle file(CreateFileW(Native(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    // Moving the file pointer to `size` and then calling SetEndOfFile either grows or truncates
    // the file to exactly `size` bytes.
    if (!file.ok() || !SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(file.get()))
        Fail("cannot resize", path);
}

bool CanMakeFileLinks() {
    // The probe runs once per process, and the static keeps its answer. It fails either when
    // MakeFileLink throws or when the link is not there afterwards.
    static const bool can = [] {
        const TempFolder folder;
        WriteFile(folder / "target", "");
        try {
            MakeFileLink(folder / "target", folder / "link");
        } catch (const std::runtime_error&) {
            return false;
        }
        return Exists(folder / "link");
    }();
    return can;
}

void MakeFileLink(const std::string& target, const std::string& link) {
    // Windows 10 lets users without the privilege make links in developer
    // mode, given this flag; older systems refuse the flag.
    constexpr DWORD kAllowUnprivileged = 0x2;
    // Only the error from the second attempt reaches Fail.
    if (CreateSymbolicLinkW(Native(link).c_str(), Native(target).c_str(), kAllowUnprivileged) ||
        CreateSymbolicLinkW(Native(link).c_str(), Native(target).c_str(), 0))
        return;
    Fail("cannot link", link);
}

InFolder::InFolder(const std::string& folder) {
    wchar_t current[MAX_PATH + 1] = {};
    // When the buffer is too small, GetCurrentDirectoryW returns the size it needs, which is more
    // than MAX_PATH, so that case is refused like a failure.
    const DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, current);
    if (n == 0 || n > MAX_PATH || !SetCurrentDirectoryW(Wide(folder).c_str()))
        Fail("cannot change to", folder);
    previous_ = Utf8(std::wstring_view(current, n));
}

InFolder::~InFolder() {
    // Uses Wide rather than Native, so the folder is restored by its plain path. A failure is
    // reported without throwing from the destructor.
    if (!SetCurrentDirectoryW(Wide(previous_).c_str()))
        ADD_FAILURE() << "cannot change back to " << previous_;
}

std::string SharingViolationSentence() {
    return SystemSentence(ERROR_SHARING_VIOLATION);
}

NoticeRecorder::NoticeRecorder() {
    // The lambda captures `this`, which is why the destructor removes the presenter before the
    // recorder is gone.
    SetNoticePresenter([this](std::u16string_view text) { notices.push_back(ToUtf8(text)); });
}

NoticeRecorder::~NoticeRecorder() {
    SetNoticePresenter(nullptr);
}

DWORD AttributesOf(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Native(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) Fail("no attributes of", path);
    return attributes;
}

void SetAttributes(const std::string& path, DWORD attributes) {
    if (!SetFileAttributesW(Native(path).c_str(), attributes))
        Fail("cannot set attributes of", path);
}

DeniedAccess::DeniedAccess(const std::string& path, DWORD rights) : path_(Native(path)) {
    DWORD size = 0;
    // The first call, with no buffer, only asks for the size. Zero from it means the descriptor
    // could not be read at all.
    GetFileSecurityW(path_.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    previous_.resize(size);
    PSECURITY_DESCRIPTOR before = previous_.data();
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    // oldAcl points into previous_, which therefore has to outlive SetEntriesInAclW.
    PACL oldAcl = nullptr;
    if (size == 0 ||
        !GetFileSecurityW(path_.c_str(), DACL_SECURITY_INFORMATION, before, size, &size) ||
        !GetSecurityDescriptorDacl(before, &present, &oldAcl, &defaulted))
        Fail("cannot read the access list of", path);

    // A denial comes first, then everything that was allowed before.
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
        Fail("no SID for everyone for", path);
    EXPLICIT_ACCESS_W deny{};
    deny.grfAccessPermissions = rights;
    deny.grfAccessMode = DENY_ACCESS;
    deny.grfInheritance = NO_INHERITANCE;
    deny.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    deny.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    deny.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
    PACL acl = nullptr;
    // SetEntriesInAclW puts deny entries ahead of allow entries. When the file had no access list,
    // the new list holds nothing but the denial.
    const DWORD made = SetEntriesInAclW(1, &deny, present ? oldAcl : nullptr, &acl);
    // The new list holds its own copy of the SID, so the SID can be freed as soon as the list is
    // built.
    FreeSid(everyone);
    if (made != ERROR_SUCCESS) throw std::runtime_error("cannot make an access list for " + path);
    SECURITY_DESCRIPTOR descriptor{};
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    const BOOL set = SetFileSecurityW(path_.c_str(), DACL_SECURITY_INFORMATION, &descriptor);
    LocalFree(acl);
    if (!set) Fail("cannot deny access to", path);
}

// Wine cannot give a file back access that it cannot open; the test folder's
// removal takes such a file either way.
DeniedAccess::~DeniedAccess() {
    // previous_ holds only the access list, since it was read with DACL_SECURITY_INFORMATION, so
    // restoring it with the same flag writes back exactly that.
    if (!lifted_) SetFileSecurityW(path_.c_str(), DACL_SECURITY_INFORMATION, previous_.data());
}

void DeniedAccess::Lift() {
    // Setting lifted_ first means the destructor never tries a second restore, even when this one
    // fails.
    if (lifted_) return;
    lifted_ = true;
    if (!SetFileSecurityW(path_.c_str(), DACL_SECURITY_INFORMATION, previous_.data()))
        ADD_FAILURE() << "cannot give back the access to " << Utf8(path_);
}

std::string SecurityOf(const std::string& path) {
    constexpr SECURITY_INFORMATION kWhat =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    const std::wstring native = Native(path);
    DWORD size = 0;
    GetFileSecurityW(native.c_str(), kWhat, nullptr, 0, &size);
    std::vector<unsigned char> descriptor(size);
    wchar_t* text = nullptr;
    // The SDDL text is allocated by the system, so it is copied into `result` before LocalFree
    // releases it.
    if (size == 0 || !GetFileSecurityW(native.c_str(), kWhat, descriptor.data(), size, &size) ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                              kWhat, &text, nullptr))
        Fail("cannot read the security of", path);
    const std::string result = Utf8(text);
    LocalFree(text);
    return result;
}

void GrantAccess(const std::string& path, WELL_KNOWN_SID_TYPE who, DWORD rights,
                 Inheritance inheritance) {
    const std::wstring native = Native(path);
    DWORD size = 0;
    GetFileSecurityW(native.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<unsigned char> before(size);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL oldAcl = nullptr;
    if (size == 0 ||
        !GetFileSecurityW(native.c_str(), DACL_SECURITY_INFORMATION, before.data(), size, &size) ||
        !GetSecurityDescriptorDacl(before.data(), &present, &oldAcl, &defaulted))
        Fail("cannot read the access list of", path);

    // SECURITY_MAX_SID_SIZE is large enough for any SID, so CreateWellKnownSid can fill this stack
    // buffer without a size query first.
    unsigned char sid[SECURITY_MAX_SID_SIZE] = {};
    DWORD sidSize = sizeof sid;
    if (!CreateWellKnownSid(who, nullptr, sid, &sidSize)) Fail("no SID to grant access to", path);
    EXPLICIT_ACCESS_W grant{};
    grant.grfAccessPermissions = rights;
    grant.grfAccessMode = GRANT_ACCESS;
    grant.grfInheritance = NO_INHERITANCE;
    grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    grant.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    grant.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid);
    PACL acl = nullptr;
    if (SetEntriesInAclW(1, &grant, present ? oldAcl : nullptr, &acl) != ERROR_SUCCESS)
        throw std::runtime_error("cannot make an access list for " + path);
    SECURITY_DESCRIPTOR descriptor{};
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    // SE_DACL_PROTECTED is what SDDL shows as "P": the list stops taking entries from its folder.
    if (inheritance == Inheritance::kBlocked)
        SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    const BOOL set = SetFileSecurityW(native.c_str(), DACL_SECURITY_INFORMATION, &descriptor);
    LocalFree(acl);
    if (!set) Fail("cannot grant access to", path);
}

void SetWriteTimeAgo(const std::string& path, int seconds) {
    const Handle file(CreateFileW(Native(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time{};
    time.LowPart = now.dwLowDateTime;
    time.HighPart = now.dwHighDateTime;
    // FILETIME counts 100-nanosecond units, so 60 seconds is 600,000,000 units.
    time.QuadPart -= static_cast<ULONGLONG>(seconds) * 10'000'000;
    const FILETIME then{time.LowPart, time.HighPart};
    // Passing null for the creation and access times leaves them unchanged; only the last write
    // time is set.
    if (!file.ok() || !SetFileTime(file.get(), nullptr, nullptr, &then))
        Fail("cannot set the write time of", path);
}

bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Only Wine's ntdll exports wine_get_version.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool PermissionsApply() {
    const TempFolder folder;
    const std::string probe = folder / "read-only";
    WriteFile(probe, "");
    SetAttributes(probe, FILE_ATTRIBUTE_READONLY);
    const Handle file(CreateFileW(Wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    // The read-only mark is cleared again before returning, so the temporary folder can delete the
    // probe.
    SetAttributes(probe, FILE_ATTRIBUTE_NORMAL);
    return !file.ok();
}

std::string LongFolder(const TempFolder& folder) {
    std::string path = folder.path();
    // Each step adds 41 characters. Starting from a 50-character folder: 50→91→132→173→214→255,
    // and it stops there because 255 + 11 ≥ 260.
    while (path.size() + std::string("\\system.cfg").size() < MAX_PATH) {
        path += "\\" + std::string(40, 'd');
        MakeFolder(path);
    }
    return path;
}

}  // namespace testing_support
