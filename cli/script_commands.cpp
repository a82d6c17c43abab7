#include "cli/script_commands.h"

#include <exception>
#include <utility>
#include <vector>

#include "config/config_file.h"
#include "config/decoded_text.h"
#include "config/history.h"
#include "config/save_checks.h"
#include "config/settings_text.h"

namespace {

constexpr char16_t kQuote = u'"';

// A message on the error stream: the program's name first, as command-line
// programs do, and "\n" between and after its lines where the window's
// boxes take CR LF.
void PrintMessage(const Printer& print, std::u16string_view program, std::u16string_view text) {
    std::u16string message(program);
    message += u": ";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        message += text[i];
    }
    message += u'\n';
    print(message, OutputStream::Errors);
}

std::u16string InQuotes(std::u16string_view text) {
    return u"\"" + std::u16string(text) + u"\"";
}

// The reader's and the writer's notices that are written for the window,
// where the player has just picked the file and sees a question coming;
// a script sees neither, so the command says these in its own words, with
// the file's path. The window keeps them exactly.
constexpr std::u16string_view kReadNotFoundNotice =
    u"system.cfg file not found, make sure Aion path is correctly set";
constexpr std::u16string_view kSaveNotFoundNotice = u"Error, system.cfg file not found.";
constexpr std::u16string_view kNoDirectAccessNotice =
    u"Can't get direct write access to Aion folder.\r\n"
    u"Please confirm you want to overwrite in the following step";

std::u16string InCommandWords(std::u16string_view notice, std::u16string_view path) {
    if (notice == kReadNotFoundNotice)
        return u"Cannot read " + InQuotes(path) + u": there is no such file.";
    if (notice == kSaveNotFoundNotice)
        return u"Cannot save into " + InQuotes(path) + u": there is no such file.";
    if (notice == kNoDirectAccessNotice)
        return u"This user may not write into the folder of " + InQuotes(path) +
               u": the save asks the system for administrator rights to put the file in place.";
    return std::u16string(notice);
}

// The most that --encode reads: more than any text whose bytes a save would
// take, in any encoding, so that only a text the writer would refuse anyway
// is refused here.
constexpr std::size_t kMaxInputSize = 4 * kMaxConfigFileSize + 4;

constexpr std::u16string_view kUtf8ByteOrderMark = u"\uFEFF";

class ScriptCommand {
  public:
    ScriptCommand(const CommandLine& line, std::u16string_view program, const Printer& print,
                  ScriptStreams& streams, const ClientProbe& isClientRunning)
        : line_(line),
          program_(program),
          print_(print),
          streams_(streams),
          isClientRunning_(isClientRunning) {}

    int Run() {
        // As the window takes a name from the command line: from the current
        // folder, without following links, its bytes as they are.
        const std::u16string& name = line_.files.front();
        path_ = name.empty() ? name : FullPathOf(name);
        // The reader's and the writer's notices, printed as this program's.
        SetNoticePresenter([print = print_, program = std::u16string(program_),
                            path = path_](std::u16string_view text) {
            PrintMessage(print, program, InCommandWords(text, path));
        });
        try {
            switch (line_.action) {
                case CommandLine::Action::Decode:
                    return Decode();
                case CommandLine::Action::Encode:
                    return Encode();
                case CommandLine::Action::Set:
                    return Set();
                case CommandLine::Action::Get:
                    return Get();
                case CommandLine::Action::History:
                    return History();
                case CommandLine::Action::DecodeEarlier:
                    return DecodeEarlier();
                case CommandLine::Action::Restore:
                    return Restore();
                default:
                    break;
            }
            return kCommandLineErrorExitCode;
        } catch (const std::exception& error) {
            // The reader's FileError and CodePageError, and the streams'.
            Say(FromUtf8(error.what()));
            return kCommandFailedExitCode;
        }
    }

  private:
    void Say(std::u16string_view text) const { PrintMessage(print_, program_, text); }

    std::string InOutputEncoding(std::u16string_view text) const {
        return line_.options.utf8 ? ToUtf8(text) : ToAnsiText(text);
    }

    // Reads the file as Load does; false after the reader's notice.
    bool Read(ConfigLines& lines, std::string& storedBytes) const {
        return ReadConfigFile(path_, lines, &storedBytes);
    }

    int Decode() {
        std::string storedBytes;
        if (!ReadStoredConfigFile(path_, storedBytes)) return kCommandFailedExitCode;
        streams_.WriteOutput(DecodedFileText(std::move(storedBytes), line_.options.utf8));
        return kCommandDoneExitCode;
    }

