// The commands for scripts: --decode, --encode, --set and --get. They read
// and save the file through the same reader, checks and writer as the
// window's Load and Save, open no window and never ask: each of the window's
// questions before a save is a refusal here unless an option allows it.
//
// Calling sequence: once ParseCommandLine has given a line whose action is a
// command (IsScriptCommand), the program hands it to RunScriptCommand with
// its standard streams, and ends with the exit code it returns. Every notice
// of the reader and the writer goes to the error stream from then on.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "config/save_checks.h"

// The exit codes of a command, beside kCommandLineErrorExitCode.
inline constexpr int kCommandDoneExitCode = 0;
inline constexpr int kCommandFailedExitCode = 1;
// --get found no line with the name.
inline constexpr int kSettingNotFoundExitCode = 3;

// The standard input and output of a command, as each system has them. The
// error stream is the program's Printer.
class ScriptStreams {
  public:
    virtual ~ScriptStreams() = default;

    // Whether standard input is a terminal (a console), which a command
    // never reads from: a script must not wait for a person.
    virtual bool InputIsTerminal() = 0;
    // Standard input to its end, or its first `limit` bytes and one more
    // where it is longer. Throws FileError when it cannot be read.
    virtual std::string ReadInput(std::size_t limit) = 0;
    // Writes `bytes` to standard output as they are, CR LF and all. Throws
    // FileError when they cannot be written whole.
    virtual void WriteOutput(std::string_view bytes) = 0;
    // How this system ends a line of text that a command prints.
    virtual std::string_view LineBreak() const = 0;
    // Before a save, which may ask for administrator rights: lets go of the
    // terminal, so that no request for a password is typed into it.
    virtual void LeaveTerminal() = 0;
};

// The program's own standard streams, one implementation per system.
std::unique_ptr<ScriptStreams> StandardScriptStreams();

// Runs the command of `line` on ConfigPath set to its file, and gives its
// exit code: kCommandDoneExitCode, kCommandFailedExitCode with the reason
// printed on the error stream, or kSettingNotFoundExitCode. `program` names
// the program at the start of what it prints there.
int RunScriptCommand(const CommandLine& line, std::u16string_view program, const Printer& print,
                     ScriptStreams& streams, const ClientProbe& isClientRunning);
