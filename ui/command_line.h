// The program's command line, the same in every window's program: what it
// asks for, and the answer that the program gives before any window opens.
//
// Calling sequence: the program parses its arguments with ParseCommandLine
// and hands the line to AnswerCommandLine, which prints through the
// program's own printer; an exit code means the program ends there, nothing
// means the window opens with the line's files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the program's command line asks for. Options come before "--";
// everything else names a file.
struct CommandLine {
    enum class Action { OpenWindow, ShowHelp, ShowVersion, Refuse };
    Action action = Action::OpenWindow;
    // The files named, in order, for OpenWindow.
    std::vector<std::u16string> files;
    // Why the line is refused, for Refuse: an option that is not known.
    std::u16string error;
};

// `arguments` without the program's own name (argv[0]). --help and --version
// win over everything else on the line.
CommandLine ParseCommandLine(const std::vector<std::u16string>& arguments);

// The texts that --help and --version print, and the one printed with the
// exit code kCommandLineErrorExitCode when the line is refused. `program` is
// the program's name as started. "\n" ends their lines.
std::u16string HelpText(std::u16string_view program);
std::u16string VersionText(std::u16string_view program);
std::u16string CommandLineErrorText(std::u16string_view program, const CommandLine& line);
inline constexpr int kCommandLineErrorExitCode = 2;

// Where the program prints: its standard output or error stream, or what
// stands in for them where it has none.
enum class OutputStream { Output, Errors };
using Printer = std::function<void(std::u16string_view text, OutputStream stream)>;

// --help and --version: prints their text on the output stream and gives the
// exit code 0. Nothing for any other line.
std::optional<int> AnswerHelpOrVersion(const CommandLine& line, std::u16string_view program,
                                       const Printer& print);
// The same, and a refused line: prints why on the error stream and gives
// kCommandLineErrorExitCode. Nothing when the window is to open.
std::optional<int> AnswerCommandLine(const CommandLine& line, std::u16string_view program,
                                     const Printer& print);
