// The command line, the same for every window's program: what it asks for,
// and what the program prints and ends with before any window opens.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/program_texts.h"

namespace {

using program_texts::HelpOutput;
using program_texts::RefusalOutput;
using program_texts::UnknownOption;
using program_texts::VersionOutput;

// Each case is a whole argument list. The table checks action, files and error together, so a
// refused line must also report no files.
TEST(CommandLineTest, TellsOptionsFromFileNames) {
    using Action = CommandLine::Action;
    // The name is only for SCOPED_TRACE; error stays empty unless the line is refused.
    struct Case {
        const char* name;
        std::vector<std::u16string> arguments;
        Action action;
        std::vector<std::u16string> files;
        std::u16string error;
    };
    // Rules that the cases fix: --help, or /? placed anywhere before --, beats files, commands and
    // unknown options; after --, every argument is a file name; a lone dash and an empty string
    // are names; an unknown option refuses and clears the files.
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
        {"help wins over a command", {u"--decode", u"--help"}, Action::ShowHelp, {}, u""},
        {"an unknown option",
         {u"a.cfg", u"--verbose"},
         Action::Refuse,
         {},
         u"unknown option \"--verbose\""},
        {"-h is not known", {u"-h"}, Action::Refuse, {}, u"unknown option \"-h\""},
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
        // All the cases share one test, so the trace puts the case's name on every failed check in
        // this pass.
        SCOPED_TRACE(c.name);
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.files, c.files);
        EXPECT_EQ(line.error, c.error);
    }
}

