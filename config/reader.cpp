#include <utility>

#include "config/config_file.h"
#include "config/platform.h"

std::u16string ConfigPath;

namespace {

constexpr std::u16string_view kRestoredNotice =
    u"The last save of this file was interrupted before it ended.\r\n"
    u"The file has been given back the content it had before that save.";
constexpr std::u16string_view kSavedFileBackNotice =
    u"The last save of this file was interrupted after its new content was written whole, "
    u"and the file was missing.\r\n"
    u"The file has been put back with the content of that save.";

}  // namespace

bool ConfigFileExists(std::u16string_view path) {
    return platform::FolderExists(platform::FolderPart(path)) && platform::FileExists(path);
}

bool ReadConfigFile(ConfigLines& lines) {
    return ReadConfigFile(lines, nullptr);
}

bool ReadStoredConfigFile(std::string& storedBytes) {
    // Before the file is looked for: a save cut off at the wrong moment may
    // have left it missing, with its whole new content beside it.
    switch (platform::RecoverInterruptedSave(ConfigPath)) {
        case platform::Recovery::kNothing:
            break;
        case platform::Recovery::kOldContentBack:
            ShowNotice(kRestoredNotice);
            break;
        case platform::Recovery::kSavedFileBack:
            ShowNotice(kSavedFileBackNotice);
            break;
    }
    if (!ConfigFileExists(ConfigPath)) {
        ShowNotice(u"system.cfg file not found, make sure Aion path is correctly set");
        return false;
    }
    // Throws when the file cannot be opened or read whole.
    storedBytes = platform::ReadWholeFile(ConfigPath, kMaxConfigFileSize);
    return true;
}

bool ReadConfigFile(ConfigLines& lines, std::string* storedBytes) {
    // Nothing partial is ever decoded.
    std::string bytes;
    if (!ReadStoredConfigFile(bytes)) return false;
    DecodeConfigBytes(bytes, lines);
    if (storedBytes != nullptr) *storedBytes = std::move(bytes);
    return true;
}
