#include <algorithm>
#include <utility>
#include <vector>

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

std::u16string FullPathOf(std::u16string_view path) {
    return platform::FullPath(path);
}

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// A name as a dialog reads it: whatever is not UTF-8 as U+FFFD, a run of
// such places as one (dialogs differ in how many they write for a run).
std::u16string AsShown(std::u16string_view name) {
    std::u16string shown;
    for (char16_t unit : name) {
        if (unit >= 0xDC80 && unit <= 0xDCFF) unit = kReplacement;
        if (unit == kReplacement && !shown.empty() && shown.back() == kReplacement) continue;
        shown += unit;
    }
    return shown;
}

}  // namespace

// Only Linux names hold bytes that are not text, and only '/' parts them.
std::optional<std::u16string> FindNameOnDisk(std::u16string_view shown) {
    if (shown.find(kReplacement) == std::u16string_view::npos) return std::u16string(shown);
    // Name by name from the top, each one that reads with U+FFFD looked up in
    // the folder found so far.
    std::u16string found;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(shown.find(u'/', start), shown.size());
        const std::u16string_view name = shown.substr(start, end - start);
        std::u16string onDisk(name);
        if (name.find(kReplacement) != std::u16string_view::npos) {
            std::vector<std::u16string> matches;
            for (const std::u16string& entry : platform::NamesIn(found.empty() ? u"." : found))
                if (AsShown(entry) == AsShown(name)) matches.push_back(entry);
            if (matches.size() > 1) return std::nullopt;
            if (matches.size() == 1) onDisk = matches.front();
        }
        found += onDisk;
        if (end == shown.size()) return found;
        found += u'/';
        start = end + 1;
    }
}

// A file found has its folder: the folder needs no look of its own.
bool ConfigFileExists(std::u16string_view path) {
    return platform::HasFolder(path) && platform::FileExists(path);
}

std::optional<std::u16string> FindVirtualStoreCopy(std::u16string_view path) {
    return platform::FindVirtualStoreCopy(path);
}

bool ReadConfigFile(ConfigLines& lines) {
    return ReadConfigFile(ConfigPath, lines, nullptr);
}

bool ReadConfigFile(ConfigLines& lines, std::string* storedBytes) {
    return ReadConfigFile(ConfigPath, lines, storedBytes);
}

bool ReadStoredConfigFile(std::string& storedBytes) {
    return ReadStoredConfigFile(ConfigPath, storedBytes);
}

bool ReadStoredConfigFile(std::u16string_view path, std::string& storedBytes) {
    // Before the file is looked for: a save cut off at the wrong moment may
    // have left it missing, with its whole new content beside it.
    const platform::RecoveryReport recovery = platform::RecoverInterruptedSave(path);
    switch (recovery.recovery) {
        case platform::Recovery::kNothing:
            break;
        case platform::Recovery::kOldContentBack:
            ShowNotice(kRestoredNotice);
            break;
        case platform::Recovery::kSavedFileBack:
            ShowNotice(kSavedFileBackNotice);
            break;
    }
    if (!ConfigFileExists(path)) {
        // Quoted exactly on purpose: the words players know this editor by.
        ShowNotice(u"system.cfg file not found, make sure Aion path is correctly set");
        return false;
    }
    // Throws when the file cannot be opened or read whole.
    storedBytes = platform::ReadWholeFile(path, kMaxConfigFileSize);
    return true;
}

bool ReadConfigFile(std::u16string_view path, ConfigLines& lines, std::string* storedBytes) {
    // Nothing partial is ever decoded.
    std::string bytes;
    if (!ReadStoredConfigFile(path, bytes)) return false;
    DecodeConfigBytes(bytes, lines);
    if (storedBytes != nullptr) *storedBytes = std::move(bytes);
    return true;
}

std::optional<UnclaimedSave> FindUnclaimedSave(std::u16string_view path) {
    return platform::FindUnclaimedSave(path);
}

void SettleUnclaimedSave(std::u16string_view path, const UnclaimedSave& save,
                         UnclaimedSaveChoice choice) {
    switch (choice) {
        case UnclaimedSaveChoice::kPutBack:
            platform::PutUnclaimedSaveBack(path, save);
            break;
        case UnclaimedSaveChoice::kDiscard:
            platform::DiscardUnclaimedSaves(path);
            break;
    }
}
