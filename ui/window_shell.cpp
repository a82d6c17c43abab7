/*
 * Implements the handler guard and error report, the application title, the lookup from keys to
 * commands, the stepping of the font size, and WindowShell. WindowShell wraps one ConfigCommands
 * on the window's view and keeps the noted state: edits, cursor, read-only and waiting for a
 * password. Status() turns that state into the status line. RunKeyCommand hands each command
 * either to ConfigCommands or to the window's WindowActions.
 */
#include "ui/window_shell.h"

#include <cstdio>
#include <stdexcept>

namespace {

std::function<void(const std::exception&)>& ErrorReporter() {
    // A function-local static, set up on first use, so SetErrorReporter works whenever it is
    // called.
    static std::function<void(const std::exception&)> reporter;
    return reporter;
}

void ReportError(const std::exception& error) {
    // An empty reporter sends the text to the standard error stream.
    if (ErrorReporter()) {
        ErrorReporter()(error);
    } else {
        std::fprintf(stderr, "%s\n", ErrorReportText(error).c_str());
    }
}

}  // namespace

void SetErrorReporter(std::function<void(const std::exception&)> reporter) {
    ErrorReporter() = std::move(reporter);
}

void RunGuarded(const std::function<void()>& handler) noexcept {
    try {
        // The inner try catches the handler's errors; the outer one catches any failure of the
        // report itself, so nothing leaves this noexcept function.
        try {
            handler();
        } catch (const std::exception& error) {
            ReportError(error);
        } catch (...) {
            // Anything thrown that is not a std::exception is reported as "Unknown error".
            ReportError(std::runtime_error("Unknown error"));
        }
    } catch (...) {
        // The report itself failed (out of memory): the event loop goes on.
    }
}

