#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "config/config_file.h"
#include "config/history.h"
#include "config/platform.h"

namespace {

// The save's messages are quoted exactly on purpose, typos and all ("Kestrel",
// "conitnue"): they are the words that players know this editor by.
// tests/support/program_texts.h writes them out again for the tests.
constexpr const char16_t* kWriteAccessPrefix =
    u"Can't get write access to system.cfg file. Try running Kestrel as admin. Err = ";

// Whether a file can be created beside the configuration file: the only
// reliable answer to "may this user write here" is to try. A link's target
// decides, as it is the file that is replaced.
bool CanWriteConfigFolder(std::u16string_view path) {
    return platform::CanCreateFileIn(platform::FolderOf(platform::TargetPath(path)));
}

// The move with administrator rights, which the system asks for: the shell
// on Windows, pkexec and the move helper on Linux. Moved when the source is
// gone, moved over the destination.
platform::MoveOutcome ShellMoveFile(std::u16string_view source, std::u16string_view destination) {
    if (!ConfigFileExists(source)) return {};
    platform::MoveOutcome outcome = platform::MoveFileOver(source, destination);
    outcome.moved = outcome.moved && !ConfigFileExists(source);
    return outcome;
}

// What names the file in the folders of the copies that its saves keep: a
// hash of its full path, the same from run to run.
std::u16string CopyTag(std::u16string_view path) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : ToUtf8(FullPathOf(path))) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    constexpr char16_t kHex[] = u"0123456789abcdef";
    std::u16string tag;
    for (int shift = 60; shift >= 0; shift -= 4) tag += kHex[(hash >> shift) & 0xF];
    return tag;
}

// Copies that earlier saves of the file through the temporary folder kept
// when they failed: the file now holds newer text, or `newest` does, so they
// go. A message only ever names the newest.
void RemoveKeptCopiesOf(std::u16string_view path, std::u16string_view newest = {}) noexcept {
    try {
        for (const std::u16string& folder : platform::SaveFolders(CopyTag(path)))
            if (folder != newest) platform::RemoveSaveFolder(folder);
    } catch (...) {
        // Only tidying: the copies stay for the next save that succeeds.
    }
}

SaveOutcome WriteDirect(std::u16string_view path, const std::string& bytes,
                        const SaveRequest& request) {
    try {
        platform::ReplaceFileContent(path, bytes, request.markedReadOnly, request.expectedBytes);
    } catch (const FileChangedError&) {
        return {false, true, {}};
    } catch (const FileError& error) {
        ShowNotice(kWriteAccessPrefix + FromUtf8(error.what()));
        return {};
    }
    RemoveKeptCopiesOf(path);
    return {true, false, {}};
}

// The system's own words, where the move gave some, say what to mend; the
// copy, where it is still there, holds the user's text.
std::u16string MoveFailedNotice(const platform::MoveOutcome& move, const std::u16string& tempCopy) {
    std::u16string notice = u"Fatal error, movefile failed or was cancelled";
    if (!move.reason.empty()) notice += u"\r\n" + FromUtf8(move.reason);
    if (ConfigFileExists(tempCopy))
        notice += u"\r\nThe saved text is kept in \"" + tempCopy +
                  u"\", ready to be copied over the file.";
    return notice;
}

// The folder needs administrator rights: write the content where the user
// may, then let the system move it over the file, asking for those rights.
// Each save has a folder of its own for its copy, so that no other save
// reads or overwrites it; the copy of a save that fails stays there, named
// in the message, until a later save of the same file succeeds.
SaveOutcome WriteThroughTempFolder(std::u16string_view path, const std::string& bytes,
                                   const SaveRequest& request) {
    // The helper replaces the file with rights of its own, out of reach of
    // this program's lock: the last look at the file is the one before it.
    if (request.expectedBytes && ReadConfigFileBytes(path) != request.expectedBytes)
        return {false, true, {}};
    ShowNotice(
        u"Can't get direct write access to Aion folder.\r\n"
        u"Please confirm you want to overwrite in the following step");
    std::u16string saveFolder;
    std::u16string tempCopy;
    try {
        saveFolder = platform::CreateSaveFolder(CopyTag(path));
        tempCopy = platform::JoinPath(saveFolder, platform::NameOf(path));
        // A file marked read-only travels marked: no moment shows the new
        // content without the mark.
        const bool keepMark =
            request.markedReadOnly == MarkedReadOnly::kSaveAndMarkAgain && IsMarkedReadOnly(path);
        platform::CreateFileWithContent(
            tempCopy, bytes, keepMark ? platform::ReadOnly::kYes : platform::ReadOnly::kNo);
    } catch (const FileError& error) {
        if (!saveFolder.empty()) platform::RemoveSaveFolder(saveFolder);
        ShowNotice(u"Fatal error, cannot conitnue: " + FromUtf8(error.what()));
        return {};
    }
    const platform::MoveOutcome move = ShellMoveFile(tempCopy, path);
    if (!move.moved) {
        if (ConfigFileExists(tempCopy)) RemoveKeptCopiesOf(path, saveFolder);
        ShowNotice(MoveFailedNotice(move, tempCopy));
        return {};
    }
    platform::RemoveSaveFolder(saveFolder);
    RemoveKeptCopiesOf(path);
    return {true, false, {}};
}

