// The checks before a save, written once: the window asks a question where
// one applies, and a command of the command line refuses the save unless its
// option allows it. Both reach them here, and neither through the other.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"

// The first lines of the file, kept as plain text; the caption asks users not
// to change them, and every window marks them.
inline constexpr std::size_t kHeaderLineCount = 3;

// What a save might lose, in the order the checks run.
enum class SaveRisk {
    kUnstorableCharacters,  // characters that would not come back as themselves
    kHeaderChanged,         // the first three lines are not the file's
    kClientRunning,         // the game writes its settings over the file at exit
    kMarkedReadOnly,        // the user marked the file read-only
    kChangedOnDisk,         // another program wrote the file since it was read
};

struct SaveRiskFound {
    SaveRisk risk;
    // For kUnstorableCharacters: the characters, in order.
    std::vector<UnstorableCharacter> characters;
};

// The file as this program last loaded or saved it, which a save is checked
// against.
struct FileAsRead {
    // Its first kHeaderLineCount lines, or fewer.
    ConfigLines header;
    std::string storedBytes;
};
FileAsRead FileAsReadOf(const ConfigLines& lines, std::string storedBytes);

// Runs the checks before a save of `lines` into the file at `path`, and
// hands every risk that applies to `accept`, which says whether the save may
// go on. The file is looked at again for each check, as late as the one
// before it allows. What the writer is to do when every risk was accepted:
// the read-only mark, and the content it may replace (the file's as loaded,
// or as found now where the user accepted that); nothing at the first risk
// refused.
using ClientProbe = std::function<bool()>;
std::optional<SaveRequest> CheckBeforeSave(std::u16string_view path, const ConfigLines& lines,
                                           const FileAsRead& file,
                                           const ClientProbe& isClientRunning,
                                           const std::function<bool(const SaveRiskFound&)>& accept);

// How many characters the text about characters that the file cannot hold
// names; it counts the rest.
inline constexpr std::size_t kMaxNamedCharacters = 5;

// What is wrong with a save that would not store every character as itself:
// the code page, and the first kMaxNamedCharacters characters, each on a
// line of its own (CR LF between them).
std::u16string UnstorableCharactersText(const std::vector<UnstorableCharacter>& found,
                                        unsigned codePage);