    int Get() {
        const std::u16string& name = line_.settings.front();
        if (!IsPlainName(name)) return NotAPlainName(name);
        ConfigLines lines;
        std::string storedBytes;
        if (!Read(lines, storedBytes)) return kCommandFailedExitCode;
        const std::optional<std::u16string> value = SettingValue(lines, name);
        if (!value) return kSettingNotFoundExitCode;
        streams_.WriteOutput(InOutputEncoding(*value) + std::string(streams_.LineBreak()));
        return kCommandDoneExitCode;
    }

    int Set() {
        std::vector<Setting> settings;
        for (const std::u16string& setting : line_.settings) {
            const std::size_t equals = setting.find(u'=');
            if (equals == std::u16string::npos) {
                Say(InQuotes(setting) + u" is not NAME=VALUE.");
                return kCommandFailedExitCode;
            }
            const std::u16string_view name = std::u16string_view(setting).substr(0, equals);
            const std::u16string_view value = std::u16string_view(setting).substr(equals + 1);
            if (!IsPlainName(name)) return NotAPlainName(name);
            if (value.find_first_of(u"\r\n") != std::u16string_view::npos) {
                Say(u"The value of " + std::u16string(name) +
                    u" holds a line break, which would end its line.");
                return kCommandFailedExitCode;
            }
            if (value.find(kQuote) != std::u16string_view::npos) {
                Say(u"The value of " + std::u16string(name) +
                    u" holds a double quote, which would end a quoted value early.");
                return kCommandFailedExitCode;
            }
            settings.push_back({name, value});
        }
        ConfigLines file;
        std::string storedBytes;
        if (!Read(file, storedBytes)) return kCommandFailedExitCode;
        ConfigLines lines = file;
        SetSettings(lines, settings);
        return Save(lines, file, std::move(storedBytes));
    }

    int Encode() {
        if (streams_.InputIsTerminal()) {
            Say(u"--encode saves the text on standard input, which is a terminal here: give it "
                u"the text from a file or a pipe.");
            return kCommandFailedExitCode;
        }
        const std::string input = streams_.ReadInput(kMaxInputSize);
        if (input.size() > kMaxInputSize) {
            Say(u"The text on standard input is larger than a system.cfg can be. Nothing was "
                u"saved.");
            return kCommandFailedExitCode;
        }
        // What a command that failed, or was killed, leaves in a pipe: an
        // empty file is never what a script means to save.
        if (input.empty()) {
            Say(u"Standard input is empty. Nothing was saved.");
            return kCommandFailedExitCode;
        }
        if (input.back() != '\n' && input.back() != '\r') {
            Say(u"The text on standard input does not end with a line break, so it may have been "
                u"cut short. Nothing was saved.");
            return kCommandFailedExitCode;
        }
        std::u16string text = line_.options.utf8 ? FromUtf8(input) : FromAnsiText(input);
        if (line_.options.utf8 && text.starts_with(kUtf8ByteOrderMark))
            text.erase(0, kUtf8ByteOrderMark.size());
        ConfigLines lines;
        SplitConfigText(text, lines);

        // Read once the text has come, so that the checks see the file as it
        // is then.
        ConfigLines file;
        std::string storedBytes;
        if (!Read(file, storedBytes)) return kCommandFailedExitCode;
        return Save(lines, file, std::move(storedBytes));
    }

    // The kept versions of the file; each record that is not one named once
    // on the error stream.
    history::Listing Versions() const {
        history::Listing listing = history::ListVersions(path_);
        for (const std::u16string& skipped : listing.skipped) Say(skipped);
        return listing;
    }

    int History() {
        const history::Listing listing = Versions();
        std::string text;
        for (const history::Version& version : listing.versions)
            text += std::to_string(version.number) + "  " + ToUtf8(version.keptAtText) + "  " +
                    std::to_string(version.size) + " bytes" + std::string(streams_.LineBreak());
        streams_.WriteOutput(text);
        return kCommandDoneExitCode;
    }

    // The stored bytes of the version that the line names; nothing after
    // saying that there is none of that number.
    std::optional<std::string> EarlierVersion() {
        const int number = std::stoi(ToUtf8(line_.settings.front()));
        const history::Listing listing = Versions();
        if (number > static_cast<int>(listing.versions.size())) {
            Say(InQuotes(path_) + u" has no kept version " + line_.settings.front() + u": " +
                (listing.versions.empty()
                     ? std::u16string(u"no save of it has kept one.")
                     : u"there are " + FromUtf8(std::to_string(listing.versions.size())) +
                           u" (--history lists them)."));
            return std::nullopt;
        }
        return history::ReadVersion(path_, listing.versions[static_cast<std::size_t>(number - 1)]);
    }

