// The History dialog: the kept versions of the loaded file, newest first,
// and for the one selected the lines in which it differs from the editor's
// text. Open (Enter, a double click) puts its text into the editor, unsaved;
// Close and Escape leave the editor alone. What it lists and does is
// HistoryBrowser's; this draws it, as a modal dialog of the system's dialog
// class built in memory, so that Tab, Enter and Escape work as in any dialog.
#pragma once

#include <windows.h>

#include "ui/history_browser.h"

class THistoryDialog {
  public:
    explicit THistoryDialog(HistoryBrowser& browser) : browser_(browser) {}
    ~THistoryDialog();
    THistoryDialog(const THistoryDialog&) = delete;
    THistoryDialog& operator=(const THistoryDialog&) = delete;

    // Runs the dialog over `owner`, sized for `dpi` dots per inch, until it
    // closes. True when Open put a version into the editor.
    bool Execute(HWND owner, int dpi);

    // The controls' identifiers, which the tests look for too.
    static constexpr int kVersionList = 100;
    static constexpr int kDifference = 101;

  private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Build();
    void Layout(int width, int height);
    void ShowDifference();
    void OpenSelected();

    HistoryBrowser& browser_;
    HWND handle_ = nullptr;
    HWND lstVersions_ = nullptr;
    HWND memDifference_ = nullptr;
    HWND bOpen_ = nullptr;
    HWND bClose_ = nullptr;
    HFONT font_ = nullptr;
    HFONT differenceFont_ = nullptr;
    int dpi_ = 96;
};
