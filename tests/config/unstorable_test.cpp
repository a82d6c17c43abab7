// What a save checks before it writes: the characters of the lines that a
// save and a load would not give back as themselves, under the code page of
// each locale that CTest runs the SystemCodePage cases in.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "config/config_file.h"

namespace {

using namespace std::string_literals;

struct Found {
    std::size_t line;
    std::size_t column;
    std::u16string character;
    bool breaksLine;
    std::u16string readBack;

    bool operator==(const Found&) const = default;
};

void PrintTo(const Found& f, std::ostream* out) {
    *out << "{line " << f.line << ", column " << f.column << ", " << ToUtf8(f.character)
         << (f.breaksLine ? ", breaks the line" : ", reads back as " + ToUtf8(f.readBack)) << "}";
}

std::vector<Found> Check(const ConfigLines& lines) {
    std::vector<Found> found;
    for (const UnstorableCharacter& c : FindUnstorableCharacters(lines))
        found.push_back({c.line, c.column, c.character, c.breaksLine, c.readBack});
    return found;
}

struct CheckCase {
    unsigned codePage;
    const char* name;
    ConfigLines lines;
    std::vector<Found> found;
};

// A character is stored with a CR or LF byte after the third line when one of
// its bytes is 0xF2 or 0xF5, which the body complements; in a double-byte code
// page, either byte.
const CheckCase kCheckCases[] = {
    {1252,
     "o with grave and o with tilde after the third line",
     {u"a", u"b", u"c", u"x=\u00f2\u00f5"},
     {{3, 2, u"\u00f2", true, u""}, {3, 3, u"\u00f5", true, u""}}},
    {1252, "the same in the first three lines", {u"\u00f2", u"\u00f5", u"c\u00f2", u"x=1"}, {}},
    {1252,
     "empty first lines still end the header",
     {u"", u"", u"", u"\u00f2"},
     {{3, 0, u"\u00f2", true, u""}}},
    {1252, "fewer than three lines are all header", {u"\u00f2", u"\u00f5"}, {}},
    {1252, "a character that 1252 lacks", {u"k=\u4e2d"}, {{0, 2, u"\u4e2d", false, u"?"}}},
    {1252,
     "a character outside the BMP is one character",
     {u"\U0001F600\u4e2d"},
     {{0, 0, u"\U0001F600", false, u"??"}, {0, 1, u"\u4e2d", false, u"?"}}},
    {1252,
     "NUL, the euro sign and undefined bytes come back",
     {u"a", u"b", u"c", u"\0\u20ac\u0081"s},
     {}},
    // A CR inside a line is a break of its own and counts towards the
    // header's three.
    {1252,
     "a CR inside a line",
     {u"a\rb", u"c", u"\u00f2"},
     {{0, 1, u"\r", true, u""}, {2, 0, u"\u00f2", true, u""}}},
    {1251,
     "t and kha after the third line, and a character that 1251 lacks",
     {u"a", u"b", u"c", u"\u0442=\u0445\u4e2d"},
     {{3, 0, u"\u0442", true, u""}, {3, 2, u"\u0445", true, u""}, {3, 3, u"\u4e2d", false, u"?"}}},
    {1251,
     "Russian that the file holds: t and kha only in the first three lines",
     {u"\u0442", u"\u0445", u"c", u"\u0434\u043e\u043c=1"},
     {}},
    {932,
     "trail bytes 0xF5, 0xF5 and 0xF2 after the third line",
     {u"a", u"b", u"c", u"\u5149\u54e1\u5141\u4e2d"},
     {{3, 0, u"\u5149", true, u""}, {3, 1, u"\u54e1", true, u""}, {3, 2, u"\u5141", true, u""}}},
    {932, "the same in the first three lines", {u"\u5149", u"\u54e1", u"\u5141"}, {}},
    {950,
     "trail bytes 0xF5 and 0xF2 and lead byte 0xF5 after the third line",
     {u"a", u"b", u"c", u"x=\u4ef0\u4ef2\u5139\u4e2d"},
     {{3, 2, u"\u4ef0", true, u""}, {3, 3, u"\u4ef2", true, u""}, {3, 4, u"\u5139", true, u""}}},
    {950, "the same in the first three lines", {u"\u4ef0", u"\u4ef2", u"\u5139"}, {}},
};

// CTest runs this once per locale, in the code page that the locale gives.
TEST(SystemCodePage, FindsTheCharactersThatASaveWouldNotGiveBack) {
    const unsigned codePage = AnsiCodePage();
    int checked = 0;
    for (const CheckCase& c : kCheckCases) {
        if (c.codePage != codePage) continue;
        SCOPED_TRACE(c.name);
        ++checked;
        EXPECT_EQ(Check(c.lines), c.found);
        // What the check lets through comes back from a save and a load.
        if (c.found.empty()) {
            ConfigLines loaded;
            DecodeConfigBytes(EncodeConfigLines(c.lines), loaded);
            EXPECT_EQ(loaded, c.lines);
        }
    }
    if (checked == 0) FAIL() << "no cases for code page " << codePage;
}

}  // namespace
