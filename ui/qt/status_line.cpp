#include "ui/qt/status_line.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

#include "ui/qt/qt_settings.h"

namespace {

// The air around the texts, at 96 dots per inch.
constexpr int kMargin = 4;

}  // namespace

TStatusLine::TStatusLine(QWidget* parent)
    : QWidget(parent), file_(new QLabel(this)), state_(new QLabel(this)) {
    // Paths are shown as they are, never read as markup.
    file_->setTextFormat(Qt::PlainText);
    state_->setTextFormat(Qt::PlainText);
    // The path gives way to the state when the window narrows.
    file_->setMinimumWidth(0);
    file_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    state_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kMargin, 1, kMargin, 1);
    layout->setSpacing(kMargin * 4);
    layout->addWidget(file_, 1);
    layout->addWidget(state_);
    setFocusPolicy(Qt::NoFocus);
}

void TStatusLine::Show(const StatusLine& line) {
    if (line == shown_) return;
    shown_ = line;
    state_->setText(ToQString(line.state));
    // The whole path where it is cut.
    file_->setToolTip(ToQString(line.file));
    ElideFile();
    setAccessibleName(ToQString(line.Whole()));
}

void TStatusLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ElideFile();
}

// The folders in the middle go first: the drive or home at the start and the
// file's name at the end say most.
void TStatusLine::ElideFile() {
    const QString whole = ToQString(shown_.file);
    const int room = file_->width();
    file_->setText(room > 0 ? file_->fontMetrics().elidedText(whole, Qt::ElideMiddle, room)
                            : whole);
}
