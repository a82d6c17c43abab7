#include "ui/commands.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <utility>

namespace {

// Puts ConfigPath back on the loaded file when a Load ends, however it ends.
class ConfigPathRestorer {
  public:
    explicit ConfigPathRestorer(const std::u16string& loadedPath) : loadedPath_(loadedPath) {}
    ConfigPathRestorer(const ConfigPathRestorer&) = delete;
    ConfigPathRestorer& operator=(const ConfigPathRestorer&) = delete;
    ~ConfigPathRestorer() { ConfigPath = loadedPath_; }

  private:
    const std::u16string& loadedPath_;
};

// "U+0442": how a character is named beside itself, so that one which shows
// as nothing, or as a blank, can still be told.
std::u16string CodePointName(std::u16string_view character) {
    char32_t code = character[0];
    if (character.size() == 2) code = 0x10000 + ((code - 0xD800) << 10) + (character[1] - 0xDC00);
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
    return FromUtf8(name);
}

std::u16string Number(std::size_t n) {
    return FromUtf8(std::to_string(n));
}

bool SameHeader(const ConfigLines& a, const ConfigLines& b) {
    const auto headerEnd = [](const ConfigLines& lines) {
        return lines.begin() +
               static_cast<std::ptrdiff_t>(std::min(lines.size(), kHeaderLineCount));
    };
    return std::equal(a.begin(), headerEnd(a), b.begin(), headerEnd(b));
}

std::u16string Quoted(std::u16string_view text) {
    std::u16string quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'"';
    quoted += text;
    quoted += u'"';
    return quoted;
}

}  // namespace

std::u16string UnstorableCharactersQuestion(const std::vector<UnstorableCharacter>& found,
                                            unsigned codePage) {
    std::u16string text =
        u"Some characters cannot be saved as they are (the file is written in code page " +
        Number(codePage) + u"):";
    for (std::size_t i = 0; i < found.size() && i < kMaxNamedCharacters; ++i) {
        const UnstorableCharacter& c = found[i];
        text += u"\r\nLine " + Number(c.line + 1) + u", character " + Number(c.column + 1) + u": " +
                Quoted(c.character) + u" (" + CodePointName(c.character) + u") would become " +
                (c.breaksLine ? u"a line break" : Quoted(c.readBack)) + u".";
    }
    if (found.size() > kMaxNamedCharacters)
        text += u"\r\nAnd " + Number(found.size() - kMaxNamedCharacters) + u" more.";
    return text + u"\r\nSave anyway?";
}

std::u16string ChangedOnDiskQuestion(std::u16string_view path) {
    return u"The file has been changed by another program since it was loaded or last saved "
           u"(the game rewrites it when it exits):\r\n" +
           std::u16string(path) + u"\r\nOverwrite it with the text in the editor?";
}

ConfigLines ConfigLinesFromEditor(ConfigLines editorLines) {
    if (!editorLines.empty() && editorLines.back().empty()) editorLines.pop_back();
    return editorLines;
}

ConfigCommands::ConfigCommands(EditorView& view, ClientProbe isClientRunning)
    : view_(view), isClientRunning_(std::move(isClientRunning)) {}

void ConfigCommands::Load() {
    // Edits discarded here stay in the editor until another file's text
    // replaces them, and are asked about again if none does.
    if (!MayLeaveEdits(false)) return;
    const std::optional<std::u16string> chosen = view_.RunOpenDialog(dialogName_);
    if (chosen) LoadChosen(*chosen);
}

void ConfigCommands::LoadFile(const std::u16string& path) {
    if (MayLeaveEdits(false)) LoadChosen(path);
}

void ConfigCommands::OpenFiles(const std::vector<std::u16string>& paths) {
    if (paths.size() > 1) {
        ShowNotice(kOneFileAtATimeNotice);
    } else if (paths.size() == 1) {
        LoadFile(paths.front());
    }
}

// The rest of Load, once a name is confirmed: the next open dialog offers it.
void ConfigCommands::LoadChosen(const std::u16string& chosen) {
    dialogName_ = chosen;

    // The reader takes its file from ConfigPath; a read that fails or throws
    // must not leave Save aimed at the new file while the editor still holds
    // the old file's text, so the restorer puts the loaded file's path back.
    ConfigPath = chosen;
    const ConfigPathRestorer restorer(loadedPath_);

    if (isClientRunning_()) ShowNotice(kClientRunningWarning);

    ConfigLines lines;
    std::string storedBytes;
    if (!ReadConfigFile(lines, &storedBytes)) {
        ShowNotice(kReadFailedNotice);
        return;
    }
    // Every line goes into the editor with its break, so an empty last line
    // follows (no lines leave the editor empty); added and taken off again
    // rather than copying a file that may be large.
    lines.emplace_back();
    view_.SetEditorLines(lines);
    lines.pop_back();
    loadedPath_ = ConfigPath;
    Settle(std::move(lines), std::move(storedBytes));
    view_.EnableSave();
}

