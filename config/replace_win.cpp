// Replacing a file's content, in the order a crash may cut it:
//
//   1. the new content goes into a temporary file beside the file, which
//      first takes the file's access list and attributes (a read-only mark
//      included), and is flushed and closed;
//   2. only then is it renamed to a name that marks it whole;
//   3. that name is renamed over the file in one step, written through.
//
// NTFS makes step 3 atomic, so the file holds its old bytes or its new ones
// whenever the process or the machine dies. A file marked read-only cannot be
// renamed over, so there step 3 is two: the file is moved aside under a name
// of ours with the whole file's suffix, then the whole file takes its name.
// Cut off between the two, the pair tells the next load that the save itself
// took the file away, and the load puts the whole file in its place. A whole
// file alone beside a missing file proves nothing of the kind (the user may
// have removed the file long after a save died), so it is only offered back
// (FindUnclaimedSave). Every file a save makes is named as this program's, so
// that a later load or save removes its own leftovers and only those, and
// never while the file itself is missing: one of them may then be the only
// copy of the content.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "config/own_files.h"
#include "config/platform.h"
#include "config/win_files.h"

namespace platform {

namespace {

using win::UniqueHandle;

std::wstring TempPrefix(const std::wstring& name) {
    return win::Wide(own_files::TempPrefix(win::Utf16(name)));
}

// Only a file whose content is complete and flushed carries this prefix: only
// such a file may stand in for a configuration file that has gone missing.
std::wstring WholePrefix(const std::wstring& name) {
    return win::Wide(own_files::WholePrefix(win::Utf16(name)));
}

// The file that the open handle reaches, links resolved, in the "\\?\" form:
// a link stays a link, and the file it points to is the one replaced.
std::wstring FinalPathOf(const UniqueHandle& file, const std::wstring& path) {
    std::wstring final(win::kMaxPathUnits, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(file.get(), final.data(),
                                                  static_cast<DWORD>(final.size()), 0);
        if (n == 0) return win::ExtendedPath(win::FullPath(path));
        if (n < final.size()) {
            final.resize(n);
            return final;
        }
        final.resize(n);
    }
}

// The attributes that a user may have set on the file and that the new one
// takes over. The read-only mark comes along only where the save was told to
// keep it; otherwise the file could not have been opened for writing.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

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
    win::ThrowFileError("write", path,
                        "Its permissions cannot be given to the new content (" +
                            win::Sentence(error) + "), so it was left as it was");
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

// The attributes come from the look before the open where it had them (a
// link's are its target's, the file that the handle holds): the lock does not
// keep them, as anyone may set a file's attributes while another holds it,
// so a second look would not be a surer one.
Traits TraitsOf(const UniqueHandle& file, std::optional<DWORD> named, const std::wstring& path) {
    Traits traits;
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (named) {
        attributes = *named;
    } else if (GetFileInformationByHandle(file.get(), &info)) {
        attributes = info.dwFileAttributes;
    }
    if (attributes == INVALID_FILE_ATTRIBUTES) win::ThrowError("write", path, GetLastError());
    traits.attributes = attributes & kKeptAttributes;
    if (KeepsAccessLists(file)) traits.security = SecurityOf(file, path);
    return traits;
}

// Removes a file of ours, which may carry the read-only mark of the file it
// was made for.
void RemoveOurs(const std::wstring& path) noexcept {
    if (DeleteFileW(path.c_str())) return;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
        DeleteFileW(path.c_str());
}

// A new file of ours beside the target: written under a temporary name,
// named whole once its content is complete, then renamed over the target.
// It is removed again unless it took the target's place, or the target has
// gone, when it may hold the only copy of the content.
class NewFile {
  public:
    // Made with the target's attributes but its read-only mark (Finish), so
    // that they cost no call of their own.
    NewFile(const std::wstring& target, const std::wstring& shownPath, DWORD attributes)
        : folder_(win::FolderOf(target)),
          name_(win::NameOf(target)),
          shownPath_(shownPath),
          attributes_(attributes) {
        const DWORD unmarked = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = win::JoinPath(folder_, TempPrefix(name_) + win::RandomSuffix());
            handle_ = UniqueHandle(CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                               unmarked != 0 ? unmarked : FILE_ATTRIBUTE_NORMAL,
                                               nullptr));
            if (handle_.ok()) return;
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                win::ThrowError("write", shownPath_, error);
        }
        win::ThrowError("write", shownPath_, ERROR_FILE_EXISTS);
    }
    ~NewFile() {
        handle_.Close();
        if (!kept_) RemoveOurs(path_);
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    const UniqueHandle& handle() const { return handle_; }

    // Before the content is written, so that a file that cannot look like
    // the target costs no write.
    // The read-only mark comes last, in Finish: Wine keeps the other
    // attributes where a file that is read-only can no longer have them set.
    // A new file is marked for archiving whatever it is made with; only a
    // target without that mark needs it taken off.
    void TakeOn(Traits& traits) {
        if (!traits.security.empty()) GiveSecurity(traits.security.data());
        if ((attributes_ & FILE_ATTRIBUTE_ARCHIVE) == 0)
            SetAttributes(attributes_ & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }

    // Flushed with its attributes and security, and closed.
    void Finish() {
        if ((attributes_ & FILE_ATTRIBUTE_READONLY) != 0) SetAttributes(attributes_);
        win::Flush(handle_, shownPath_);
        handle_.Close();
    }

    // Only a file whose whole content is on the disk carries this name, so
    // that a load may put it in the place of a file that has gone missing.
    void MarkWhole() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::wstring suffix = win::RandomSuffix();
            const std::wstring whole = win::JoinPath(folder_, WholePrefix(name_) + suffix);
            if (MoveFileExW(path_.c_str(), whole.c_str(), MOVEFILE_WRITE_THROUGH)) {
                path_ = whole;
                suffix_ = suffix;
                return;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                win::ThrowError("write", shownPath_, error);
        }
        win::ThrowError("write", shownPath_, ERROR_FILE_EXISTS);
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
        if (!win::Exists(target)) kept_ = true;
        win::ThrowError("write", shownPath_, error);
    }

    // A file marked read-only is not renamed over: it is moved aside under
    // the name that pairs it with this whole file, and this one takes its
    // name. The file is never unmarked on the way.
    void PutInPlaceOfMarked(const std::wstring& target) {
        const std::wstring aside =
            win::JoinPath(folder_, win::Wide(own_files::OldPrefix(win::Utf16(name_))) + suffix_);
        if (!MoveFileExW(target.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH))
            win::ThrowError("write", shownPath_, GetLastError());
        ReachStep(step::kRemoved);
        if (!MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            const DWORD error = GetLastError();
            // The old file goes back, unless something has taken its name.
            if (!MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) kept_ = true;
            win::ThrowError("write", shownPath_, error);
        }
        kept_ = true;
        RemoveOurs(aside);
    }

  private:
    void SetAttributes(DWORD attributes) {
        FILE_BASIC_INFO basic{};  // times of 0 are left as they are
        basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(handle_.get(), FileBasicInfo, &basic, sizeof basic))
            win::ThrowError("write", shownPath_, GetLastError());
    }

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
    std::wstring suffix_;
    DWORD attributes_ = 0;
    UniqueHandle handle_;
    bool kept_ = false;
};

