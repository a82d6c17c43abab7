// The commands without any window: the command line.
#include "ui/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Each case feeds one argument list to ParseCommandLine and checks the action, the files and the
// error together. --help outranks both a file and an unknown option, while -- ends option
// handling, so later dashed arguments count as file names.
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
        // All cases share one loop, so the trace names the failing case in gtest's output.
        SCOPED_TRACE(c.name);
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.files, c.files);
        EXPECT_EQ(line.error, c.error);
    }
}

}  // namespace
