#include "config/config_file.h"
#include "config/platform.h"

namespace {

std::u16string FileNamePart(std::u16string_view path) {
    return std::u16string(path.substr(platform::FolderPart(path).size()));
}

// Whether a file can be created beside the configuration file: the only
// reliable answer to "may this user write here" is to try.
bool CanWriteConfigFolder() {
    const std::u16string probe = platform::FolderPart(ConfigPath) + u"testdummyfile";
    try {
        platform::CreateFileWithContent(probe, {});
    } catch (const FileError&) {
        return false;
    }
    platform::RemoveFile(probe);
    return true;
}

// True when the source is gone, moved over the destination.
bool ShellMoveFile(std::u16string_view source, std::u16string_view destination) {
    if (!ConfigFileExists(source)) return false;
    return platform::MoveFileOver(source, destination) && !ConfigFileExists(source);
}

bool WriteDirect(const std::string& bytes) {
    try {
        platform::ReplaceFileContent(ConfigPath, bytes);
        return true;
    } catch (const FileError& error) {
        ShowNotice(
            u"Can't get write access to system.cfg file. Try running Kestrel as admin. Err = " +
            FromUtf8(error.what()));
        return false;
    }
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
    if (!ShellMoveFile(tempCopy, ConfigPath)) {
        ShowNotice(u"Fatal error, movefile failed or was cancelled");
        return false;
    }
    return true;
}

}  // namespace

bool WriteConfigFile(const ConfigLines& lines) {
    if (!ConfigFileExists(ConfigPath)) {
        ShowNotice(u"Error, system.cfg file not found.");
        return false;
    }
    const std::string bytes = EncodeConfigLines(lines);
    return CanWriteConfigFolder() ? WriteDirect(bytes) : WriteThroughTempFolder(bytes);
}
