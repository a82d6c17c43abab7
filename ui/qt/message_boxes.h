// The program's message box, its application-wide error report and the
// application title that both carry as caption.
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <string_view>
#include <utility>

#include "ui/commands.h"

class QApplication;

// The program file's name after its last "/", cut at its first ".", every
// character after the first in lower case.
QString ApplicationTitle(const QString& programPath);
// The title of this run, formed once from the running program's file.
const QString& ApplicationTitle();

// The modal box of every notice: application title as caption, no icon, one
// default "OK" button. CR LF in `text` breaks the line.
void ShowNoticeBox(std::u16string_view text);

// A question under the application title with the warning icon, and the
// buttons Yes and No: No is the default, and Escape and the close button
// answer No. True for Yes.
bool AskYesNoBox(std::u16string_view question);
// The same with the buttons Save, Discard and Cancel: Save is the default,
// and Escape and the close button answer Cancel.
EditorView::SaveChoice AskSaveDiscardCancelBox(std::u16string_view question);

// The error icon, one OK button and the error's text (see ErrorReportText).
void ShowErrorReport(const std::exception& error);

// Runs an event handler. An error escaping it ends up in the error report
// here, the one place where handler errors are caught, and never travels on
// into Qt's event loop.
void RunGuarded(const std::function<void()>& handler) noexcept;

// A slot that runs `handler` through RunGuarded; every handler of the window
// is connected through it.
template <typename Handler>
auto Guarded(Handler handler) {
    return [handler = std::move(handler)]() { RunGuarded(handler); };
}

// What the program sets up before its window is made: the window icon and
// the message box as presenter of every notice.
void SetUpApplication(QApplication& application);
