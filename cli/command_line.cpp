/*
 * Turns the program's arguments into a CommandLine in two passes. ParseCommandLine reads each
 * argument into a Reading as a script command, a command option, a toolkit option with its value,
 * or an operand, then hands the Reading to Judged. Judged refuses the line when two different
 * commands are given, when an option appears without its command, or when the operand count does
 * not fit the command; with no command, the operands become files and the toolkit arguments pass
 * on. "--help", "/?" and "--version" answer at once, even after an earlier error.
 * AnswerCommandLine prints help, version or refusal text built by HelpText, VersionText and
 * CommandLineErrorText.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <iterator>

#include "config/config_file.h"

namespace {

using Action = CommandLine::Action;

// Pairs a command's spelling on the line with the action it selects; CommandNameOf also uses this
// table in reverse to name an action in messages.
struct CommandName {
    std::u16string_view name;
    Action action;
};
constexpr CommandName kCommands[] = {
    {u"--decode", Action::Decode},   {u"--encode", Action::Encode},
    {u"--set", Action::Set},         {u"--get", Action::Get},
    {u"--history", Action::History}, {u"--decode-earlier", Action::DecodeEarlier},
    {u"--restore", Action::Restore},
};

// The commands that an option goes with, as bits.
constexpr unsigned Bit(Action action) {
    // Each action's enum value is its bit position, so a set of commands fits in one unsigned and
    // CommandError tests membership with one AND.
    return 1u << static_cast<unsigned>(action);
}
constexpr unsigned kReadsOrWritesText =
    Bit(Action::Decode) | Bit(Action::Encode) | Bit(Action::Get) | Bit(Action::DecodeEarlier);
constexpr unsigned kSaves = Bit(Action::Encode) | Bit(Action::Set) | Bit(Action::Restore);

struct CommandOptionName {
    std::u16string_view name;
    // A pointer to a member of CommandOptions, which Judged sets true for each option named;
    // naming an option twice just sets it again.
    bool CommandOptions::*flag;
    unsigned commands;
    // The commands it goes with, for the message of a line that misuses it.
    std::u16string_view commandNames;
};
constexpr CommandOptionName kCommandOptions[] = {
    {u"--utf-8", &CommandOptions::utf8, kReadsOrWritesText,
     u"--decode, --decode-earlier, --encode or --get"},
    {u"--lossy", &CommandOptions::lossy, kSaves, u"--encode, --set or --restore"},
    {u"--header", &CommandOptions::header, kSaves, u"--encode, --set or --restore"},
    {u"--while-running", &CommandOptions::whileRunning, kSaves, u"--encode, --set or --restore"},
    {u"--keep-read-only", &CommandOptions::keepReadOnly, kSaves, u"--encode, --set or --restore"},
};

// Gives an empty view for any action not in kCommands, such as Refuse or ShowHelp.
std::u16string_view CommandNameOf(Action action) {
    for (const CommandName& command : kCommands) {
        if (command.action == action) return command.name;
    }
    return {};
}

std::u16string InQuotes(std::u16string_view text) {
    return u"\"" + std::u16string(text) + u"\"";
}

// The toolkit's option that `argument` gives, and whether its value is
// joined to it after "=".
struct ToolkitMatch {
    const ToolkitOption* option = nullptr;
    bool joined = false;
};
// Drops one leading dash, or two for "--", and splits at the first '='. For "--style=fusion" the
// name is "style" and joined is true, which fits only a kJoined or kNextOrJoined option; a bare
// name fits any option except kJoined. An empty match, with a null option, means nothing fits.
ToolkitMatch FindToolkitOption(std::u16string_view argument,
                               std::span<const ToolkitOption> toolkitOptions) {
    argument.remove_prefix(argument.starts_with(u"--") ? 2 : 1);
    const std::size_t equals = argument.find(u'=');
    const std::u16string_view name = argument.substr(0, equals);
    for (const ToolkitOption& option : toolkitOptions) {
        if (option.name != name) continue;
        using Value = ToolkitOption::Value;
        const bool joined = equals != std::u16string_view::npos;
        const bool fits =
            joined ? option.value == Value::kJoined || option.value == Value::kNextOrJoined
                   : option.value != Value::kJoined;
        if (fits) return {&option, joined};
    }
    return {};
}

// What the line gives as it is read, before it is judged whole.
struct Reading {
    std::vector<Action> commands;
    std::vector<const CommandOptionName*> commandOptions;
    std::vector<std::u16string> operands;
    std::vector<std::u16string> toolkitArguments;
    // Holds only the first error: once it is set, ParseCommandLine stops sorting later options,
    // though it still watches for help and version.
    std::u16string error;
};

// A version number as --history prints them: 1, 2, ... in decimal digits.
bool IsVersionNumber(std::u16string_view text) {
    // Up to nine digits with no leading zero, so "0" and "07" are refused and "12" passes; nine
    // digits stay below 2^31.
    return !text.empty() && text.size() <= 9 && text[0] >= u'1' && text[0] <= u'9' &&
           std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// The first thing wrong with a line that names a command, or nothing.
std::u16string CommandError(Action command, const Reading& reading) {
    const std::u16string_view name = CommandNameOf(command);
    // Checks run in a fixed order, and the first failure is reported: misplaced options, then
    // window options, then operands. For "--get --lossy NAME FILE" the message names "--lossy" and
    // the commands it goes with.
    for (const CommandOptionName* option : reading.commandOptions) {
        if ((option->commands & Bit(command)) == 0)
            return InQuotes(option->name) + u" goes with " + std::u16string(option->commandNames) +
                   u", not with " + std::u16string(name);
    }
    if (!reading.toolkitArguments.empty())
        return InQuotes(reading.toolkitArguments.front()) +
               u" is an option of the window, not of " + std::u16string(name);
    const std::size_t count = reading.operands.size();
    switch (command) {
        case Action::Decode:
        case Action::Encode:
        case Action::History:
            if (count != 1) return std::u16string(name) + u" takes one FILE";
            break;
        case Action::Get:
            if (count != 2) return u"--get takes a NAME and a FILE";
            break;
        case Action::Set:
            if (count < 2) return u"--set takes one NAME=VALUE or more, and a FILE";
            break;
        case Action::DecodeEarlier:
        case Action::Restore:
            if (count != 2) return std::u16string(name) + u" takes a version number N and a FILE";
            // The version number must be the first operand; the file is always the last.
            if (!IsVersionNumber(reading.operands.front()))
                return InQuotes(reading.operands.front()) +
                       u" is not a version number: 1 is the newest, as --history lists them";
            break;
        default:
            break;
    }
    return {};
}

CommandLine Refused(std::u16string error) {
    CommandLine line;
    line.action = Action::Refuse;
    line.error = std::move(error);
    return line;
}

CommandLine Judged(Reading reading) {
    if (!reading.error.empty()) return Refused(std::move(reading.error));
    // Sorting and removing duplicates lets "--get --get" count as one command. When two differ,
    // the message names them in enum order, not in the order they appear on the line.
    std::vector<Action> commands = reading.commands;
    std::sort(commands.begin(), commands.end());
    commands.erase(std::unique(commands.begin(), commands.end()), commands.end());
    if (commands.size() > 1)
        return Refused(std::u16string(CommandNameOf(commands[0])) + u" and " +
                       std::u16string(CommandNameOf(commands[1])) + u" cannot be given together");

    CommandLine line;
    // Flags are copied before the command check; with no command they are refused anyway, using
    // the first option's message.
    for (const CommandOptionName* option : reading.commandOptions)
        line.options.*option->flag = true;
    if (commands.empty()) {
        if (!reading.commandOptions.empty()) {
            const CommandOptionName& option = *reading.commandOptions.front();
            return Refused(InQuotes(option.name) + u" goes with " +
                           std::u16string(option.commandNames));
        }
        // A line without a command opens the window, so every operand is a file to load.
        line.files = std::move(reading.operands);
        line.toolkitArguments = std::move(reading.toolkitArguments);
        return line;
    }

    line.action = commands.front();
    if (std::u16string error = CommandError(line.action, reading); !error.empty())
        return Refused(std::move(error));
    // CommandError has already required at least one operand for each command, so back() exists.
    // What remains before the file becomes settings: NAME=VALUE pairs, a NAME, or a version
    // number.
    line.files.push_back(std::move(reading.operands.back()));
    reading.operands.pop_back();
    line.settings = std::move(reading.operands);
    return line;
}

}  // namespace

bool IsScriptCommand(CommandLine::Action action) {
    return action == Action::Decode || action == Action::Encode || action == Action::Set ||
           action == Action::Get || action == Action::History || action == Action::DecodeEarlier ||
           action == Action::Restore;
}

CommandLine ParseCommandLine(const std::vector<std::u16string>& arguments,
                             std::span<const ToolkitOption> toolkitOptions) {
    Reading reading;
    bool optionsEnded = false;
    for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
        // "/?" asks for help on Windows, where programs take it so; no
        // player names a file "?" in the root folder elsewhere.
        if (!optionsEnded && *argument == u"/?") {
            CommandLine line;
            line.action = Action::ShowHelp;
            return line;
        }
        // After "--", and for a lone "-" or any text not starting with '-', the argument is an
        // operand; so "--help" after "--" is a file name.
        if (optionsEnded || argument->size() < 2 || (*argument)[0] != u'-') {
            reading.operands.push_back(*argument);
            continue;
        }
        // The "--" marker itself is dropped; only the arguments after it are kept.
        if (*argument == u"--") {
            optionsEnded = true;
            continue;
        }
        if (*argument == u"--help" || *argument == u"--version") {
            CommandLine line;
            line.action = *argument == u"--help" ? Action::ShowHelp : Action::ShowVersion;
            return line;
        }
        // Everything else is read on, so that --help later on still wins.
        if (!reading.error.empty()) continue;

        // Command and option names match only whole arguments; "--set=x" falls through to the
        // toolkit options.
        const auto command =
            std::find_if(std::begin(kCommands), std::end(kCommands),
                         [&](const CommandName& c) { return c.name == *argument; });
        if (command != std::end(kCommands)) {
            reading.commands.push_back(command->action);
            continue;
        }
        const auto option =
            std::find_if(std::begin(kCommandOptions), std::end(kCommandOptions),
                         [&](const CommandOptionName& o) { return o.name == *argument; });
        if (option != std::end(kCommandOptions)) {
            reading.commandOptions.push_back(&*option);
            continue;
        }
        if (const ToolkitMatch toolkit = FindToolkitOption(*argument, toolkitOptions);
            toolkit.option != nullptr) {
            reading.toolkitArguments.push_back(*argument);
            // A joined value or an option that takes none needs no more arguments. Otherwise the
            // next argument is taken as the value, even if it starts with '-'.
            if (toolkit.joined || toolkit.option->value == ToolkitOption::Value::kNone) continue;
            // A value-taking option at the end of the line leaves nothing to take, so it is
            // recorded as the error.
            if (std::next(argument) == arguments.end()) {
                reading.error = u"option " + InQuotes(*argument) + u" needs a value";
                continue;
            }
            reading.toolkitArguments.push_back(*++argument);
            continue;
        }
        // Anything that starts with '-' and matches no command, command option or toolkit option
        // ends the reading as an error.
        reading.error = u"unknown option " + InQuotes(*argument);
    }
    return Judged(std::move(reading));
}

std::u16string HelpText(std::u16string_view program) {
    const std::u16string name(program);
    const std::u16string indent(7, u' ');
    // The usage lines sit under "Usage: " with seven spaces of indent, so each program name lines
    // up with the first.
    return u"Usage: " + name + u" [FILE]\n" +                                     //
           indent + name + u" --decode [--utf-8] FILE\n" +                        //
           indent + name + u" --encode [--utf-8] [SAVE OPTIONS] FILE < TEXT\n" +  //
           indent + name + u" --set NAME=VALUE... [SAVE OPTIONS] FILE\n" +        //
           indent + name + u" --get [--utf-8] NAME FILE\n" +                      //
           indent + name + u" --history FILE\n" +                                 //
           indent + name + u" --decode-earlier [--utf-8] N FILE\n" +              //
           indent + name + u" --restore N [SAVE OPTIONS] FILE\n" +                //
           u"Edit system.cfg, the client configuration file of the game Aion.\n"
           u"\n"
           u"  FILE              the system.cfg to load at start\n"
           u"  --help, /?        show this help and exit\n"
           u"  --version         show the version and exit\n"
           u"\n"
           u"Commands for scripts, which open no window:\n"
           u"  --decode FILE     write the text of FILE to standard output\n"
           u"  --encode FILE     save the text on standard input into FILE\n"
           u"  --set NAME=VALUE... FILE\n"
           u"                    change the value of each NAME in FILE, or add NAME\n"
           u"  --get NAME FILE   print the value of NAME in FILE\n"
           u"  --history FILE    list the earlier versions of FILE that saves kept:\n"
           u"                    number, date and time, size; 1 is the newest\n"
           u"  --decode-earlier N FILE\n"
           u"                    write the text of version N of FILE to standard output\n"
           u"  --restore N FILE  save the text of version N into FILE\n"
           u"  --utf-8           text on standard input and output in UTF-8, not in\n"
           u"                    the code page that FILE is written in\n"
           u"\n"
           u"SAVE OPTIONS: where the window would ask before a save, --encode, --set and\n"
           u"--restore refuse to save unless the option for that question allows it:\n"
           u"  --lossy           characters that the code page lacks, saved as it can\n"
           u"  --header          a change to the first three lines\n"
           u"  --while-running   the game running (it writes the file when it exits)\n"
           u"  --keep-read-only  a file marked read-only, saved and marked again\n"
           u"\n"
           u"Exit status: 0 done; 1 failed or refused, with the reason on standard error;\n"
           u"2 a command line not understood; 3 no setting NAME (--get).\n"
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
    // The refusal repeats the program's name and points to --help; AnswerCommandLine sends it to
    // the error stream.
    return name + u": " + line.error + u" (try \"" + name + u" --help\")\n";
}

std::optional<int> AnswerCommandLine(const CommandLine& line, std::u16string_view program,
                                     const Printer& print) {
    // Returns an exit status only for actions that end with printed text: 0 for help or version,
    // kCommandLineErrorExitCode for a refusal. For every other action nothing is printed and the
    // result is nullopt.
    switch (line.action) {
        case Action::ShowHelp:
            print(HelpText(program), OutputStream::Output);
            return 0;
        case Action::ShowVersion:
            print(VersionText(program), OutputStream::Output);
            return 0;
        case Action::Refuse:
            print(CommandLineErrorText(program, line), OutputStream::Errors);
            return kCommandLineErrorExitCode;
        default:
            break;
    }
    return std::nullopt;
}
