// The find box: a line along the foot of the window where the text to find is
// typed. Enter finds the next occurrence; Escape, or the box's close button,
// puts it away and gives the editor back its focus.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

class TFindBar : public QWidget {
    Q_OBJECT

  public:
    explicit TFindBar(QWidget* parent);

    // Shows the box with `needle` in it, selected, and takes the focus.
    void Open(const QString& needle);
    QString Needle() const;

    QLineEdit* eFind;
    QToolButton* bClose;

  signals:
    void FindNextRequested();
    void Closed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Close();
};
