// What every window of the program does around the Load and Save commands,
// written once: the guard around each handler, the window's keys, the one
// search of Find, the question before the window closes or the desktop
// session ends, and the application title. The windows keep what draws and what their toolkit owns:
// the boxes, the controls, their key codes and the system's lower case.
//
// Calling sequence: at start the program installs its error report with
// SetErrorReporter, as it installs its message box with SetNoticePresenter.
// The window makes one WindowShell with itself as the view, runs every
// handler through Guarded or RunGuarded, hands each key pressed in it to
// KeyCommandOf and RunKeyCommand, tells it of every change of its text, its
// cursor and its file (Note...) and draws Status(), and asks MayClose before
// it closes.
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/commands.h"
#include "ui/status_line.h"
#include "ui/text_find.h"
#include "ui/window_settings.h"

// --- The guard around every handler ------------------------------------------

// The application-wide error report: the window's box that shows
// ErrorReportText(error). Without one, the text goes to the standard error
// stream.
void SetErrorReporter(std::function<void(const std::exception&)> reporter);

// Runs an event handler. An error escaping it ends up in the error report,
// the one place where handler errors are caught, and never travels on into
// the toolkit's event loop; the loop then goes on.
void RunGuarded(const std::function<void()>& handler) noexcept;

// A handler that runs `handler` through RunGuarded; every handler of the
// window is connected through it.
template <typename Handler>
auto Guarded(Handler handler) {
    return [handler = std::move(handler)]() { RunGuarded(handler); };
}

// The text of the error report (UTF-8): the message of the innermost nested
// error, unless that is empty, with a full stop appended when its last
// character codes above ".".
std::string ErrorReportText(const std::exception& error);

// --- The application title ----------------------------------------------------

// Lower case is a matter of the system's tables, so the toolkit gives it.
using LowerCase = std::function<std::u16string(std::u16string_view)>;

// The caption of every box: the program file's name after the last of its
// folder separators (any of `separators`), cut at its first ".", every
// character after the first in lower case.
std::u16string ApplicationTitleOf(std::u16string_view programPath, std::u16string_view separators,
                                  const LowerCase& lowerCase);

// --- The window's keys --------------------------------------------------------

// Each works wherever the focus is in the window, and none of them is text.
enum class WindowKey { Escape, O, S, F, H, F3, Plus, Minus, Zero };
enum class KeyCommand {
    CloseWindow,
    Load,
    Save,
    Find,
    FindNext,
    History,
    FontLarger,
    FontSmaller,
    FontDefault
};

// The modifier keys held down with a key.
struct HeldModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// Which modifier keys a key of the window wants held. CtrlAnyShift: Ctrl
// without Alt, with or without Shift, which "+" needs on many keyboards.
enum class WantedModifiers { Any, None, CtrlAlone, CtrlAnyShift };

struct KeyBinding {
    WindowKey key;
    WantedModifiers modifiers;
    KeyCommand command;
};

inline constexpr std::array<KeyBinding, 9> kKeyBindings{{
    {WindowKey::Escape, WantedModifiers::Any, KeyCommand::CloseWindow},
    {WindowKey::O, WantedModifiers::CtrlAlone, KeyCommand::Load},
    {WindowKey::S, WantedModifiers::CtrlAlone, KeyCommand::Save},
    {WindowKey::F, WantedModifiers::CtrlAlone, KeyCommand::Find},
    {WindowKey::F3, WantedModifiers::None, KeyCommand::FindNext},
    {WindowKey::H, WantedModifiers::CtrlAlone, KeyCommand::History},
    {WindowKey::Plus, WantedModifiers::CtrlAnyShift, KeyCommand::FontLarger},
    {WindowKey::Minus, WantedModifiers::CtrlAnyShift, KeyCommand::FontSmaller},
    {WindowKey::Zero, WantedModifiers::CtrlAnyShift, KeyCommand::FontDefault},
}};