bool ConfigCommands::Save() {
    ConfigLines lines = ConfigLinesFromEditor(view_.EditorLines());
    // A file that is gone gets the writer's own message: there is nothing to
    // ask about before it.
    MarkedReadOnly markedReadOnly = MarkedReadOnly::kRefuse;
    if (ConfigFileExists(ConfigPath) && !ConfirmSave(lines, markedReadOnly)) return false;
    std::string storedBytes;
    const bool saved = WriteConfigFile(lines, &storedBytes, markedReadOnly);
    ShowNotice(saved ? kSavedNotice : kSaveFailedNotice);
    if (saved) Settle(std::move(lines), std::move(storedBytes));
    return saved;
}

bool ConfigCommands::HasUnsavedEdits() const {
    return !loadedPath_.empty() && ConfigLinesFromEditor(view_.EditorLines()) != settledLines_;
}

bool ConfigCommands::MayClose(bool mayAsk) {
    if (!mayAsk) settledLines_ = ConfigLinesFromEditor(view_.EditorLines());
    return MayLeaveEdits(true);
}

bool ConfigCommands::MayLeaveEdits(bool forgetDiscarded) {
    if (!HasUnsavedEdits()) return true;
    switch (view_.AskSaveDiscardCancel(kUnsavedEditsQuestion)) {
        case EditorView::SaveChoice::Save:
            return Save();
        case EditorView::SaveChoice::Discard:
            if (forgetDiscarded) settledLines_ = ConfigLinesFromEditor(view_.EditorLines());
            return true;
        case EditorView::SaveChoice::Cancel:
            break;
    }
    return false;
}

bool ConfigCommands::ConfirmSave(const ConfigLines& lines, MarkedReadOnly& markedReadOnly) {
    if (const std::vector<UnstorableCharacter> found = FindUnstorableCharacters(lines);
        !found.empty() && !view_.AskYesNo(UnstorableCharactersQuestion(found, AnsiCodePage())))
        return false;
    if (!SameHeader(lines, fileHeader_) && !view_.AskYesNo(kHeaderChangedQuestion)) return false;
    // The game writes its own settings over the file when it exits.
    if (isClientRunning_() && !view_.AskYesNo(kClientRunningAtSaveQuestion)) return false;
    if (IsMarkedReadOnly(ConfigPath)) {
        if (!view_.AskYesNo(kMarkedReadOnlyQuestion)) return false;
        markedReadOnly = MarkedReadOnly::kSaveAndMarkAgain;
    }
    // Asked last, so that the file is looked at as close to the write as can be.
    if (FileChangedOnDisk() && !view_.AskYesNo(ChangedOnDiskQuestion(ConfigPath))) return false;
    return true;
}

void ConfigCommands::Settle(ConfigLines lines, std::string storedBytes) {
    fileHeader_.assign(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                          lines.size(), kHeaderLineCount)));
    settledLines_ = std::move(lines);
    fileBytes_ = std::move(storedBytes);
}

// A file that cannot be read now is left to the writer, which reports why.
bool ConfigCommands::FileChangedOnDisk() const {
    const std::optional<std::string> now = ReadConfigFileBytes(ConfigPath);
    return now && *now != fileBytes_;
}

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
            line.error = u"unknown option " + Quoted(argument);
        }
    }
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
           u"In the window, Ctrl+O loads a file, Ctrl+S saves it and Escape closes the\n"
           u"window; a file dropped on the window is loaded too.\n";
}

std::u16string VersionText(std::u16string_view program) {
    return std::u16string(program) + u" " + FromUtf8(SYSCFG_VERSION) + u"\n";
}

std::u16string CommandLineErrorText(std::u16string_view program, const CommandLine& line) {
    const std::u16string name(program);
    return name + u": " + line.error + u"\nTry \"" + name + u" --help\".\n";
}

std::string ErrorReportText(const std::exception& error) {
    std::string text = error.what();
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& inner) {
        if (std::string innerText = ErrorReportText(inner); !innerText.empty()) return innerText;
    } catch (...) {
        // An inner error without a message leaves the outer text.
    }
    // Any byte of a multi-byte UTF-8 character codes above "." as the
    // character itself does, so the last byte decides.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}
