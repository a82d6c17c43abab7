#include "ui/commands.h"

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

}  // namespace

ConfigLines EditorLinesFromConfig(const ConfigLines& lines) {
    ConfigLines editorLines = lines;
    editorLines.emplace_back();
    return editorLines;
}

ConfigLines ConfigLinesFromEditor(ConfigLines editorLines) {
    if (!editorLines.empty() && editorLines.back().empty()) editorLines.pop_back();
    return editorLines;
}

ConfigCommands::ConfigCommands(EditorView& view, ClientProbe isClientRunning)
    : view_(view), isClientRunning_(std::move(isClientRunning)) {}

void ConfigCommands::Load() {
    std::optional<std::u16string> chosen = view_.RunOpenDialog(dialogName_);
    if (!chosen) return;
    dialogName_ = *chosen;

    // The reader takes its file from ConfigPath; a read that fails or throws
    // must not leave Save aimed at the new file while the editor still holds
    // the old file's text, so the restorer puts the loaded file's path back.
    ConfigPath = *chosen;
    const ConfigPathRestorer restorer(loadedPath_);

    if (isClientRunning_()) ShowNotice(kClientRunningWarning);

    ConfigLines lines;
    if (!ReadConfigFile(lines)) {
        ShowNotice(kReadFailedNotice);
        return;
    }
    view_.SetEditorLines(EditorLinesFromConfig(lines));
    loadedPath_ = ConfigPath;
    view_.EnableSave();
}

void ConfigCommands::Save() {
    const ConfigLines lines = ConfigLinesFromEditor(view_.EditorLines());
    ShowNotice(WriteConfigFile(lines) ? kSavedNotice : kSaveFailedNotice);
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
