/*
 * Turns the program's arguments into a CommandLine and answers help, version and refused lines
 * before any window opens. ParseCommandLine scans the arguments once. "/?", "--help" or
 * "--version" before "--" ends the scan at once and drops the files and any error gathered so far,
 * so it wins over the rest of the line. An unknown option is only recorded, and the scan goes on.
 * AnswerCommandLine prints a refusal on the error stream and otherwise hands over to
 * AnswerHelpOrVersion; an empty result means the window opens.
 */
#include "ui/command_line.h"

#include "config/config_file.h"

CommandLine ParseCommandLine(const std::vector<std::u16string>& arguments) {
    CommandLine line;
    bool optionsEnded = false;
    for (const std::u16string& argument : arguments) {
        // "/?" asks for help on Windows, where programs take it so; no
        // player names a file "?" in the root folder elsewhere.
        if (!optionsEnded && argument == u"/?") {
            line.action = CommandLine::Action::ShowHelp;
            line.files.clear();
            line.error.clear();
            return line;
        }
        // A lone "-" or anything not starting with '-' names a file, as does every argument after
        // "--": "-- --help" names a file called "--help".
        if (optionsEnded || argument.size() < 2 || argument[0] != u'-') {
            line.files.push_back(argument);
        } else if (argument == u"--") {
            optionsEnded = true;
        } else if (argument == u"--help" || argument == u"--version") {
            line.action = argument == u"--help" ? CommandLine::Action::ShowHelp
                                                : CommandLine::Action::ShowVersion;
            line.files.clear();
            line.error.clear();
            return line;
        } else if (line.error.empty()) {
            line.error = u"unknown option \"" + argument + u"\"";
        }
    }
    // A refused line also drops its files, so nothing is loaded from a line that is refused.
    if (!line.error.empty()) {
        line.action = CommandLine::Action::Refuse;
        line.files.clear();
    }
    return line;
}

std::u16string HelpText(std::u16string_view program) {
    const std::u16string name(program);
    return u"Usage: " + name +
           u" [FILE]\n"
           u"Edit system.cfg, the client configuration file of the game Aion.\n"
           u"\n"
           u"  FILE        the system.cfg to load at start\n"
           u"  --help, /?  show this help and exit\n"
           u"  --version   show the version and exit\n"
           u"\n"
           u"In the window, Ctrl+O loads a file, Ctrl+S saves it, Ctrl+F finds text, F3\n"
           u"finds it again and Escape closes the window; a file dropped on the window is\n"
           u"loaded too.\n";
}

std::u16string VersionText(std::u16string_view program) {
    return std::u16string(program) + u" " + FromUtf8(SYSCFG_VERSION) + u"\n";
}

std::u16string CommandLineErrorText(std::u16string_view program, const CommandLine& line) {
    const std::u16string name(program);
    return name + u": " + line.error + u"\nTry \"" + name + u" --help\".\n";
}

std::optional<int> AnswerHelpOrVersion(const CommandLine& line, std::u16string_view program,
                                       const Printer& print) {
    switch (line.action) {
        case CommandLine::Action::ShowHelp:
            print(HelpText(program), OutputStream::Output);
            return 0;
        case CommandLine::Action::ShowVersion:
            print(VersionText(program), OutputStream::Output);
            return 0;
        case CommandLine::Action::OpenWindow:
        case CommandLine::Action::Refuse:
            // Nothing is printed here for these actions; AnswerCommandLine handles Refuse before
            // it calls this.
            break;
    }
    return std::nullopt;
}

std::optional<int> AnswerCommandLine(const CommandLine& line, std::u16string_view program,
                                     const Printer& print) {
    // Refuse must be checked here, because AnswerHelpOrVersion gives nothing for it, which would
    // open the window.
    if (line.action == CommandLine::Action::Refuse) {
        print(CommandLineErrorText(program, line), OutputStream::Errors);
        return kCommandLineErrorExitCode;
    }
    return AnswerHelpOrVersion(line, program, print);
}
