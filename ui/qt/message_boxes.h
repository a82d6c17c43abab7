// The program's message box, its application-wide error report and the
// application title that both carry as caption.
#pragma once

#include <QString>
#include <exception>
#include <string_view>

#include "ui/commands.h"

class QApplication;

// The application title (ApplicationTitleOf) of the program file at
// `programPath`, whose folders end in "/", in Qt's lower case.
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
// The same with the buttons Discard and Cancel: Cancel is the default, and
// Escape and the close button answer Cancel too. True for Discard.
bool AskDiscardCancelBox(std::u16string_view question);

// The error icon, one OK button and the error's text (see ErrorReportText).
void ShowErrorReport(const std::exception& error);

// What the program sets up before its window is made: the window icon, the
// message box as presenter of every notice and the error report as the
// guard's.
void SetUpApplication(QApplication& application);
