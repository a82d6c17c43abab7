// The program's message box, its application-wide error report and the
// application title that both carry as caption.
#pragma once

#include <windows.h>

#include <exception>
#include <string>
#include <string_view>

#include "ui/commands.h"

// The application title (ApplicationTitleOf) of the program file at
// `programPath`, whose folders end in a backslash, in the system's lower case.
std::u16string ApplicationTitle(std::u16string_view programPath);
// The title of this run, formed once from the running program's file.
const std::u16string& ApplicationTitle();

// The window that owns every message box: the main window while it exists.
void SetMainWindow(HWND window);

// The modal box of every notice: application title as caption, no icon, one
// default "OK" button; Escape and the close button dismiss it too. A task
// dialog where the system has one, else the system's message box. CR LF in
// `text` breaks the line.
void ShowNoticeBox(std::u16string_view text);

// A question under the application title with the warning icon, and the
// buttons Yes and No: No is the default, and Escape and the close button
// answer No. True for Yes. A task dialog owned by the main window where the
// system has one; else the system's message box, whose Yes and No carry the
// system's own labels and which Escape and its close button cannot answer.
bool AskYesNoBox(std::u16string_view question);
// The same with the buttons Save, Discard and Cancel: Save is the default,
// and Escape and the close button answer Cancel. In the system's message box
// they are its Yes, No and Cancel.
EditorView::SaveChoice AskSaveDiscardCancelBox(std::u16string_view question);
// The same with the buttons Discard and Cancel: Cancel is the default, and
// Escape and the close button answer Cancel too. True for Discard. In the
// system's message box they are its OK and Cancel.
bool AskDiscardCancelBox(std::u16string_view question);

// The system's message box with the error icon, one OK button and the
// error's text (see ErrorReportText), owned by the active window.
void ShowErrorReport(const std::exception& error);

// What the program sets up before its window is made: the message box as
// presenter of every notice and the error report as the guard's.
void SetUpApplication();
