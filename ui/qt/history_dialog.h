// The History dialog: the kept versions of the loaded file, newest first,
// and for the one selected the lines in which it differs from the editor's
// text. Open puts its text into the editor, unsaved; Close and Escape leave
// the editor alone. What it lists and does is HistoryBrowser's.
#pragma once

#include <QDialog>

#include "ui/history_browser.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;

class THistoryDialog : public QDialog {
    Q_OBJECT

  public:
    THistoryDialog(HistoryBrowser& browser, QWidget* parent);

    QListWidget* lstVersions;
    QPlainTextEdit* memDifference;
    QPushButton* bOpen;
    QPushButton* bClose;

  private:
    void ShowDifference();
    void OpenSelected();

    HistoryBrowser& browser_;
};
