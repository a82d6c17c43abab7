#include <optional>
#include <string>
#include <utility>

#include "config/config_file.h"
#include "config/platform.h"

namespace {

constexpr const char16_t* kWriteAccessPrefix =
    u"Can't get write access to system.cfg file. Try running Kestrel as admin. Err = ";

std::u16string FileNamePart(std::u16string_view path) {
    return std::u16string(path.substr(platform::FolderPart(path).size()));
}

// Whether a file can be created beside the configuration file: the only
// reliable answer to "may this user write here" is to try.
bool CanWriteConfigFolder() {
    return platform::CanCreateFileIn(platform::FolderPart(ConfigPath));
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

bool WriteDirect(const std::string& bytes) {
    try {
        platform::ReplaceFileContent(ConfigPath, bytes);
        return true;
    } catch (const FileError& error) {
        ShowNotice(kWriteAccessPrefix + FromUtf8(error.what()));
        return false;
    }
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
bool WriteThroughTempFolder(const std::string& bytes) {
    ShowNotice(
        u"Can't get direct write access to Aion folder.\r\n"
        u"Please confirm you want to overwrite in the following step");
    std::u16string tempCopy;
    try {
        tempCopy =
            platform::AddTrailingSeparator(platform::GetTempFolder()) + FileNamePart(ConfigPath);
        platform::CreateFileWithContent(tempCopy, bytes);
    } catch (const FileError& error) {
        ShowNotice(u"Fatal error, cannot conitnue: " + FromUtf8(error.what()));
        return false;
    }
    const platform::MoveOutcome move = ShellMoveFile(tempCopy, ConfigPath);
    if (!move.moved) ShowNotice(MoveFailedNotice(move, tempCopy));
    return move.moved;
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

}  // namespace

bool WriteConfigFile(const ConfigLines& lines) {
    return WriteConfigFile(lines, nullptr);
}

bool IsMarkedReadOnly(std::u16string_view path) {
    return platform::FindReadOnlyMark(path).has_value();
}

bool WriteConfigFile(const ConfigLines& lines, std::string* writtenBytes,
                     MarkedReadOnly markedReadOnly) {
    if (!ConfigFileExists(ConfigPath)) {
        ShowNotice(u"Error, system.cfg file not found.");
        return false;
    }
    std::string bytes = EncodeConfigLines(lines);
    // The reader refuses a file this large, so it is never written, and the
    // user is not asked for rights first.
    if (bytes.size() > kMaxConfigFileSize) {
        ShowNotice(TooLargeToSaveNotice(bytes.size()));
        return false;
    }
    const bool canWrite = CanWriteConfigFolder();
    platform::ReachStep("probed");
    std::optional<platform::ReadOnlyMark> mark;
    if (markedReadOnly == MarkedReadOnly::kSaveAndMarkAgain) {
        try {
            mark = platform::FindReadOnlyMark(ConfigPath);
            if (mark) platform::LiftReadOnlyMark(ConfigPath, *mark);
        } catch (const FileError& error) {
            ShowNotice(kWriteAccessPrefix + FromUtf8(error.what()));
            return false;
        }
    }
    const bool written = canWrite ? WriteDirect(bytes) : WriteThroughTempFolder(bytes);
    // Whether the save went through or not: the file stays as its user wants it.
    if (mark) {
        try {
            platform::RestoreReadOnlyMark(ConfigPath, *mark);
        } catch (const FileError& error) {
            ShowNotice(u"The file could not be marked read-only again. " + FromUtf8(error.what()));
        }
    }
    if (written && writtenBytes != nullptr) *writtenBytes = std::move(bytes);
    return written;
}
