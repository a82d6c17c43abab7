/*
 * Paints a push button itself instead of through a style. While pressed it shows a solid fill.
 * Otherwise it shows a white gradient of partial alpha over whatever lies behind it, with a
 * lighter wash when an enabled button is under the mouse. Either way it adds a one-pixel frame and
 * a centred caption that is cut short on the right. Entering and leaving each schedule a repaint,
 * so underMouse is read again and the wash appears and goes. Colours, font and gloss stops all
 * come from window_settings.
 */
#include "ui/qt/glass_button.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

TrkGlassButton::TrkGlassButton(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
    setText(caption);
    setFont(FontOf(window_settings::kButtonFont));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

QSize TrkGlassButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // This is the caption's width plus 8 pixels at each side and the font height plus 4 above and
    // below: a 40-pixel caption in a 16-pixel font asks for 56 by 24.
    return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 8};
}

void TrkGlassButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintFace(painter);
    PaintCaption(painter);
}

void TrkGlassButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    update();
}

void TrkGlassButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}

void TrkGlassButton::PaintFace(QPainter& painter) const {
    const QRect face = rect();
    if (isDown()) {
        painter.fillRect(face, ToQColor(window_settings::kButtonPressed));
    } else {
        // The gloss lies over the whole height, strongest at the top, and
        // lets the bar behind the button show through.
        const int glossAlpha = 255 * window_settings::kButtonGlossLevel / 100;
        QLinearGradient gloss(0, 0, 0, height());
        for (const auto& stop : window_settings::kButtonGloss) {
            gloss.setColorAt(stop.place,
                             QColor(255, 255, 255, static_cast<int>(glossAlpha * stop.share)));
        }
        painter.fillRect(face, gloss);
        if (isEnabled() && underMouse())
            painter.fillRect(face, QColor(255, 255, 255, window_settings::kButtonHoverAlpha));
    }
    painter.setPen(ToQColor(window_settings::kButtonFrame));
    painter.setBrush(Qt::NoBrush);
    // The rectangle is shrunk by one so that a one-pixel pen draws the right and bottom edges
    // inside the widget; the full rect would put them one pixel outside.
    painter.drawRect(face.adjusted(0, 0, -1, -1));
}

void TrkGlassButton::PaintCaption(QPainter& painter) const {
    // Two pixels are kept clear at each side, so an elided caption stops short of the frame.
    const QRect area = rect().adjusted(2, 0, -2, 0);
    const QString caption = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.setPen(ToQColor(isEnabled() ? window_settings::kButtonText
                                        : window_settings::kButtonDisabledText));
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, caption);
}
