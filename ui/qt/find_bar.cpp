/*
 * Builds the find box as one row holding a label, a line edit and a close button, and keeps it
 * hidden until Open shows it. Enter in the line edit goes out as FindNextRequested. Escape and the
 * close button both go through Close, which hides the box and emits Closed so that the window can
 * act on it.
 */
#include "ui/qt/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

TFindBar::TFindBar(QWidget* parent) : QWidget(parent) {
    auto* label = new QLabel(tr("Find:"), this);
    eFind = new QLineEdit(this);
    eFind->setClearButtonEnabled(true);
    label->setBuddy(eFind);
    bClose = new QToolButton(this);
    bClose->setText(QStringLiteral("\u00D7"));
    bClose->setToolTip(tr("Close the find box (Escape)"));
    bClose->setAutoRaise(true);
    // Clicking the close button leaves the keyboard focus in the line edit.
    bClose->setFocusPolicy(Qt::NoFocus);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 2, 2);
    row->addWidget(label);
    row->addWidget(eFind, 1);
    row->addWidget(bClose);

    connect(eFind, &QLineEdit::returnPressed, this, &TFindBar::FindNextRequested);
    connect(bClose, &QToolButton::clicked, this, &TFindBar::Close);
    // Focus given to the bar itself goes on to the line edit.
    setFocusProxy(eFind);
    hide();
}

void TFindBar::Open(const QString& needle) {
    // An empty needle leaves the text of the last search in the box, selected and ready to run
    // again or to be typed over.
    if (!needle.isEmpty()) eFind->setText(needle);
    show();
    eFind->setFocus();
    eFind->selectAll();
}

QString TFindBar::Needle() const {
    return eFind->text();
}

// Escape in the box puts the box away; elsewhere in the window it closes the
// window, as always.
void TFindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFindBar::Close() {
    hide();
    emit Closed();
}