// --- Leftovers ---------------------------------------------------------------

// What an entry of the folder of the file `name` is to a save of that file.
// Only plain files of exactly our names are ours: a user's file of a like
// name, or a folder or link of ours, is not.
own_files::Kind KindOf(const WIN32_FIND_DATAW& found, const std::wstring& name) {
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return own_files::Kind::kNone;
    return own_files::KindOfName(win::Utf16(found.cFileName), win::Utf16(name));
}

// Calls `visit` with every file of ours beside the file `name` in `folder`.
template <typename Visit>
void ForEachOfOurs(const std::wstring& folder, const std::wstring& name, Visit visit) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(win::JoinPath(folder, L".*").c_str(), FindExInfoBasic,
                                           &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const own_files::Kind kind = KindOf(found, name);
        if (kind != own_files::Kind::kNone) visit(kind, found);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Files of ours beside `target`, left by a save that died. Only while the
// target exists: with the target missing, one of them may be the only copy
// of its content. One that a running save still holds cannot be deleted, and
// stays.
void RemoveStale(const std::wstring& target) noexcept {
    try {
        const std::wstring folder = win::FolderOf(target);
        ForEachOfOurs(folder, win::NameOf(target),
                      [&](own_files::Kind, const WIN32_FIND_DATAW& found) {
                          RemoveOurs(win::JoinPath(folder, found.cFileName));
                      });
    } catch (...) {
        // Only tidying: the load or the save goes on without it.
    }
}

// The suffix of a name of ours: what pairs a file moved aside with the
// whole file that was to take its place.
std::wstring SuffixOf(const std::wstring& name) {
    return name.substr(name.size() - own_files::kSuffixLength);
}

struct Leftovers {
    // The newest whole file, and when its content was written.
    std::optional<std::wstring> newestWhole;
    FILETIME newestTime{};
    // The whole file whose save moved the file itself aside and died before
    // it could take the file's name.
    std::optional<std::wstring> wholeOfInterruptedSwap;
};

// What saves of the missing file `name` left beside it in `folder`.
Leftovers LeftoversOf(const std::wstring& folder, const std::wstring& name) {
    Leftovers found;
    std::vector<std::wstring> whole;
    std::vector<std::wstring> movedAside;
    ForEachOfOurs(folder, name, [&](own_files::Kind kind, const WIN32_FIND_DATAW& entry) {
        if (kind == own_files::Kind::kOld) movedAside.push_back(SuffixOf(entry.cFileName));
        if (kind != own_files::Kind::kWhole) return;
        whole.push_back(entry.cFileName);
        if (!found.newestWhole || CompareFileTime(&entry.ftLastWriteTime, &found.newestTime) > 0) {
            found.newestWhole = entry.cFileName;
            found.newestTime = entry.ftLastWriteTime;
        }
    });
    for (const std::wstring& candidate : whole) {
        if (std::find(movedAside.begin(), movedAside.end(), SuffixOf(candidate)) !=
            movedAside.end())
            found.wholeOfInterruptedSwap = candidate;
    }
    return found;
}

// Puts the whole file `whole` of ours in the place of the missing `target`
// (in the "\\?\" form; `shownPath` is the path the user knows). False when a
// file has come there meanwhile: that one stands.
bool PutInPlaceOfMissing(const std::wstring& target, const std::wstring& whole,
                         const std::wstring& shownPath) {
    const std::wstring folder = win::FolderOf(target);
    // Another program may give the file its name before the move does.
    ReachStep(step::kRestoring);
    if (!MoveFileExW(win::JoinPath(folder, whole).c_str(), target.c_str(),
                     MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
        win::ThrowFileError(
            "restore", shownPath,
            "It went missing during a save, and the whole new content that the save "
            "left beside it, in \"" +
                ToUtf8(win::Utf16(whole)) + "\", cannot take its place: " + win::Sentence(error));
    }
    RemoveStale(target);
    return true;
}

// The missing file's path in the "\\?\" form, or nothing where `path` names
// no file that could be put back: a path without a folder, a device, or a
// name that something still has (a link whose target is gone, a name that
// cannot be looked at).
std::optional<std::wstring> MissingFile(std::u16string_view path) {
    // A path without a folder names no configuration file (ConfigFileExists).
    if (!HasFolder(path)) return std::nullopt;
    const std::wstring native = win::Wide(path);
    const std::wstring full = win::FullPath(native);
    if (win::IsDeviceName(full)) return std::nullopt;
    // GetFileAttributesW sees a link itself, not its target.
    if (GetFileAttributesW(win::LookupName(native).c_str()) != INVALID_FILE_ATTRIBUTES ||
        !win::MeansAbsent(GetLastError()))
        return std::nullopt;
    return win::ExtendedPath(full);
}

// When a file was written, in local time, as a person reads it.
std::u16string LocalTimeText(const FILETIME& written) {
    FILETIME local{};
    SYSTEMTIME time{};
    if (!FileTimeToLocalFileTime(&written, &local) || !FileTimeToSystemTime(&local, &time))
        return u"an unknown date";
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", time.wYear, time.wMonth, time.wDay,
                  time.wHour, time.wMinute);
    return FromUtf8(text);
}

}  // namespace

