// What the History dialog of both windows shows and does, written once: the
// kept versions of the loaded file (config/history.h), newest first, with the
// file as it is on disk now where the game wrote something no version holds;
// the lines in which a chosen one differs from the editor's text; and Open,
// which puts its text into the editor as unsaved text. The windows draw the
// list, the differences and the buttons.
//
// Calling sequence: the window's Ctrl+H or context menu runs
// KeyCommand::History (only once a file is loaded); the window makes a
// HistoryBrowser on its shell's commands, which lists the versions and names
// once any record it skipped; it shows Entries(), and DifferenceText of the
// entry selected; Open(entry) when the player asks for it, then it closes.
// Reading a record may throw FileError: the window's guard reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "config/history.h"
#include "ui/commands.h"

inline constexpr std::u16string_view kHistoryTitle = u"History";
inline constexpr std::u16string_view kHistoryMenuItem = u"History\u2026";
inline constexpr std::u16string_view kHistoryOnDiskNow = u"on disk now";
inline constexpr std::u16string_view kHistoryOpenAnswer = u"Open";
inline constexpr std::u16string_view kHistoryCloseAnswer = u"Close";
inline constexpr std::u16string_view kHistoryNoVersions =
    u"No earlier version of this file has been kept yet: each save keeps the file as it was "
    u"before it.";
inline constexpr std::u16string_view kHistoryNoDifference = u"The same as the editor's text.";

// --- The difference between two texts, line by line -----------------------------

// One line that differs: in the editor's text and not in the version
// (kRemoved: Open takes it away), or in the version and not in the editor's
// text (kAdded: Open brings it). `line` counts from 1 in its own text.
struct DiffRow {
    enum class Side { kRemoved, kAdded };
    Side side;
    std::size_t line;
    std::u16string text;
    bool operator==(const DiffRow&) const = default;
};

// The lines to go from `from` to `to`, in the order of the texts, removed
// lines before the added ones that take their place: a longest common
// subsequence of the lines once the common start and end are set aside.
// Where what is left is larger than `maxCells` lines times lines, the
// middle is given whole as removed, then added, so that time and memory
// stay bounded however large the files.
inline constexpr std::size_t kMaxDiffCells = std::size_t{1} << 22;
std::vector<DiffRow> LineDiff(const ConfigLines& from, const ConfigLines& to,
                              std::size_t maxCells = kMaxDiffCells);

// The rows as the dialog shows them, one line each: "- 12  text" or
// "+ 12  text"; kHistoryNoDifference where there are none. Past `maxRows`
// rows, one last line says how many more there are.
inline constexpr std::size_t kMaxShownDiffRows = 2000;
std::u16string DiffRowText(const DiffRow& row);
std::vector<std::u16string> DifferenceLines(const std::vector<DiffRow>& rows,
                                            std::size_t maxRows = kMaxShownDiffRows);

// "8 192 bytes": a version's size as the list shows it.
std::u16string SizeText(std::uint64_t bytes);

// --- The dialog's list -------------------------------------------------------------

// Where the versions come from: the store of config/history.h, or one that a
// test puts in its place.
struct VersionStore {
    std::function<history::Listing(std::u16string_view path)> list = history::ListVersions;
    std::function<std::string(std::u16string_view path, const history::Version&)> read =
        history::ReadVersion;
};

struct HistoryEntry {
    // kHistoryOnDiskNow, or the local date and time the version was kept.
    std::u16string when;
    std::uint64_t size = 0;
    // The kept version; none for the file on disk now.
    std::optional<history::Version> version;
};

class HistoryBrowser {
  public:
    // Lists the versions of the file that `commands` has loaded, with the
    // file on disk now at the top where its bytes differ from every version
    // kept. Names in one notice the records that the store skipped.
    explicit HistoryBrowser(ConfigCommands& commands, VersionStore store = {});

    const std::vector<HistoryEntry>& Entries() const { return entries_; }
    // What the dialog shows in its list for `entry`: when, and the size.
    std::u16string EntryText(std::size_t entry) const;

    // The lines in which `entry` differs from the editor's text now, as
    // DifferenceLines gives them. Throws FileError where the record cannot
    // be read.
    std::vector<std::u16string> DifferenceText(std::size_t entry);
    // Puts the text of `entry` into the editor as unsaved text
    // (ConfigCommands::PutUnsavedText): nothing is written until a Save.
    void Open(std::size_t entry);

  private:
    // The stored bytes of `entry`, read once.
    const std::string& BytesOf(std::size_t entry);
    ConfigLines LinesOf(std::size_t entry);

    ConfigCommands& commands_;
    VersionStore store_;
    std::u16string path_;
    std::vector<HistoryEntry> entries_;
    // The bytes of each entry once read: the file on disk now is read at once.
    std::vector<std::optional<std::string>> bytes_;
};
