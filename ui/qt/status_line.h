// The line under the editor: the loaded file at its left, cut in the middle
// where the window is too narrow for it, and the state of the text at its
// right. What it says is decided by the shell (StatusLineOf).
#pragma once

#include <QWidget>

#include "ui/status_line.h"

class QLabel;

class TStatusLine : public QWidget {
    Q_OBJECT

  public:
    explicit TStatusLine(QWidget* parent = nullptr);

    void Show(const StatusLine& line);
    // What it shows; the file's part whole, as it was given.
    const StatusLine& Shown() const { return shown_; }

    QLabel* FileLabel() const { return file_; }
    QLabel* StateLabel() const { return state_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ElideFile();

    QLabel* file_;
    QLabel* state_;
    StatusLine shown_;
};
