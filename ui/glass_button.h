// A glossy push button that paints itself over its parent's background. It
// never takes the keyboard focus: it is worked with the mouse alone.
#pragma once

#include <QAbstractButton>
#include <QColor>

class TrkGlassButton : public QAbstractButton {
    Q_OBJECT

  public:
    explicit TrkGlassButton(const QString& caption, QWidget* parent = nullptr);

    QColor ColorDown{35, 35, 35};
    QColor ColorFrame{48, 48, 48};
    QColor DisabledTextColor{192, 192, 192};
    // Strength of the gloss, in percent.
    int GlossyLevel = 37;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void PaintFace(QPainter& painter) const;
    void PaintCaption(QPainter& painter) const;
};
