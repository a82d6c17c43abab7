// The command line, the same for every window's program: what it asks for,
// and what the program prints and ends with before any window opens.
#include "ui/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/program_texts.h"

namespace {

using program_texts::HelpOutput;
using program_texts::RefusalOutput;
using program_texts::VersionOutput;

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

struct Printed {
    std::u16string text;
    OutputStream stream;

    bool operator==(const Printed&) const = default;
};

void PrintTo(const Printed& printed, std::ostream* out) {
    *out << (printed.stream == OutputStream::Output ? "output: " : "errors: ")
         << ::testing::PrintToString(printed.text);
}

// What the program prints where, and the exit code it ends with; no exit
// code when its window opens. Before the toolkit has taken its own options
// off the line, only --help and --version are answered. The texts name the
// program as it was started.
TEST(CommandLineTest, HelpAndVersionPrintAndEndAndARefusedLineEndsWithItsCode) {
    constexpr std::u16string_view kProgram = u"cfged";
    struct Case {
        const char* name;
        std::vector<std::u16string> arguments;
        std::optional<int> exitCode;
        std::vector<Printed> printed;
        // Before the toolkit's options are off the line.
        std::optional<int> earlyExitCode;
    };
    const Case cases[] = {
        {"help", {u"--help"}, 0, {{HelpOutput(kProgram), OutputStream::Output}}, 0},
        {"version", {u"--version"}, 0, {{VersionOutput(kProgram), OutputStream::Output}}, 0},
        {"version after a file",
         {u"system.cfg", u"--version"},
         0,
         {{VersionOutput(kProgram), OutputStream::Output}},
         0},
        {"an unknown option",
         {u"system.cfg", u"--bogus"},
         kCommandLineErrorExitCode,
         {{RefusalOutput(kProgram, u"--bogus"), OutputStream::Errors}},
         std::nullopt},
        {"a file", {u"system.cfg"}, std::nullopt, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = ParseCommandLine(c.arguments);
        std::vector<Printed> printed;
        const Printer print = [&](std::u16string_view text, OutputStream stream) {
            printed.push_back({std::u16string(text), stream});
        };

        EXPECT_EQ(AnswerCommandLine(line, kProgram, print), c.exitCode);
        EXPECT_EQ(printed, c.printed);

        printed.clear();
        EXPECT_EQ(AnswerHelpOrVersion(line, kProgram, print), c.earlyExitCode);
        EXPECT_EQ(printed.size(), c.earlyExitCode ? 1u : 0u);
    }
}

}  // namespace