    int DecodeEarlier() {
        std::optional<std::string> storedBytes = EarlierVersion();
        if (!storedBytes) return kCommandFailedExitCode;
        streams_.WriteOutput(DecodedFileText(std::move(*storedBytes), line_.options.utf8));
        return kCommandDoneExitCode;
    }

    // The version's text saved as any other text is, with the same checks:
    // the save keeps what it replaces, so the restore can be undone too.
    int Restore() {
        const std::optional<std::string> storedBytes = EarlierVersion();
        if (!storedBytes) return kCommandFailedExitCode;
        ConfigLines lines;
        DecodeConfigBytes(*storedBytes, lines);
        ConfigLines file;
        std::string currentBytes;
        if (!Read(file, currentBytes)) return kCommandFailedExitCode;
        return Save(lines, file, std::move(currentBytes));
    }

    // Saves `lines` over the file, which held `file` as `storedBytes` when it
    // was read, through the window's checks and writer.
    int Save(const ConfigLines& lines, const ConfigLines& file, std::string storedBytes) {
        if (EncodeConfigLines(lines) == storedBytes) return kCommandDoneExitCode;
        const std::optional<SaveRequest> request = CheckBeforeSave(
            path_, lines, FileAsReadOf(file, std::move(storedBytes)), isClientRunning_,
            [this](const SaveRiskFound& found) { return Allows(found); });
        if (!request) return kCommandFailedExitCode;
        streams_.LeaveTerminal();
        const SaveOutcome outcome = WriteConfigFile(path_, lines, *request);
        // Another save or the game wrote the file after it was read: its
        // change stands, and this one is refused.
        if (outcome.changedMeanwhile) Allows({SaveRisk::kChangedOnDisk, {}});
        return outcome.saved ? kCommandDoneExitCode : kCommandFailedExitCode;
    }

    // The options answer the window's questions; without its option, a risk
    // refuses the save with why and what allows it.
    bool Allows(const SaveRiskFound& found) const {
        const CommandOptions& options = line_.options;
        switch (found.risk) {
            case SaveRisk::kUnstorableCharacters:
                if (options.lossy) return true;
                Say(UnstorableCharactersText(found.characters, AnsiCodePage()) +
                    u"\r\nNothing was saved: --lossy saves them as the code page can.");
                return false;
            case SaveRisk::kHeaderChanged:
                if (options.header) return true;
                Say(u"The first three lines are not those of the file, which keeps them as plain "
                    u"text; a line added or removed among them moves the start of the encoded "
                    u"part.\r\nNothing was saved: --header allows the change.");
                return false;
            case SaveRisk::kClientRunning:
                if (options.whileRunning) {
                    Say(u"Aion client is running: when it exits, the game writes its settings "
                        u"over system.cfg, and what it writes then replaces what is saved now.");
                    return true;
                }
                Say(u"Aion client is running, and the game writes its settings over system.cfg "
                    u"when it exits.\r\nNothing was saved: close the game first, or "
                    u"--while-running saves anyway.");
                return false;
            case SaveRisk::kMarkedReadOnly:
                if (options.keepReadOnly) return true;
                Say(u"system.cfg is marked read-only, which keeps the game from changing it.\r\n"
                    u"Nothing was saved: --keep-read-only saves it and marks it read-only again.");
                return false;
            case SaveRisk::kChangedOnDisk:
                break;
        }
        // The file was read moments ago: another program is writing it now.
        Say(u"The file was changed by another program while this command ran:\r\n" + path_ +
            u"\r\nNothing was saved.");
        return false;
    }

    int NotAPlainName(std::u16string_view name) const {
        Say(InQuotes(name) +
            u" is not a name of a setting: letters, digits, \"_\" and \".\" only.");
        return kCommandFailedExitCode;
    }

    const CommandLine& line_;
    std::u16string_view program_;
    const Printer& print_;
    ScriptStreams& streams_;
    const ClientProbe& isClientRunning_;
    // The file of the command, as a full path.
    std::u16string path_;
};

}  // namespace

int RunScriptCommand(const CommandLine& line, std::u16string_view program, const Printer& print,
                     ScriptStreams& streams, const ClientProbe& isClientRunning) {
    if (!IsScriptCommand(line.action) || line.files.size() != 1) return kCommandLineErrorExitCode;
    return ScriptCommand(line, program, print, streams, isClientRunning).Run();
}