std::string ErrorReportText(const std::exception& error) {
    // A path in it may hold bytes that are not text: they read as \xFF.
    std::string text = ToUtf8(ReadableText(FromUtf8(error.what())));
    try {
        // For an error built with std::nested_exception this rethrows the inner one; the recursion
        // thus reaches the innermost error, and an inner error with an empty text keeps the outer
        // one.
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

std::u16string ApplicationTitleOf(std::u16string_view programPath, std::u16string_view separators,
                                  const LowerCase& lowerCase) {
    std::u16string_view name = programPath;
    // With separators "\\/", "C:\\Apps\\EDITOR.EXE" becomes "EDITOR.EXE", then "EDITOR" and then
    // "Editor"; a name of one character or none is returned as it is.
    if (const std::size_t folderEnd = name.find_last_of(separators);
        folderEnd != std::u16string_view::npos)
        name.remove_prefix(folderEnd + 1);
    // Without a ".", find gives npos and substr keeps the whole name.
    name = name.substr(0, name.find(u'.'));
    if (name.size() <= 1) return std::u16string(name);
    return std::u16string(name.substr(0, 1)) + lowerCase(name.substr(1));
}

std::optional<KeyCommand> KeyCommandOf(WindowKey key, HeldModifiers held) {
    // Ctrl+Shift+Plus gives FontLarger (CtrlAnyShift), while Ctrl+Shift+O gives nothing, as Load
    // wants Ctrl alone; Escape closes whatever is held.
    const bool none = !held.ctrl && !held.shift && !held.alt;
    const bool ctrlAlone = held.ctrl && !held.shift && !held.alt;
    const bool ctrlAnyShift = held.ctrl && !held.alt;
    // The first binding whose key and modifiers both match wins; a key whose modifiers do not
    // match goes on to any later binding of that key.
    for (const KeyBinding& binding : kKeyBindings) {
        if (binding.key != key) continue;
        switch (binding.modifiers) {
            case WantedModifiers::Any:
                return binding.command;
            case WantedModifiers::None:
                if (none) return binding.command;
                break;
            case WantedModifiers::CtrlAlone:
                if (ctrlAlone) return binding.command;
                break;
            case WantedModifiers::CtrlAnyShift:
                if (ctrlAnyShift) return binding.command;
                break;
        }
    }
    return std::nullopt;
}

int FontSizeAfter(KeyCommand command, int points) {
    switch (command) {
        case KeyCommand::FontLarger:
            // From 13, a size kept outside the list, larger gives 14 and smaller gives 12; at 48
            // larger stays 48, and at 6 smaller stays 6.
            for (const int size : kEditorFontSizes) {
                if (size > points) return size;
            }
            return kEditorFontSizes.back();
        case KeyCommand::FontSmaller:
            for (auto size = kEditorFontSizes.rbegin(); size != kEditorFontSizes.rend(); ++size) {
                if (*size < points) return *size;
            }
            return kEditorFontSizes.front();
        case KeyCommand::FontDefault:
            return window_settings::kEditorFont.pointSize;
        default:
            // The other commands leave the size as it is.
            return points;
    }
}

int KeptFontSizeOr(int kept, int ownSize) {
    for (const int size : kEditorFontSizes) {
        if (size == kept) return kept;
    }
    return ownSize;
}

WindowShell::WindowShell(EditorView& view, ConfigCommands::ClientProbe isClientRunning,
                         WindowActions actions, int fontPoints)
    : commands_(view, std::move(isClientRunning)),
      actions_(std::move(actions)),
      fontPoints_(KeptFontSizeOr(fontPoints, window_settings::kEditorFont.pointSize)) {}

StatusLine WindowShell::Status() const {
    // The loaded path is asked anew on each call; the rest is the state last noted.
    return StatusLineOf({commands_.LoadedPath(), modified_, cursor_, readOnly_, waiting_});
}

void WindowShell::NoteTextChanged() {
    modified_ = commands_.HasUnsavedEdits();
}

void WindowShell::NoteCursor(CursorPlace cursor) {
    cursor_ = cursor;
}

void WindowShell::NoteFileChanged() {
    // With no file loaded, the path is empty and the read-only check is skipped.
    readOnly_ = !commands_.LoadedPath().empty() && IsMarkedReadOnly(commands_.LoadedPath());
    NoteTextChanged();
}

void WindowShell::NoteWaitingForPassword(bool waiting) {
    waiting_ = waiting;
}

void WindowShell::RunKeyCommand(KeyCommand command) {
    switch (command) {
        case KeyCommand::CloseWindow:
            actions_.closeWindow();
            break;
        case KeyCommand::Find:
            actions_.openFind();
            break;
        case KeyCommand::FindNext:
            actions_.findNext();
            break;
        case KeyCommand::Load:
            commands_.Load();
            break;
        case KeyCommand::Save:
            // Save and History are gated on CanSave, just as the Save button takes clicks only
            // once it is enabled.
            if (commands_.CanSave()) commands_.Save();
            break;
        case KeyCommand::History:
            if (commands_.CanSave()) actions_.openHistory();
            break;
        case KeyCommand::FontLarger:
        case KeyCommand::FontSmaller:
        case KeyCommand::FontDefault:
            fontPoints_ = FontSizeAfter(command, fontPoints_);
            // The new size is kept first, then the window draws the editor at it.
            actions_.applyFontSize(fontPoints_);
            break;
    }
}

bool WindowShell::MayClose(LeaveToAsk leave) {
    bool mayClose = false;
    // If MayClose throws, the error is reported and mayClose stays false, so the window stays
    // open.
    RunGuarded([&] { mayClose = commands_.MayClose(leave); });
    return mayClose;
}

bool WindowShell::MayEndSession(const std::function<bool()>& leaveToAsk) {
    // With no unsaved edits, the session may end at once, and leaveToAsk is never called.
    if (!commands_.HasUnsavedEdits()) return true;
    return MayClose(leaveToAsk() ? LeaveToAsk::Given : LeaveToAsk::Withheld);
}

std::optional<TextMatch> WindowShell::FindNext(std::u16string_view text, std::u16string_view needle,
                                               std::size_t from) {
    std::optional<TextMatch> found = finder_.FindNext(text, needle, from);
    // On a miss, the notice names the needle and nothing is returned, so the window leaves the
    // selection as it is.
    if (!found) ShowNotice(NotFoundNotice(needle));
    return found;
}