// The command of `key` held with `held`; nothing when it is none of the
// window's keys.
std::optional<KeyCommand> KeyCommandOf(WindowKey key, HeldModifiers held);

// --- The editor's font size ----------------------------------------------------

// The sizes, in points, that Ctrl+plus and Ctrl+minus step through; Ctrl+0
// goes back to the editor font's own (window_settings::kEditorFont).
inline constexpr std::array<int, 16> kEditorFontSizes{6,  7,  8,  9,  10, 11, 12, 14,
                                                      16, 18, 20, 24, 28, 32, 36, 48};
// The size after a font command, from `points`; a size not in the list (one
// kept from an older run) steps to the nearest one on that side.
int FontSizeAfter(KeyCommand command, int points);
// A kept size, or the font's own where the kept one is none of the list's.
int KeptFontSizeOr(int kept, int ownSize);

// --- The window around its commands -------------------------------------------

// What the window's keys do that only the window itself can do.
struct WindowActions {
    // Closes the window as its close button does, which asks MayClose first.
    std::function<void()> closeWindow;
    // Asks for the text to find, offering the one last looked for.
    std::function<void()> openFind;
    // Selects the next occurrence of the text last looked for (see
    // TextFinder), or asks for one when there is none yet.
    std::function<void()> findNext;
    // Draws the editor's text at this size, in points.
    std::function<void(int points)> applyFontSize;
    // Opens the History dialog (ui/history_browser.h) on the loaded file.
    std::function<void()> openHistory;
};

class WindowShell {
  public:
    // `fontPoints`: the editor's font size that the window starts with.
    WindowShell(EditorView& view, ConfigCommands::ClientProbe isClientRunning,
                WindowActions actions, int fontPoints = window_settings::kEditorFont.pointSize);

    ConfigCommands& Commands() { return commands_; }

    // The editor's font size now, in points, to be kept for the next start.
    int FontPoints() const { return fontPoints_; }

    // What the status line shows now.
    StatusLine Status() const;
    // The editor's text changed: whether it differs from the file's is
    // asked anew.
    void NoteTextChanged();
    void NoteCursor(CursorPlace cursor);
    // A Load or a Save ended (EditorView::FileStateChanged), or the window
    // came to the front, where the player may come back from marking the
    // file read-only: the file's state is asked anew, with the text's.
    void NoteFileChanged();
    // Whether a save waits for the administrator's password.
    void NoteWaitingForPassword(bool waiting);

    // Find in the window's `text`: the next occurrence of `needle` after
    // `from` (the end of the selection), which the window then selects. When
    // there is none, a notice says so and the next search starts at the top.
    std::optional<TextMatch> FindNext(std::u16string_view text, std::u16string_view needle,
                                      std::size_t from);
    // The text last looked for, which the window offers when it asks again.
    const std::u16string& LastFound() const { return finder_.needle(); }

    // Runs the command of one of the window's keys. Save runs only once the
    // Save button is enabled, as the button takes clicks only then; History
    // too, as there are versions only of a loaded file.
    void RunKeyCommand(KeyCommand command);

    // The question about unsaved edits, before the window closes; true when
    // it may. An error while saving keeps the window open, after the error
    // report.
    bool MayClose(LeaveToAsk leave = LeaveToAsk::Given);
    // Whether the desktop session may end (logout, shutdown): the same
    // question. `leaveToAsk` asks the system for leave to ask it, only when
    // there is something to ask; without that leave the session ends and the
    // edits are given up. The session ends by closing the window, which then
    // finds nothing to ask.
    bool MayEndSession(const std::function<bool()>& leaveToAsk);

  private:
    ConfigCommands commands_;
    WindowActions actions_;
    TextFinder finder_;
    int fontPoints_;
    bool modified_ = false;
    CursorPlace cursor_;
    bool readOnly_ = false;
    bool waiting_ = false;
};
