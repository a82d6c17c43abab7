#include "ui/history_browser.h"

#include <algorithm>
#include <utility>

namespace {

std::u16string NumberText(std::uint64_t number) {
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

// The rows of the lines from `from` and `to` in [fromStart, fromEnd) and
// [toStart, toEnd), which share neither their first nor their last line.
void DiffMiddle(const ConfigLines& from, std::size_t fromStart, std::size_t fromEnd,
                const ConfigLines& to, std::size_t toStart, std::size_t toEnd, std::size_t maxCells,
                std::vector<DiffRow>& rows) {
    const std::size_t n = fromEnd - fromStart;
    const std::size_t m = toEnd - toStart;
    const auto removed = [&](std::size_t i) {
        rows.push_back({DiffRow::Side::kRemoved, i + 1, from[i]});
    };
    const auto added = [&](std::size_t j) {
        rows.push_back({DiffRow::Side::kAdded, j + 1, to[j]});
    };
    if (n == 0 || m == 0 || (n + 1) > maxCells / (m + 1)) {
        for (std::size_t i = fromStart; i < fromEnd; ++i) removed(i);
        for (std::size_t j = toStart; j < toEnd; ++j) added(j);
        return;
    }
    // common[i][j]: the longest common subsequence of the lines from i and
    // from j on, so that the walk below goes forwards.
    const std::size_t width = m + 1;
    std::vector<std::uint32_t> common((n + 1) * width, 0);
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            common[i * width + j] =
                from[fromStart + i] == to[toStart + j]
                    ? common[(i + 1) * width + j + 1] + 1
                    : std::max(common[(i + 1) * width + j], common[i * width + j + 1]);
        }
    }
    std::size_t i = 0;
    std::size_t j = 0;
    // Removed lines go before the added ones that take their place: a
    // removal is taken whenever it loses nothing.
    std::vector<std::size_t> pendingAdded;
    const auto flushAdded = [&] {
        for (const std::size_t line : pendingAdded) added(line);
        pendingAdded.clear();
    };
    while (i < n || j < m) {
        if (i < n && j < m && from[fromStart + i] == to[toStart + j]) {
            flushAdded();
            ++i;
            ++j;
        } else if (i < n && (j == m || common[(i + 1) * width + j] >= common[i * width + j + 1])) {
            removed(fromStart + i);
            ++i;
        } else {
            pendingAdded.push_back(toStart + j);
            ++j;
        }
    }
    flushAdded();
}

}  // namespace

std::vector<DiffRow> LineDiff(const ConfigLines& from, const ConfigLines& to,
                              std::size_t maxCells) {
    std::size_t start = 0;
    while (start < from.size() && start < to.size() && from[start] == to[start]) ++start;
    std::size_t fromEnd = from.size();
    std::size_t toEnd = to.size();
    while (fromEnd > start && toEnd > start && from[fromEnd - 1] == to[toEnd - 1]) {
        --fromEnd;
        --toEnd;
    }
    std::vector<DiffRow> rows;
    DiffMiddle(from, start, fromEnd, to, start, toEnd, maxCells, rows);
    return rows;
}

std::u16string DiffRowText(const DiffRow& row) {
    return (row.side == DiffRow::Side::kRemoved ? u"- " : u"+ ") + NumberText(row.line) + u"  " +
           row.text;
}

std::vector<std::u16string> DifferenceLines(const std::vector<DiffRow>& rows, std::size_t maxRows) {
    if (rows.empty()) return {std::u16string(kHistoryNoDifference)};
    std::vector<std::u16string> lines;
    const std::size_t shown = std::min(rows.size(), maxRows);
    lines.reserve(shown + 1);
    for (std::size_t i = 0; i < shown; ++i) lines.push_back(DiffRowText(rows[i]));
    if (rows.size() > shown)
        lines.push_back(u"\u2026 and " + NumberText(rows.size() - shown) + u" more lines.");
    return lines;
}

std::u16string SizeText(std::uint64_t bytes) {
    // Groups of three digits, apart by a thin space that no locale reads as
    // a decimal point.
    std::u16string digits = NumberText(bytes);
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, u"\u2009");
    return digits + (bytes == 1 ? u" byte" : u" bytes");
}

HistoryBrowser::HistoryBrowser(ConfigCommands& commands, VersionStore store)
    : commands_(commands), store_(std::move(store)), path_(commands.LoadedPath()) {
    history::Listing listing = store_.list(path_);
    if (!listing.skipped.empty()) {
        std::u16string notice;
        for (const std::u16string& sentence : listing.skipped) {
            if (!notice.empty()) notice += u"\r\n";
            notice += sentence;
        }
        ShowNotice(notice);
    }
    for (history::Version& version : listing.versions) {
        HistoryEntry entry{version.keptAtText, version.size, std::move(version)};
        entries_.push_back(std::move(entry));
    }
    bytes_.resize(entries_.size());

    // The game writes the file when it exits; what it wrote is no version,
    // and may be what the player wants back.
    std::optional<std::string> onDisk = ReadConfigFileBytes(path_);
    if (!onDisk) return;
    for (std::size_t entry = 0; entry < entries_.size(); ++entry) {
        // Only a version of the same size can hold the same bytes.
        if (entries_[entry].size != onDisk->size()) continue;
        try {
            if (BytesOf(entry) == *onDisk) return;
        } catch (const FileError&) {
            // A record that cannot be read holds nothing to compare; the
            // error comes when the player picks it.
        }
    }
    entries_.insert(entries_.begin(),
                    HistoryEntry{std::u16string(kHistoryOnDiskNow), onDisk->size(), std::nullopt});
    bytes_.insert(bytes_.begin(), std::move(onDisk));
}

std::u16string HistoryBrowser::EntryText(std::size_t entry) const {
    return entries_.at(entry).when + u"    " + SizeText(entries_.at(entry).size);
}

const std::string& HistoryBrowser::BytesOf(std::size_t entry) {
    std::optional<std::string>& bytes = bytes_.at(entry);
    if (!bytes) bytes = store_.read(path_, *entries_.at(entry).version);
    return *bytes;
}

ConfigLines HistoryBrowser::LinesOf(std::size_t entry) {
    ConfigLines lines;
    DecodeConfigBytes(BytesOf(entry), lines);
    return lines;
}

std::vector<std::u16string> HistoryBrowser::DifferenceText(std::size_t entry) {
    return DifferenceLines(
        LineDiff(ConfigLinesFromEditor(commands_.EditorLines()), LinesOf(entry)));
}

void HistoryBrowser::Open(std::size_t entry) {
    commands_.PutUnsavedText(LinesOf(entry));
}
