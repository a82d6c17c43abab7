// The Load and Save commands of the editor window, free of any GUI library so
// that every window of the program (Qt here, native Win32 later) runs the same
// logic. The window lends the commands a few operations through EditorView.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_file.h"

// What the commands need of the window.
class EditorView {
  public:
    virtual ~EditorView() = default;

    // The editor's lines as the control counts them: the pieces between its
    // hard line breaks, whole however long; an empty editor has one empty
    // line.
    virtual ConfigLines EditorLines() const = 0;
    // Replaces the editor's whole text by these lines, one per control line.
    virtual void SetEditorLines(const ConfigLines& lines) = 0;
    virtual void EnableSave() = 0;
    // Runs the open dialog modally with `name` in its name box. The confirmed
    // name, or nothing when the user cancels.
    virtual std::optional<std::u16string> RunOpenDialog(std::u16string_view name) = 0;
};

inline constexpr std::u16string_view kClientRunningWarning =
    u"Warning: Aion client is running\r\n"
    u"Changes won't take effect if you don't close the game before editing.";
inline constexpr std::u16string_view kReadFailedNotice = u"Error while reading the config file.";
inline constexpr std::u16string_view kSavedNotice = u"File saved.";
inline constexpr std::u16string_view kSaveFailedNotice = u"Edit failed.";

// The editor's control lines for a loaded file: every line ends in a break,
// so an empty last line follows; no lines leave the editor empty.
ConfigLines EditorLinesFromConfig(const ConfigLines& lines);
// The configuration lines of the editor: its lines less an empty last one.
ConfigLines ConfigLinesFromEditor(ConfigLines editorLines);

class ConfigCommands {
  public:
    using ClientProbe = std::function<bool()>;

    ConfigCommands(EditorView& view, ClientProbe isClientRunning);

    void Load();
    void Save();

  private:
    EditorView& view_;
    ClientProbe isClientRunning_;
    // The name last confirmed in the open dialog, offered again at the next
    // Load of the run.
    std::u16string dialogName_;
    // The file whose text the editor holds. ConfigPath goes back to it after
    // every Load, so that Save never writes one file's text into another.
    std::u16string loadedPath_;
};

// The text of the application-wide error report (UTF-8): the message of the
// innermost nested error, unless that is empty, with a full stop appended
// when its last character codes above ".".
std::string ErrorReportText(const std::exception& error);
