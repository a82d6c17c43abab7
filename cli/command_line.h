// The program's command line, the same in every window's program: what it
// asks for, and the answer that the program gives before any window opens.
//
// Calling sequence: the program parses its arguments with ParseCommandLine,
// naming the options that its window's toolkit takes itself, before it
// touches any window system. A command for scripts goes to
// RunScriptCommand (cli/script_commands.h); any other line to
// AnswerCommandLine, which prints through the program's own printer. An exit
// code means the program ends there, nothing means the window opens with
// the line's files and the toolkit's options.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// How a command of the command line is told to answer the questions that
// the window asks before a save, and in which encoding it reads and writes
// text on the standard streams.
struct CommandOptions {
    // Text on standard input and output is UTF-8, not the ANSI code page.
    bool utf8 = false;
    // Yes to each of the window's questions before a save.
    bool lossy = false;         // characters that the code page cannot hold
    bool header = false;        // a change to the first three lines
    bool whileRunning = false;  // the game is running
    bool keepReadOnly = false;  // the file is marked read-only

    bool operator==(const CommandOptions&) const = default;
};

// What the program's command line asks for. Options come before "--";
// everything else names a file or, for a command, its NAME or NAME=VALUE.
struct CommandLine {
    enum class Action {
        OpenWindow,
        ShowHelp,
        ShowVersion,
        Refuse,
        // The commands for scripts, which open no window.
        Decode,
        Encode,
        Set,
        Get,
        // The versions that saves kept of the file.
        History,
        DecodeEarlier,
        Restore,
    };
    Action action = Action::OpenWindow;
    // The files named, in order, for OpenWindow; the one FILE of a command.
    std::vector<std::u16string> files;
    // Each NAME=VALUE of Set, in order; the NAME of Get; the version number N
    // of DecodeEarlier and Restore, as given.
    std::vector<std::u16string> settings;
    CommandOptions options;
    // The toolkit's own options, each with its value, in the order given,
    // for the window.
    std::vector<std::u16string> toolkitArguments;
    // Why the line is refused, for Refuse.
    std::u16string error;
};

bool IsScriptCommand(CommandLine::Action action);

// An option that the window's toolkit takes from the command line itself,
// such as Qt's -style: its name after the dash, and where its value is. The
// toolkit takes it with one dash or two.
struct ToolkitOption {
    enum class Value {
        kNone,          // -reverse
        kNext,          // -platform offscreen
        kNextOrJoined,  // -style fusion, -style=fusion
        kJoined,        // -qmljsdebugger=port:1234
    };
    std::u16string_view name;
    Value value = Value::kNone;
};

// `arguments` without the program's own name (argv[0]). --help and --version
// win over everything else on the line. A line is refused whole, with the
// first thing wrong with it.
CommandLine ParseCommandLine(const std::vector<std::u16string>& arguments,
                             std::span<const ToolkitOption> toolkitOptions = {});

// The texts that --help and --version print, and the one line printed with
// the exit code kCommandLineErrorExitCode when the line is refused.
// `program` is the program's name as started. "\n" ends their lines.
std::u16string HelpText(std::u16string_view program);
std::u16string VersionText(std::u16string_view program);
std::u16string CommandLineErrorText(std::u16string_view program, const CommandLine& line);
inline constexpr int kCommandLineErrorExitCode = 2;

// Where the program prints: its standard output or error stream, or what
// stands in for them where it has none.
enum class OutputStream { Output, Errors };
using Printer = std::function<void(std::u16string_view text, OutputStream stream)>;

// --help and --version: prints their text on the output stream and gives the
// exit code 0. A refused line: prints why on the error stream and gives
// kCommandLineErrorExitCode. Nothing when the window is to open, or for a
// command.
std::optional<int> AnswerCommandLine(const CommandLine& line, std::u16string_view program,
                                     const Printer& print);
