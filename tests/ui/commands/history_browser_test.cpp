// The History dialog's logic: the line difference it shows, the list with
// the file on disk now, the records skipped, and Open, which leaves the file
// alone until a Save.
#include "ui/history_browser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "commands_fixture.h"

namespace {

using namespace program_texts;

using Side = DiffRow::Side;
using Rows = std::vector<DiffRow>;
using Texts = std::vector<std::u16string>;

// Lets each case be written as one string with \n breaks rather than as a list of lines.
ConfigLines LinesOf(std::u16string_view text) {
    ConfigLines lines;
    SplitConfigText(text, lines);
    return lines;
}

// The from side plays the editor's text and the to side the kept version, so removed rows carry
// editor line numbers and added rows carry version line numbers. The whole row vector is compared,
// so order counts: within a changed block every removal comes before the additions, as the x,y
// then X,Y case shows.
TEST(LineDiffTest, GivesTheLinesRemovedAndAddedInTheirOrder) {
    struct Case {
        const char* name;
        std::u16string_view from;
        std::u16string_view to;
        // The cell bound: once the changed middle needs more cells than this, the diff gives up
        // matching inside it.
        std::size_t maxCells;
        Rows rows;
    };
    // Every case but the bound case runs with kMaxDiffCells.
    const std::size_t all = kMaxDiffCells;
    const Case cases[] = {
        {"the same text", u"a\nb\nc\n", u"a\nb\nc\n", all, {}},
        {"both empty", u"", u"", all, {}},
        {"one value changed",
         u"a\ng = \"1\"\nc\n",
         u"a\ng = \"2\"\nc\n",
         all,
         {{Side::kRemoved, 2, u"g = \"1\""}, {Side::kAdded, 2, u"g = \"2\""}}},
        {"a line added, numbered in the version",
         u"a\nc\n",
         u"a\nb\nc\n",
         all,
         {{Side::kAdded, 2, u"b"}}},
        {"a line taken away, numbered in the editor",
         u"a\nb\nc\n",
         u"a\nc\n",
         all,
         {{Side::kRemoved, 2, u"b"}}},
        {"from nothing", u"", u"a\nb\n", all, {{Side::kAdded, 1, u"a"}, {Side::kAdded, 2, u"b"}}},
        {"to nothing", u"a\n", u"", all, {{Side::kRemoved, 1, u"a"}}},
        {"two changes apart keep what lies between",
         u"a\nb\nc\nd\ne\n",
         u"a\nB\nc\nd\nE\n",
         all,
         {{Side::kRemoved, 2, u"b"},
          {Side::kAdded, 2, u"B"},
          {Side::kRemoved, 5, u"e"},
          {Side::kAdded, 5, u"E"}}},
        {"a line moved",
         u"a\nb\nc\n",
         u"b\nc\na\n",
         all,
         {{Side::kRemoved, 1, u"a"}, {Side::kAdded, 3, u"a"}}},
        {"removed lines before the added that take their place",
         u"s\nx\ny\ne\n",
         u"s\nX\nY\ne\n",
         all,
         {{Side::kRemoved, 2, u"x"},
          {Side::kRemoved, 3, u"y"},
          {Side::kAdded, 2, u"X"},
          {Side::kAdded, 3, u"Y"}}},
        // Past the bound the middle goes whole, even what it shares: the
        // common start and end are still set aside.
        {"past the bound, the middle whole",
         u"s\na\nm\nb\ne\n",
         u"s\nA\nm\nB\ne\n",
         4,
         {{Side::kRemoved, 2, u"a"},
          {Side::kRemoved, 3, u"m"},
          {Side::kRemoved, 4, u"b"},
          {Side::kAdded, 2, u"A"},
          {Side::kAdded, 3, u"m"},
          {Side::kAdded, 4, u"B"}}},
        {"case counts",
         u"g_gamma\n",
         u"G_GAMMA\n",
         all,
         {{Side::kRemoved, 1, u"g_gamma"}, {Side::kAdded, 1, u"G_GAMMA"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LineDiff(LinesOf(c.from), LinesOf(c.to), c.maxCells), c.rows);
    }
}

// Two files of many lines that differ everywhere: the bound keeps the table
// small, and every line still shows.
TEST(LineDiffTest, LargeTextsStayWithinTheBound) {
    ConfigLines from;
    ConfigLines to;
    // The digits cycle 0 to 9, so lines repeat within each side, yet the a and b prefixes keep any
    // line from matching across sides.
    for (int i = 0; i < 5000; ++i) {
        from.push_back(u"a" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
        to.push_back(u"b" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
    }
    // With nothing shared, all 5000 lines are removed and all 5000 added, removals first. So
    // rows[5000] is the first added row, numbered 1 in the version.
    const Rows rows = LineDiff(from, to);
    // ASSERT stops the test here so the indexing below never runs on a shorter vector.
    ASSERT_EQ(rows.size(), 10000u);
    EXPECT_EQ(rows.front(), (DiffRow{Side::kRemoved, 1, u"a0"}));
    EXPECT_EQ(rows[5000], (DiffRow{Side::kAdded, 1, u"b0"}));
}

// A row reads as its sign, a space, its line number, two spaces and its text, so an empty line
// keeps the trailing spaces. A limit of 1 shows one row and counts the other 2 in the closing
// line, and no rows gives the same-as-editor sentence.
TEST(DifferenceLinesTest, ShowsEachRowAndSaysHowManyMore) {
    const Rows rows{{Side::kRemoved, 12, u"g = \"1\""},
                    {Side::kAdded, 12, u"g = \"2\""},
                    {Side::kAdded, 13, u""}};
    EXPECT_EQ(DifferenceLines(rows), (Texts{u"- 12  g = \"1\"", u"+ 12  g = \"2\"", u"+ 13  "}));
    EXPECT_EQ(DifferenceLines(rows, 1), (Texts{u"- 12  g = \"1\"", u"\u2026 and 2 more lines."}));
    EXPECT_EQ(DifferenceLines({}), Texts{u"The same as the editor's text."});
}

// Digits are grouped by threes with U+2009 thin spaces, and only a size of 1 takes the singular,
// e.g. 8192 gives 8, thin space, 192 bytes.
TEST(SizeTextTest, GroupsTheDigits) {
    EXPECT_EQ(SizeText(0), u"0 bytes");
    EXPECT_EQ(SizeText(1), u"1 byte");
    EXPECT_EQ(SizeText(999), u"999 bytes");
    EXPECT_EQ(SizeText(8192), u"8\u2009192 bytes");
    EXPECT_EQ(SizeText(16777216), u"16\u2009777\u2009216 bytes");
}

// A store in memory, newest first, that counts its reads.
struct StoreInMemory {
    using Kept = std::vector<std::pair<std::u16string, std::string>>;  // kept at, bytes
    // The versions are given newest first and numbered from 1 in that order. The size in each
    // listing entry is the byte count.
    explicit StoreInMemory(Kept kept, std::vector<std::u16string> skippedRecords = {})
        : versions(std::move(kept)), skipped(std::move(skippedRecords)) {}

    Kept versions;
    std::vector<std::u16string> skipped;
    std::u16string listedPath;
    int reads = 0;

    // Both lambdas capture this, so the StoreInMemory must outlive whatever uses the returned
    // store.
    VersionStore Store() {
        return {[this](std::u16string_view path) {
                    listedPath = path;
                    history::Listing listing;
                    int number = 0;
                    for (const auto& [when, bytes] : versions) {
                        ++number;
                        listing.versions.push_back(
                            {number, 0, when, bytes.size(), "record-" + std::to_string(number)});
                    }
                    listing.skipped = skipped;
                    return listing;
                },
                [this](std::u16string_view, const history::Version& version) {
                    ++reads;
                    // Maps a version's number back to its position in versions, which holds
                    // because the listing numbered them 1, 2, … in the same order.
                    return versions.at(static_cast<std::size_t>(version.number - 1)).second;
                }};
    }
};

using HistoryBrowserTest = CommandsTest;

// Collects each entry's when, in listing order, so tests can compare the whole list, including any
// on-disk-now entry.
Texts WhenOf(const HistoryBrowser& browser) {
    Texts when;
    for (const HistoryEntry& entry : browser.Entries()) when.push_back(entry.when);
    return when;
}

// The file on disk is listed at the top only where no kept version holds its
// bytes: the game wrote it after the last save.
TEST_F(HistoryBrowserTest, ListsTheFileOnDiskNowOnlyWhereNoVersionHoldsIt) {
    const std::string older = "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCD\r\n";  // AB=2
    struct Case {
        const char* name;
        std::string onDisk;  // empty: no file
        Texts when;
    };
    const Case cases[] = {
        {"the newest version", kStoredFile, {u"2026-12-14 19:30:05", u"2026-12-13 08:00:00"}},
        {"an older version", older, {u"2026-12-14 19:30:05", u"2026-12-13 08:00:00"}},
        {"written by the game",
         "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCC\r\n",  // AB=3, the same size
         {u"on disk now", u"2026-12-14 19:30:05", u"2026-12-13 08:00:00"}},
        {"written longer",
         "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCC\xCC\r\n",
         {u"on disk now", u"2026-12-14 19:30:05", u"2026-12-13 08:00:00"}},
        {"gone", "", {u"2026-12-14 19:30:05", u"2026-12-13 08:00:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reloads kStoredFile, dropping the last case's edits. The file is then
        // overwritten or removed after the load, so the editor holds kStoredText while the disk
        // may differ.
        const std::filesystem::path path = LoadAndEdit(kStoredFile, kStoredText);
        if (c.onDisk.empty()) {
            std::filesystem::remove(path);
        } else {
            folder.Write("system.cfg", c.onDisk);
        }
        StoreInMemory store{
            {{u"2026-12-14 19:30:05", kStoredFile}, {u"2026-12-13 08:00:00", older}}};
        const HistoryBrowser browser(commands, store.Store());
        EXPECT_EQ(store.listedPath, path.u16string());
        EXPECT_EQ(WhenOf(browser), c.when);
        EXPECT_TRUE(view.shown.empty());
        // The on-disk entry has no kept version behind it, and its size is the byte count on disk.
        if (c.when.front() == kHistoryOnDiskNow) {
            EXPECT_EQ(browser.Entries().front().size, c.onDisk.size());
            EXPECT_FALSE(browser.Entries().front().version);
        }
    }
}

// Versions whose byte count differs from the file's are ruled out without a read. Only the
// kStoredFile version is read, and since it matches, no on-disk entry is added and the order b, a,
// c is kept.
TEST_F(HistoryBrowserTest, ReadsOnlyTheVersionsOfTheSizeOnDisk) {
    LoadAndEdit(kStoredFile, kStoredText);
    StoreInMemory store{
        StoreInMemory::Kept{{u"b", "longer than the file"}, {u"a", kStoredFile}, {u"c", "short"}}};
    const HistoryBrowser browser(commands, store.Store());
    EXPECT_EQ(WhenOf(browser), (Texts{u"b", u"a", u"c"}));
    EXPECT_EQ(store.reads, 1);
}

// A damaged record is named once when the dialog opens, and is no entry.
TEST_F(HistoryBrowserTest, NamesTheSkippedRecordsOnceAndListsThemNot) {
    LoadAndEdit(kStoredFile, kStoredText);
    StoreInMemory store{StoreInMemory::Kept{{u"2026-12-14 19:30:05", kStoredFile}},
                        {u"The kept version \"a\" is damaged, and is not listed.",
                         u"The kept version \"b\" is of another program, and is not listed."}};
    // Skipped records arrive as one notice, joined by CR LF, while the browser is being built.
    HistoryBrowser browser(commands, store.Store());
    EXPECT_EQ(view.Texts(), Texts{u"The kept version \"a\" is damaged, and is not listed.\r\n"
                                  u"The kept version \"b\" is of another program, and is not "
                                  u"listed."});
    EXPECT_EQ(WhenOf(browser), Texts{u"2026-12-14 19:30:05"});
    view.shown.clear();
    // After the notice is cleared, showing and opening an entry add nothing, so the records are
    // named only once.
    browser.DifferenceText(0);
    browser.Open(0);
    EXPECT_TRUE(view.shown.empty());
}

// The disk holds kStoredFile while the editor has an extra CD=2 line.
TEST_F(HistoryBrowserTest, ShowsTheDifferenceFromTheEditorsTextNow) {
    LoadAndEdit(kStoredFile, u"x\ny\nz\nAB=1\nCD=2\n");
    StoreInMemory store{
        StoreInMemory::Kept{{u"2026-12-14 19:30:05", "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCD\r\n"}}};
    HistoryBrowser browser(commands, store.Store());
    ASSERT_EQ(WhenOf(browser), (Texts{u"on disk now", u"2026-12-14 19:30:05"}));
    // The kept bytes are 9 for the three header lines, 4 for the setting and 2 for its CR LF,
    // giving 15 bytes after four spaces.
    EXPECT_EQ(browser.EntryText(1), u"2026-12-14 19:30:05    15 bytes");
    EXPECT_EQ(browser.DifferenceText(1), (Texts{u"- 4  AB=1", u"- 5  CD=2", u"+ 4  AB=2"}));
    EXPECT_EQ(browser.DifferenceText(0), Texts{u"- 5  CD=2"});
    // Each record is read once, however often it is shown.
    browser.DifferenceText(1);
    // The count stays at 1 across both DifferenceText(1) calls, so a record's bytes are fetched
    // once and kept.
    EXPECT_EQ(store.reads, 1);
}

// Open puts the version's text into the editor as unsaved text: the file is
// not written, the text counts as changed, and Save writes it after the
// usual questions.
TEST_F(HistoryBrowserTest, OpenPutsTheTextInTheEditorUnsavedUntilSave) {
    const std::filesystem::path path = LoadAndEdit(kStoredFile, kStoredText);
    const std::string earlier = "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCD\r\n";
    StoreInMemory store{StoreInMemory::Kept{{u"2026-12-14 19:30:05", earlier}}};
    HistoryBrowser browser(commands, store.Store());
    // The file as loaded is no version: it is on disk now.
    ASSERT_EQ(WhenOf(browser), (Texts{u"on disk now", u"2026-12-14 19:30:05"}));
    ASSERT_FALSE(commands.HasUnsavedEdits());

    // Entry 1 is the kept version, since entry 0 stands for the file on disk.
    browser.Open(1);
    EXPECT_EQ(view.EditorText(), u"x\ny\nz\nAB=2\n");
    EXPECT_TRUE(commands.HasUnsavedEdits());
    // The status is read after NoteTextChanged and then carries the modified mark.
    shell.NoteTextChanged();
    EXPECT_NE(shell.Status().state.find(kModifiedMark), std::u16string::npos);
    // Open writes nothing: the disk still holds the bytes loaded before.
    EXPECT_EQ(TestFolder::Read(path), kStoredFile);
    EXPECT_TRUE(view.shown.empty());

    // The game wrote the file meanwhile: Save asks first, and No keeps it.
    const std::string byGame = "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCC\r\n";
    folder.Write("system.cfg", byGame);
    view.answers = {kNoAnswer};
    // The file changed on disk since the load, so Save asks one question first. No makes Save
    // return false and leaves the game's bytes.
    EXPECT_FALSE(commands.Save());
    EXPECT_EQ(view.Questions().size(), 1u);
    EXPECT_EQ(TestFolder::Read(path), byGame);

    view.answers = {kYesAnswer};
    EXPECT_TRUE(commands.Save());
    // Yes writes exactly the kept version's stored bytes and clears the unsaved state.
    EXPECT_EQ(TestFolder::Read(path), earlier);
    EXPECT_FALSE(commands.HasUnsavedEdits());
}

}  // namespace
