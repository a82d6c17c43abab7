// A bar that paints itself with a four-colour gradient: light in its upper
// half, dark from the middle down, tinted from left to right.
#pragma once

#include <QColor>
#include <QWidget>

#include "ui/qt/qt_settings.h"

class TrkVistaPanel : public QWidget {
    Q_OBJECT

  public:
    // Painted from the shared settings of the bar (window_settings::kBarTop
    // and the rest).
    explicit TrkVistaPanel(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