// No one may change a file there, so the user is not asked for
// administrator rights.
bool IsOnReadOnlyFileSystem(std::u16string_view path) {
    return platform::IsOnReadOnlyFileSystem(platform::FolderOf(platform::TargetPath(path)));
}

std::u16string ReadOnlyFileSystemNotice(std::u16string_view path) {
    return u"Cannot save: the folder \"" +
           platform::FullPath(platform::FolderOf(platform::TargetPath(path))) +
           u"\" is on a read-only file system (a disk mounted read-only), where no one may change "
           u"a file, not even an administrator. Nothing was written.";
}

// Sizes in bytes, grouped by thousands: a size just past the limit must not
// read as the limit itself, nor be rounded up past it.
std::u16string Bytes(std::size_t size) {
    // Built forward, unit by unit: an insert into the digits makes GCC 12 see
    // an overlapping copy that is not there.
    const std::string digits = std::to_string(size);
    std::u16string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += u',';
        grouped += static_cast<char16_t>(digits[i]);
    }
    return grouped + u" bytes";
}

std::u16string TooLargeToSaveNotice(std::size_t size) {
    return u"Cannot save: the file would take " + Bytes(size) + u", more than the " +
           Bytes(kMaxConfigFileSize) + u" (" + FromUtf8(std::to_string(kMaxConfigFileSize >> 20)) +
           u" MiB) that a configuration file may have. Nothing was written.";
}

// Every save keeps the file as it was just before it, so that the player can
// always go back. The file is replaced only while it holds what the checks
// saw (looked at again under the save's lock), so that is what it replaces;
// without such a look, what it holds now. A version that cannot be kept
// fails the save before the file is touched.
bool KeepReplacedVersion(std::u16string_view path, const SaveRequest& request) {
    std::optional<std::string> read;
    std::string_view current;
    if (request.expectedBytes) {
        current = *request.expectedBytes;
    } else {
        read = ReadConfigFileBytes(path);
        // Not readable by this user (a save with administrator rights): there
        // is nothing of it to keep.
        if (!read) return true;
        current = *read;
    }
    try {
        if (history::KeepVersion(path, current, history::Now()) == history::Kept::kTooLarge)
            ShowNotice(u"The file as it was before this save is larger than " +
                       Bytes(kMaxConfigFileSize) +
                       u" and was not kept as an earlier version. The save goes on.");
    } catch (const FileError& error) {
        ShowNotice(u"Cannot save: the file as it is now could not be kept as an earlier version. " +
                   FromUtf8(error.what()) + u".\r\nNothing was written.");
        return false;
    }
    platform::ReachStep(platform::step::kKept);
    return true;
}

}  // namespace

bool WriteConfigFile(const ConfigLines& lines) {
    return WriteConfigFile(lines, nullptr);
}

bool WriteConfigFile(const ConfigLines& lines, std::string* writtenBytes,
                     MarkedReadOnly markedReadOnly) {
    SaveOutcome outcome = WriteConfigFile(ConfigPath, lines, {markedReadOnly, std::nullopt});
    if (outcome.saved && writtenBytes != nullptr) *writtenBytes = std::move(outcome.writtenBytes);
    return outcome.saved;
}

bool IsMarkedReadOnly(std::u16string_view path) {
    return platform::FindReadOnlyMark(path).has_value();
}

SaveOutcome WriteConfigFile(std::u16string_view path, const ConfigLines& lines,
                            const SaveRequest& request) {
    if (!ConfigFileExists(path)) {
        ShowNotice(u"Error, system.cfg file not found.");
        return {};
    }
    std::string bytes = EncodeConfigLines(lines);
    // The reader refuses a file this large, so it is never written, and the
    // user is not asked for rights first.
    if (bytes.size() > kMaxConfigFileSize) {
        ShowNotice(TooLargeToSaveNotice(bytes.size()));
        return {};
    }
    const bool canWrite = CanWriteConfigFolder(path);
    platform::ReachStep(platform::step::kProbed);
    if (!canWrite && IsOnReadOnlyFileSystem(path)) {
        ShowNotice(ReadOnlyFileSystemNotice(path));
        return {};
    }
    if (!KeepReplacedVersion(path, request)) return {};
    // The mark stays on the file throughout: the new content arrives with it.
    SaveOutcome outcome =
        canWrite ? WriteDirect(path, bytes, request) : WriteThroughTempFolder(path, bytes, request);
    if (outcome.saved) outcome.writtenBytes = std::move(bytes);
    return outcome;
}
