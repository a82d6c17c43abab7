#include "ui/commands.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <utility>

namespace {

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

std::u16string UnstorableCharactersText(const std::vector<UnstorableCharacter>& found,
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
    return text;
}

std::u16string UnstorableCharactersQuestion(const std::vector<UnstorableCharacter>& found,
                                            unsigned codePage) {
    return UnstorableCharactersText(found, codePage) + u"\r\nSave anyway?";
}

std::u16string ChangedOnDiskQuestion(std::u16string_view path) {
    return u"The file has been changed by another program since it was loaded or last saved "
           u"(the game rewrites it when it exits):\r\n" +
           ReadableText(path) + u"\r\nOverwrite it with the text in the editor?";
}

std::u16string UnclaimedSaveQuestion(const UnclaimedSave& save) {
    return u"system.cfg is missing. A save of it that was cut off on " + save.writtenAt +
           u" left its content in " + Quoted(ReadableText(save.path)) +
           u"; the game may have written other settings since then.\r\n"
           u"Put that content back as system.cfg?";
}

std::u16string VirtualStoreCopyQuestion(std::u16string_view loaded, std::u16string_view copy) {
    return u"Loaded: " + std::u16string(loaded) +
           u"\r\nWindows keeps a copy of this file for programs without administrator rights, "
           u"which may read the copy instead:\r\n" +
           std::u16string(copy) + u"\r\nLoad the copy?";
}

ConfigLines ConfigLinesFromEditor(ConfigLines editorLines) {
    if (!editorLines.empty() && editorLines.back().empty()) editorLines.pop_back();
    return editorLines;
}

FileAsRead FileAsReadOf(const ConfigLines& lines, std::string storedBytes) {
    const auto headerEnd =
        lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), kHeaderLineCount));
    return {ConfigLines(lines.begin(), headerEnd), std::move(storedBytes)};
}

std::optional<SaveRequest> CheckBeforeSave(
    std::u16string_view path, const ConfigLines& lines, const FileAsRead& file,
    const ClientProbe& isClientRunning, const std::function<bool(const SaveRiskFound&)>& accept) {
    const auto accepted = [&accept](SaveRisk risk) { return accept({risk, {}}); };
    if (std::vector<UnstorableCharacter> found = FindUnstorableCharacters(lines);
        !found.empty() && !accept({SaveRisk::kUnstorableCharacters, std::move(found)}))
        return std::nullopt;
    if (!SameHeader(lines, file.header) && !accepted(SaveRisk::kHeaderChanged)) return std::nullopt;
    // The game writes its own settings over the file when it exits.
    if (isClientRunning() && !accepted(SaveRisk::kClientRunning)) return std::nullopt;
    SaveRequest request{MarkedReadOnly::kRefuse, file.storedBytes};
    if (IsMarkedReadOnly(path)) {
        if (!accepted(SaveRisk::kMarkedReadOnly)) return std::nullopt;
        request.markedReadOnly = MarkedReadOnly::kSaveAndMarkAgain;
    }
    // A question now spares the user a write that would only find it out.
    // The writer looks again under its lock, which decides: a file that
    // cannot be read now (another program holds it) is never taken as
    // unchanged there.
    if (std::optional<std::string> now = ReadConfigFileBytes(path);
        now && *now != file.storedBytes) {
        if (!accepted(SaveRisk::kChangedOnDisk)) return std::nullopt;
        request.expectedBytes = std::move(now);
    }
    return request;
}

std::u16string SaveQuestion(const SaveRiskFound& found) {
    switch (found.risk) {
        case SaveRisk::kUnstorableCharacters:
            return UnstorableCharactersQuestion(found.characters, AnsiCodePage());
        case SaveRisk::kHeaderChanged:
            return std::u16string(kHeaderChangedQuestion);
        case SaveRisk::kClientRunning:
            return std::u16string(kClientRunningAtSaveQuestion);
        case SaveRisk::kMarkedReadOnly:
            return std::u16string(kMarkedReadOnlyQuestion);
        case SaveRisk::kChangedOnDisk:
            break;
    }
    return ChangedOnDiskQuestion(ConfigPath);
}

ConfigCommands::ConfigCommands(EditorView& view, ClientProbe isClientRunning,
                               CopyFinder findVirtualStoreCopy)
    : view_(view),
      isClientRunning_(std::move(isClientRunning)),
      findVirtualStoreCopy_(std::move(findVirtualStoreCopy)) {}

void ConfigCommands::Load() {
    if (!MayLeaveEdits(DiscardedEdits::AskAgain)) return;
    const std::optional<std::u16string> chosen = view_.RunOpenDialog(dialogName_);
    if (chosen) LoadChosen(*chosen);
}

void ConfigCommands::LoadFile(const std::u16string& path) {
    if (MayLeaveEdits(DiscardedEdits::AskAgain)) LoadChosen(path);
}

void ConfigCommands::OpenFiles(const std::vector<std::u16string>& paths) {
    if (paths.size() > 1) {
        ShowNotice(kOneFileAtATimeNotice);
    } else if (paths.size() == 1) {
        LoadFile(paths.front());
    }
}

