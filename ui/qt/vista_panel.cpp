/*
 * Paints the button bar in two halves from the shared bar colours: the upper half fades down from
 * the top colour to the middle one, with a tint growing toward the right, and the lower half runs
 * from left to right.
 */
#include "ui/qt/vista_panel.h"

#include <QLinearGradient>
#include <QPainter>

TrkVistaPanel::TrkVistaPanel(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted here, nothing of the parent shows through.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TrkVistaPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int middle = height() / 2;
    const QRect upper(0, 0, width(), middle);
    // The lower half takes the odd row. A height of 25 gives 12 upper and 13 lower rows, so the
    // fills cover every row, as the opaque attribute needs.
    const QRect lower(0, middle, width(), height() - middle);

    QLinearGradient light(0, 0, 0, middle);
    light.setColorAt(0, ToQColor(window_settings::kBarTop));
    light.setColorAt(1, ToQColor(window_settings::kBarMiddle));
    painter.fillRect(upper, light);

    QColor tint = ToQColor(window_settings::kBarRight);
    tint.setAlpha(window_settings::kBarUpperTintAlpha);
    QLinearGradient upperTint(0, 0, width(), 0);
    upperTint.setColorAt(0, Qt::transparent);
    upperTint.setColorAt(1, tint);
    painter.fillRect(upper, upperTint);

    QLinearGradient dark(0, 0, width(), 0);
    dark.setColorAt(0, ToQColor(window_settings::kBarLeft));
    dark.setColorAt(1, ToQColor(window_settings::kBarRight));
    painter.fillRect(lower, dark);
}
