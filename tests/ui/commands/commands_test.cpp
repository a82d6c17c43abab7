// The commands without any window: what a save checks before it writes,
// under the code pages whose bytes matter.
#include "ui/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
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

std::vector<Found> Check(const ConfigLines& lines) {
    std::vector<Found> found;
    for (const UnstorableCharacter& c : FindUnstorableCharacters(lines))
        found.push_back({c.line, c.column, c.character, c.breaksLine, c.readBack});
    return found;
}

void PrintTo(const Found& f, std::ostream* out) {
    *out << "{line " << f.line << ", column " << f.column << ", " << ToUtf8(f.character)
         << (f.breaksLine ? ", breaks the line" : ", reads back as " + ToUtf8(f.readBack)) << "}";
}

struct CheckCase {
    const char* name;
    ConfigLines lines;
    std::vector<Found> found;
};

void RunCheckCases(const std::vector<CheckCase>& cases) {
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Check(c.lines), c.found);
        // What the check lets through comes back from a save and a load.
        if (c.found.empty()) {
            ConfigLines loaded;
            DecodeConfigBytes(EncodeConfigLines(c.lines), loaded);
            EXPECT_EQ(loaded, c.lines);
        }
    }
}

// CTest runs this with LC_ALL=C.
TEST(Cp1252CharacterCheck, FindsWhatTheFileCannotHold) {
    ASSERT_EQ(AnsiCodePage(), 1252u) << "run this test with LC_ALL=C";
    RunCheckCases({
        {"o with grave and o with tilde after the third line",
         {u"a", u"b", u"c", u"x=\u00f2\u00f5"},
         {{3, 2, u"\u00f2", true, u""}, {3, 3, u"\u00f5", true, u""}}},
        {"the same in the first three lines", {u"\u00f2", u"\u00f5", u"c\u00f2", u"x=1"}, {}},
        {"empty first lines still end the header",
         {u"", u"", u"", u"\u00f2"},
         {{3, 0, u"\u00f2", true, u""}}},
        {"fewer than three lines are all header", {u"\u00f2", u"\u00f5"}, {}},
        {"a character that 1252 lacks", {u"k=\u4e2d"}, {{0, 2, u"\u4e2d", false, u"?"}}},
        {"a character outside the BMP is one character",
         {u"\U0001F600\u4e2d"},
         {{0, 0, u"\U0001F600", false, u"??"}, {0, 1, u"\u4e2d", false, u"?"}}},
        {"NUL, the euro sign and undefined bytes come back",
         {u"a", u"b", u"c", u"\0\u20ac\u0081"s},
         {}},
        // A CR inside a line is a break of its own and counts towards the
        // header's three.
        {"a CR inside a line",
         {u"a\rb", u"c", u"\u00f2"},
         {{0, 1, u"\r", true, u""}, {2, 0, u"\u00f2", true, u""}}},
    });
}

// CTest runs this with LC_ALL=ja_JP.UTF-8. Either byte of a double-byte
// character can become a line break.
TEST(Cp932CharacterCheck, FindsDoubleByteCharactersWithALineBreakByte) {
    ASSERT_EQ(AnsiCodePage(), 932u) << "run this test with LC_ALL=ja_JP.UTF-8";
    RunCheckCases({
        {"trail bytes 0xF5, 0xF5 and 0xF2 after the third line",
         {u"a", u"b", u"c", u"\u5149\u54e1\u5141\u4e2d"},
         {{3, 0, u"\u5149", true, u""},
          {3, 1, u"\u54e1", true, u""},
          {3, 2, u"\u5141", true, u""}}},
        {"the same in the first three lines", {u"\u5149", u"\u54e1", u"\u5141"}, {}},
    });
}

TEST(CommandLineTest, TellsOptionsFromFileNames) {
    using Action = CommandLine::Action;
    struct Case {
        const char* name;
        std::vector<std::u16string> arguments;
        Action action;
        std::vector<std::u16string> files;
        std::u16string error;
    };
    const Case cases[] = {
        {"nothing", {}, Action::OpenWindow, {}, u""},
        {"one file", {u"/games/system.cfg"}, Action::OpenWindow, {u"/games/system.cfg"}, u""},
        {"two files, left to the window",
         {u"a.cfg", u"b.cfg"},
         Action::OpenWindow,
         {u"a.cfg", u"b.cfg"},
         u""},
        {"help", {u"--help"}, Action::ShowHelp, {}, u""},
        {"version", {u"--version"}, Action::ShowVersion, {}, u""},
        {"the Windows way of asking for help", {u"a.cfg", u"/?"}, Action::ShowHelp, {}, u""},
        {"/? after -- is a name", {u"--", u"/?"}, Action::OpenWindow, {u"/?"}, u""},
        {"help wins over a file and an unknown option",
         {u"-x", u"a.cfg", u"--help"},
         Action::ShowHelp,
         {},
         u""},
        {"an unknown option",
         {u"a.cfg", u"--verbose"},
         Action::Refuse,
         {},
         u"unknown option \"--verbose\""},
        {"names after -- are files",
         {u"--", u"--help", u"-x"},
         Action::OpenWindow,
         {u"--help", u"-x"},
         u""},
        {"a lone dash and an empty name are names",
         {u"-", u""},
         Action::OpenWindow,
         {u"-", u""},
         u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.files, c.files);
        EXPECT_EQ(line.error, c.error);
    }
}

}  // namespace
