// A glossy push button that paints itself over its parent's background. It
// never takes the keyboard focus: it is worked with the mouse alone.
#pragma once

#include <QAbstractButton>
#include <QColor>

#include "ui/qt/qt_settings.h"

class TrkGlassButton : public QAbstractButton {
    Q_OBJECT

  public:
    explicit TrkGlassButton(const QString& caption, QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void PaintFace(QPainter& painter) const;
    void PaintCaption(QPainter& painter) const;
};