// The commands for scripts: their operands, their options, and every line
// that a script could get wrong, refused whole with the first thing wrong.
TEST(CommandLineTest, TellsCommandsTheirFileNamesAndOptions) {
    using Action = CommandLine::Action;
    // settings holds the NAME=VALUE pairs for --set, the NAME for --get, and the version number
    // for --decode-earlier and --restore.
    struct Case {
        const char* name;
        std::vector<std::u16string> arguments;
        Action action;
        std::vector<std::u16string> files;
        std::vector<std::u16string> settings;
        CommandOptions options;
        std::u16string error;
    };
    // none is the default options, utf8 sets only utf8, and allowAll sets the four answers that a
    // save accepts.
    const CommandOptions none;
    CommandOptions utf8;
    utf8.utf8 = true;
    CommandOptions allowAll;
    allowAll.lossy = allowAll.header = allowAll.whileRunning = allowAll.keepReadOnly = true;
    // Options may come before, between or after the operands. A refused line carries the first
    // fault only, and version numbers must be 1 or more, with no sign.
    const Case cases[] = {
        {"decode", {u"--decode", u"a.cfg"}, Action::Decode, {u"a.cfg"}, {}, none, u""},
        {"decode in UTF-8, the option first",
         {u"--utf-8", u"--decode", u"a.cfg"},
         Action::Decode,
         {u"a.cfg"},
         {},
         utf8,
         u""},
        {"encode with every answer",
         {u"--encode", u"--lossy", u"--header", u"a.cfg", u"--while-running", u"--keep-read-only"},
         Action::Encode,
         {u"a.cfg"},
         {},
         allowAll,
         u""},
        {"set, the file last",
         {u"--set", u"a=1", u"b.c=\"x y\"", u"a.cfg"},
         Action::Set,
         {u"a.cfg"},
         {u"a=1", u"b.c=\"x y\""},
         none,
         u""},
        {"set given twice",
         {u"--set", u"a=1", u"--set", u"b=2", u"a.cfg"},
         Action::Set,
         {u"a.cfg"},
         {u"a=1", u"b=2"},
         none,
         u""},
        {"set, a value with a dash and a file after --",
         {u"--set", u"a=-1", u"--", u"-x.cfg"},
         Action::Set,
         {u"-x.cfg"},
         {u"a=-1"},
         none,
         u""},
        {"get", {u"--get", u"a", u"a.cfg"}, Action::Get, {u"a.cfg"}, {u"a"}, none, u""},
        {"history", {u"--history", u"a.cfg"}, Action::History, {u"a.cfg"}, {}, none, u""},
        {"an earlier version in UTF-8",
         {u"--decode-earlier", u"--utf-8", u"12", u"a.cfg"},
         Action::DecodeEarlier,
         {u"a.cfg"},
         {u"12"},
         utf8,
         u""},
        {"restore with every answer",
         {u"--restore", u"2", u"--lossy", u"--header", u"--while-running", u"--keep-read-only",
          u"a.cfg"},
         Action::Restore,
         {u"a.cfg"},
         {u"2"},
         allowAll,
         u""},
        {"history of two files",
         {u"--history", u"a.cfg", u"b.cfg"},
         Action::Refuse,
         {},
         {},
         none,
         u"--history takes one FILE"},
        {"restore without a number",
         {u"--restore", u"a.cfg"},
         Action::Refuse,
         {},
         {},
         none,
         u"--restore takes a version number N and a FILE"},
        {"version 0, which --history never lists",
         {u"--decode-earlier", u"0", u"a.cfg"},
         Action::Refuse,
         {},
         {},
         none,
         u"\"0\" is not a version number: 1 is the newest, as --history lists them"},
        {"a version number with a sign",
         {u"--restore", u"--", u"-1", u"a.cfg"},
         Action::Refuse,
         {},
         {},
         none,
         u"\"-1\" is not a version number: 1 is the newest, as --history lists them"},
        {"an answer for a save with history",
         {u"--history", u"--keep-read-only", u"a.cfg"},
         Action::Refuse,
         {},
         {},
         none,
         u"\"--keep-read-only\" goes with --encode, --set or --restore, not with --history"},
        {"decode without a file",
         {u"--decode"},
         Action::Refuse,
         {},
         {},
         none,
         u"--decode takes one FILE"},
        {"encode with two files",
         {u"--encode", u"a.cfg", u"b.cfg"},
         Action::Refuse,
         {},
         {},
         none,
         u"--encode takes one FILE"},
        {"get without a name",
         {u"--get", u"a.cfg"},
         Action::Refuse,
         {},
         {},
         none,
         u"--get takes a NAME and a FILE"},
        {"set without a setting",
         {u"--set", u"a.cfg"},
         Action::Refuse,
         {},
         {},
         none,
         u"--set takes one NAME=VALUE or more, and a FILE"},
        {"two commands",
         {u"--get", u"a", u"--decode", u"a.cfg"},
         Action::Refuse,
         {},
         {},
         none,
         u"--decode and --get cannot be given together"},
        {"an answer for a save with decode",
         {u"--decode", u"--lossy", u"a.cfg"},
         Action::Refuse,
         {},
         {},
         none,
         u"\"--lossy\" goes with --encode, --set or --restore, not with --decode"},
        {"utf-8 with set",
         {u"--set", u"a=1", u"--utf-8", u"a.cfg"},
         Action::Refuse,
         {},
         {},
         none,
         u"\"--utf-8\" goes with --decode, --decode-earlier, --encode or --get, not with --set"},
        {"an answer without a command",
         {u"--header", u"a.cfg"},
         Action::Refuse,
         {},
         {},
         none,
         u"\"--header\" goes with --encode, --set or --restore"},
        {"an unknown option with a command",
         {u"--decode", u"--bogus", u"a.cfg"},
         Action::Refuse,
         {},
         {},
         none,
         u"unknown option \"--bogus\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.files, c.files);
        EXPECT_EQ(line.settings, c.settings);
        // Options are compared only when the line is not refused, so no case pins down what the
        // parser leaves in them after a refusal.
        if (line.action != Action::Refuse) {
            EXPECT_EQ(line.options, c.options);
        }
        EXPECT_EQ(line.error, c.error);
        // Against every case, IsScriptCommand must be true exactly for the actions other than
        // Refuse and OpenWindow.
        EXPECT_EQ(IsScriptCommand(line.action),
                  c.action != Action::Refuse && c.action != Action::OpenWindow);
    }
}

// The toolkit's own options are known before the toolkit starts: they go to
// the window with their values, never to the files, and a command refuses
// them.
TEST(CommandLineTest, HandsTheToolkitsOptionsToTheWindow) {
    using Action = CommandLine::Action;
    using Value = ToolkitOption::Value;
    // One option of each kind of value, as the cases show: kNext takes the next argument only,
    // kNextOrJoined takes either the next argument or =value, kJoined takes only =value, and an
    // option given no kind takes no value at all.
    const ToolkitOption toolkit[] = {
        {u"platform", Value::kNext},
        {u"style", Value::kNextOrJoined},
        {u"qmljsdebugger", Value::kJoined},
        {u"reverse"},
    };
    struct Case {
        const char* name;
        std::vector<std::u16string> arguments;
        Action action;
        std::vector<std::u16string> files;
        std::vector<std::u16string> toolkitArguments;
        std::u16string error;
    };
    // In "--platform a.cfg" the name is taken as the option's value, so the files are empty; a
    // value missing at the end, or joined where the option takes none, refuses the line.
    const Case cases[] = {
        {"an option and its value",
         {u"-platform", u"offscreen", u"a.cfg"},
         Action::OpenWindow,
         {u"a.cfg"},
         {u"-platform", u"offscreen"},
         u""},
        {"with two dashes, and a value that looks like a file",
         {u"--platform", u"a.cfg"},
         Action::OpenWindow,
         {},
         {u"--platform", u"a.cfg"},
         u""},
        {"a value joined to it, and one without a value",
         {u"-style=fusion", u"-reverse", u"a.cfg", u"-qmljsdebugger=port:1"},
         Action::OpenWindow,
         {u"a.cfg"},
         {u"-style=fusion", u"-reverse", u"-qmljsdebugger=port:1"},
         u""},
        {"after --, a name", {u"--", u"-reverse"}, Action::OpenWindow, {u"-reverse"}, {}, u""},
        {"a value missing at the end",
         {u"a.cfg", u"-platform"},
         Action::Refuse,
         {},
         {},
         u"option \"-platform\" needs a value"},
        {"a value joined where none is taken",
         {u"-reverse=yes"},
         Action::Refuse,
         {},
         {},
         u"unknown option \"-reverse=yes\""},
        {"a joined value only where the toolkit takes one",
         {u"-platform=offscreen"},
         Action::Refuse,
         {},
         {},
         u"unknown option \"-platform=offscreen\""},
        {"with a command",
         {u"--decode", u"-style", u"fusion", u"a.cfg"},
         Action::Refuse,
         {},
         {},
         u"\"-style\" is an option of the window, not of --decode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is passed explicitly here; the other tests call the one-argument form.
        const CommandLine line = ParseCommandLine(c.arguments, toolkit);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.files, c.files);
        // The toolkit arguments keep their spelling and order, so "-style=fusion" stays one
        // argument.
        EXPECT_EQ(line.toolkitArguments, c.toolkitArguments);
        EXPECT_EQ(line.error, c.error);
    }
}

// One call to the printer; the defaulted == lets whole vectors of calls be compared.
struct Printed {
    std::u16string text;
    OutputStream stream;

    bool operator==(const Printed&) const = default;
};

// gtest finds this by argument-dependent lookup and uses it to show a Printed in failure messages,
// naming the stream in words.
void PrintTo(const Printed& printed, std::ostream* out) {
    *out << (printed.stream == OutputStream::Output ? "output: " : "errors: ")
         << ::testing::PrintToString(printed.text);
}

// What the program prints where, and the exit code it ends with; no exit
// code when its window opens, or for a command. The texts name the program
// as it was started.
TEST(CommandLineTest, HelpAndVersionPrintAndEndAndARefusedLineEndsWithItsCode) {
    // The name the program was started with; the expected texts are built with it, so a mismatch
    // shows in the printed output.
    constexpr std::u16string_view kProgram = u"cfged";
    struct Case {
        const char* name;
        std::vector<std::u16string> arguments;
        std::optional<int> exitCode;
        std::vector<Printed> printed;
    };
    // Help and version print to Output and end with 0, and version still wins after a file. An
    // unknown option prints its refusal to Errors and ends with kCommandLineErrorExitCode. A file
    // or a command prints nothing and returns no exit code.
    const Case cases[] = {
        {"help", {u"--help"}, 0, {{HelpOutput(kProgram), OutputStream::Output}}},
        {"version", {u"--version"}, 0, {{VersionOutput(kProgram), OutputStream::Output}}},
        {"version after a file",
         {u"system.cfg", u"--version"},
         0,
         {{VersionOutput(kProgram), OutputStream::Output}}},
        {"an unknown option",
         {u"system.cfg", u"--bogus"},
         kCommandLineErrorExitCode,
         {{RefusalOutput(kProgram, UnknownOption(u"--bogus")), OutputStream::Errors}}},
        {"a file", {u"system.cfg"}, std::nullopt, {}},
        {"a command", {u"--decode", u"system.cfg"}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = ParseCommandLine(c.arguments);
        std::vector<Printed> printed;
        // Records each call in order, so the test sees what was printed, on which stream, and that
        // nothing more was printed.
        const Printer print = [&](std::u16string_view text, OutputStream stream) {
            printed.push_back({std::u16string(text), stream});
        };

        // An empty optional means the program goes on to its window or its command.
        EXPECT_EQ(AnswerCommandLine(line, kProgram, print), c.exitCode);
        // Comparing vectors also checks how many times the printer was called and in what order.
        EXPECT_EQ(printed, c.printed);
    }
}

}  // namespace
