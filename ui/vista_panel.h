// A bar that paints itself with a four-colour gradient: light in its upper
// half, dark from the middle down, tinted from left to right.
#pragma once

#include <QColor>
#include <QWidget>

class TrkVistaPanel : public QWidget {
    Q_OBJECT

  public:
    explicit TrkVistaPanel(QWidget* parent = nullptr);

    // The upper half runs from Color1 at the top to Color2 at the middle; the
    // lower half from Color3 at the left edge to Color4 at the right edge,
    // which also tints the upper half.
    QColor Color1{255, 255, 255};
    QColor Color2{128, 128, 128};
    QColor Color3{64, 64, 64};
    QColor Color4{73, 80, 122};

  protected:
    void paintEvent(QPaintEvent* event) override;
};