void ReplaceFileContent(std::u16string_view path, std::string_view bytes,
                        MarkedReadOnly markedReadOnly,
                        std::optional<std::string_view> expectedContent) {
    const std::wstring native = win::Wide(path);
    const std::wstring full = win::FullPath(native);
    // The name's own attributes, a link not followed: whether the file
    // carries the read-only mark, and whether the name is a link, whose
    // target is the file that is replaced.
    DWORD lookupError = ERROR_SUCCESS;
    const std::optional<DWORD> named =
        win::AttributesOf(win::LookupName(native, full), lookupError);
    const bool marked = named && (*named & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                        (*named & FILE_ATTRIBUTE_READONLY) != 0;
    // The open for writing decides, as a write in place would; a file that
    // its user marked read-only, and that the save was told to keep so, is
    // only read, and the new content takes the mark with it.
    const bool keepMark = markedReadOnly == MarkedReadOnly::kSaveAndMarkAgain && marked;
    const DWORD access = keepMark          ? GENERIC_READ
                         : expectedContent ? GENERIC_READ | GENERIC_WRITE
                                           : GENERIC_WRITE;
    UniqueHandle file = win::OpenUnshared(native, full, access, OPEN_EXISTING, "open");
    ReachStep(step::kOpened);
    // Held without sharing, the file cannot change between this look and the
    // handle's close just before the rename: what the save was checked
    // against is what it replaces, or it does not happen.
    if (expectedContent &&
        (win::SizeOf(file, native) != expectedContent->size() ||
         win::ReadExactly(file, expectedContent->size(), native) != *expectedContent))
        throw FileChangedError("The file was changed by another program while it was being saved");
    // Any name but a link's own is the file's: it is renamed over as given.
    const std::wstring target = !named || (*named & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                                    ? FinalPathOf(file, native)
                                    : win::ExtendedPath(full);
    Traits traits = TraitsOf(file, named, native);
    RemoveStale(target);

    NewFile temp(target, native, traits.attributes);
    temp.TakeOn(traits);
    win::WriteAll(temp.handle(), bytes, native);
    temp.Finish();
    // The rename over the file fails while it is open here.
    file.Close();
    ReachStep(step::kWritten);
    temp.MarkWhole();
    ReachStep(step::kStaged);
    if ((traits.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        temp.PutInPlaceOfMarked(target);
    } else {
        temp.PutInPlace(target);
    }
    ReachStep(step::kReplaced);
}

// A save here never rewrites the file in place, so there is no old content to
// put back. The path may name nothing any more: the folder to look in comes
// from its text.
RecoveryReport RecoverInterruptedSave(std::u16string_view path) {
    const std::optional<std::wstring> missing = MissingFile(path);
    if (!missing) {
        if (!HasFolder(path)) return {};
        const std::wstring native = win::Wide(path);
        if (win::IsDeviceName(win::FullPath(native))) return {};
        const UniqueHandle file(CreateFileW(win::LookupName(native).c_str(), FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                            nullptr));
        if (file.ok()) RemoveStale(FinalPathOf(file, native));
        return {};
    }
    const Leftovers left = LeftoversOf(win::FolderOf(*missing), win::NameOf(*missing));
    // Nothing of ours is removed otherwise: a file of ours may still be the
    // only copy of what the user saved.
    if (!left.wholeOfInterruptedSwap ||
        !PutInPlaceOfMissing(*missing, *left.wholeOfInterruptedSwap, win::Wide(path)))
        return {};
    return {Recovery::kSavedFileBack};
}

std::optional<UnclaimedSave> FindUnclaimedSave(std::u16string_view path) {
    const std::optional<std::wstring> missing = MissingFile(path);
    if (!missing) return std::nullopt;
    const std::wstring folder = win::FolderOf(*missing);
    const Leftovers left = LeftoversOf(folder, win::NameOf(*missing));
    if (!left.newestWhole) return std::nullopt;
    const std::wstring shown =
        win::JoinPath(win::FolderOf(win::FullPath(win::Wide(path))), *left.newestWhole);
    return UnclaimedSave{win::Utf16(shown), LocalTimeText(left.newestTime)};
}

void PutUnclaimedSaveBack(std::u16string_view path, const UnclaimedSave& save) {
    const std::optional<std::wstring> missing = MissingFile(path);
    if (!missing) return;
    PutInPlaceOfMissing(*missing, win::NameOf(win::Wide(save.path)), win::Wide(path));
}

void DiscardUnclaimedSaves(std::u16string_view path) noexcept {
    try {
        const std::optional<std::wstring> missing = MissingFile(path);
        if (!missing) return;
        const std::wstring folder = win::FolderOf(*missing);
        ForEachOfOurs(folder, win::NameOf(*missing),
                      [&](own_files::Kind kind, const WIN32_FIND_DATAW& found) {
                          if (kind == own_files::Kind::kWhole)
                              RemoveOurs(win::JoinPath(folder, found.cFileName));
                      });
    } catch (...) {
        // Only tidying: what stays is offered again at the next load.
    }
}

// A probe of our own name, made afresh and never one that exists already. The
// system deletes it when its handle closes, also when the process dies first.
bool CanCreateFileIn(std::u16string_view folder) noexcept {
    try {
        if (folder.empty()) return false;
        const std::wstring prefix = win::Wide(own_files::ProbePrefix<std::u16string>());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::wstring probe =
                win::LookupName(win::JoinPath(win::Wide(folder), prefix + win::RandomSuffix()));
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

}  // namespace platform