// The rest of Load, once a name is confirmed: the next open dialog offers it,
// or the copy of it that the user chose to load instead.
void ConfigCommands::LoadChosen(const std::u16string& chosen) {
    dialogName_ = chosen;
    if (!ReadIntoEditor(chosen, ClientWarning::IfRunning)) return;
    // A program that Windows virtualises (the game too, run without
    // administrator rights) reads its own copy, not the file just loaded.
    const std::optional<std::u16string> copy = findVirtualStoreCopy_(chosen);
    if (!copy || !view_.AskYesNo(VirtualStoreCopyQuestion(chosen, *copy))) return;
    dialogName_ = *copy;
    ReadIntoEditor(*copy, ClientWarning::None);
}

bool ConfigCommands::ReadIntoEditor(const std::u16string& path, ClientWarning warning) {
    if (warning == ClientWarning::IfRunning && isClientRunning_())
        ShowNotice(kClientRunningWarning);

    // Only the user knows whether content that a cut-off save left beside a
    // missing file is wanted back: No removes it, and the file stays missing.
    if (const std::optional<UnclaimedSave> left = FindUnclaimedSave(path)) {
        SettleUnclaimedSave(path, *left,
                            view_.AskYesNo(UnclaimedSaveQuestion(*left))
                                ? UnclaimedSaveChoice::kPutBack
                                : UnclaimedSaveChoice::kDiscard);
    }

    ConfigLines lines;
    std::string storedBytes;
    if (!ReadConfigFile(path, lines, &storedBytes)) {
        ShowNotice(kReadFailedNotice);
        return false;
    }
    // Every line goes into the editor with its break, so an empty last line
    // follows (no lines leave the editor empty); added and taken off again
    // rather than copying a file that may be large.
    lines.emplace_back();
    view_.SetEditorLines(lines);
    lines.pop_back();
    // Only a read that succeeded aims Save at the new file: the editor holds
    // its text now.
    ConfigPath = path;
    fileLoaded_ = true;
    RememberFileContent(std::move(lines), std::move(storedBytes));
    view_.EnableSave();
    view_.FileStateChanged();
    return true;
}

bool ConfigCommands::Save() {
    ConfigLines lines = ConfigLinesFromEditor(view_.EditorLines());
    // A file that is gone gets the writer's own message: there is nothing to
    // ask about before it.
    SaveRequest request;
    if (ConfigFileExists(ConfigPath) && !ConfirmSave(lines, request)) return false;
    SaveOutcome outcome = WriteConfigFile(ConfigPath, lines, request);
    // Another program wrote the file between the checks and the write: the
    // same question as before it, on what the file holds now.
    while (outcome.changedMeanwhile) {
        request.expectedBytes = ReadConfigFileBytes(ConfigPath);
        if (!view_.AskYesNo(ChangedOnDiskQuestion(ConfigPath))) return false;
        outcome = WriteConfigFile(ConfigPath, lines, request);
    }
    ShowNotice(outcome.saved ? kSavedNotice : kSaveFailedNotice);
    if (outcome.saved) RememberFileContent(std::move(lines), std::move(outcome.writtenBytes));
    view_.FileStateChanged();
    return outcome.saved;
}

bool ConfigCommands::CanSave() const {
    return fileLoaded_;
}

// Before any Load, the accepted lines are none: whatever was typed counts.
bool ConfigCommands::HasUnsavedEdits() const {
    return ConfigLinesFromEditor(view_.EditorLines()) != acceptedLines_;
}

bool ConfigCommands::MayClose(LeaveToAsk leave) {
    if (leave == LeaveToAsk::Withheld) acceptedLines_ = ConfigLinesFromEditor(view_.EditorLines());
    return MayLeaveEdits(DiscardedEdits::AskNoMore);
}

bool ConfigCommands::MayLeaveEdits(DiscardedEdits discarded) {
    if (!HasUnsavedEdits()) return true;
    switch (AskAboutUnsavedEdits()) {
        case EditorView::SaveChoice::Save:
            return Save();
        case EditorView::SaveChoice::Discard:
            if (discarded == DiscardedEdits::AskNoMore)
                acceptedLines_ = ConfigLinesFromEditor(view_.EditorLines());
            return true;
        case EditorView::SaveChoice::Cancel:
            break;
    }
    return false;
}

EditorView::SaveChoice ConfigCommands::AskAboutUnsavedEdits() {
    if (CanSave()) return view_.AskSaveDiscardCancel(kUnsavedEditsQuestion);
    // No file to save the text into: Save is not offered.
    return view_.AskDiscardCancel(kUnsavedTextQuestion) ? EditorView::SaveChoice::Discard
                                                        : EditorView::SaveChoice::Cancel;
}

bool ConfigCommands::ConfirmSave(const ConfigLines& lines, SaveRequest& request) {
    std::optional<SaveRequest> checked = CheckBeforeSave(
        ConfigPath, lines, file_, isClientRunning_,
        [this](const SaveRiskFound& found) { return view_.AskYesNo(SaveQuestion(found)); });
    if (!checked) return false;
    request = std::move(*checked);
    return true;
}

void ConfigCommands::RememberFileContent(ConfigLines lines, std::string storedBytes) {
    file_ = FileAsReadOf(lines, std::move(storedBytes));
    acceptedLines_ = std::move(lines);
}
