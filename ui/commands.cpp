#include "ui/commands.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <utility>

namespace {}  // namespace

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
           u" left its content in \"" + ReadableText(save.path) + u"\"" +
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

void ConfigCommands::PutUnsavedText(ConfigLines lines) {
    // The editor holds every line with its break, as after a Load.
    lines.emplace_back();
    view_.SetEditorLines(lines);
    view_.FileStateChanged();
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
