// A bar that paints itself with a four-colour gradient: light in its upper
// half, dark from the middle down, tinted from left to right.
#pragma once

#include <QColor>
#include <QWidget>

#include "ui/qt/qt_settings.h"

class TrkVistaPanel : public QWidget {
    Q_OBJECT

  public:
    explicit TrkVistaPanel(QWidget* parent = nullptr);

    // The upper half runs from Color1 at the top to Color2 at the middle; the
    // lower half from Color3 at the left edge to Color4 at the right edge,
    // which also tints the upper half.
    QColor Color1 = ToQColor(window_settings::kBarTop);
    QColor Color2 = ToQColor(window_settings::kBarMiddle);
    QColor Color3 = ToQColor(window_settings::kBarLeft);
    QColor Color4 = ToQColor(window_settings::kBarRight);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
