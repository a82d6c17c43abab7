/*
 * Builds the History dialog over a HistoryBrowser that it borrows and does not own. It holds a
 * list of the browser's entries in their order, a read-only, unwrapped pane for the differences,
 * and Open and Close buttons. A change of row asks the browser for that entry's difference and
 * shades each line. Activating a row or pressing Open hands the row to the browser's Open and then
 * accepts the dialog. Each browser call runs inside Guarded, so a FileError from reading a record
 * is reported there and does not escape the slot.
 */
#include "ui/qt/history_dialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "ui/qt/qt_settings.h"
#include "ui/window_shell.h"

using namespace window_settings;

THistoryDialog::THistoryDialog(HistoryBrowser& browser, QWidget* parent)
    : QDialog(parent), browser_(browser) {
    setWindowTitle(ToQString(kHistoryTitle));
    resize(kHistoryWidth, kHistoryHeight);

    lstVersions = new QListWidget(this);
    lstVersions->setFixedHeight(kHistoryListHeight);
    // List rows match entry indices one to one, so currentRow can be passed straight to the
    // browser.
    for (std::size_t entry = 0; entry < browser_.Entries().size(); ++entry)
        lstVersions->addItem(ToQString(browser_.EntryText(entry)));

    memDifference = new QPlainTextEdit(this);
    memDifference->setReadOnly(true);
    memDifference->setLineWrapMode(QPlainTextEdit::NoWrap);
    memDifference->setFont(FontOf(kDifferenceFont));

    auto* buttons = new QDialogButtonBox(this);
    bOpen = buttons->addButton(ToQString(kHistoryOpenAnswer), QDialogButtonBox::AcceptRole);
    bClose = buttons->addButton(ToQString(kHistoryCloseAnswer), QDialogButtonBox::RejectRole);
    // Open is enabled only once ShowDifference has read the selected entry without throwing.
    bOpen->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lstVersions);
    layout->addWidget(memDifference, 1);
    layout->addWidget(buttons);

    connect(lstVersions, &QListWidget::currentRowChanged, this,
            Guarded([this] { ShowDifference(); }));
    connect(lstVersions, &QListWidget::itemActivated, this, Guarded([this] { OpenSelected(); }));
    connect(bOpen, &QPushButton::clicked, this, Guarded([this] { OpenSelected(); }));
    connect(bClose, &QPushButton::clicked, this, &QDialog::reject);

    // This comes after the connections, so selecting row 0 already fires currentRowChanged and
    // shows the newest entry's difference. With no entries the pane holds kHistoryNoVersions and
    // Open stays disabled.
    if (browser_.Entries().empty()) {
        memDifference->setPlainText(ToQString(kHistoryNoVersions));
    } else {
        lstVersions->setCurrentRow(0);
    }
    lstVersions->setFocus();
}

// Each line shaded by its side: what Open would take away, what it would
// bring.
void THistoryDialog::ShowDifference() {
    const int row = lstVersions->currentRow();
    // Open is disabled first, so if DifferenceText throws, the slot ends here and Open stays off
    // for a record that could not be read.
    bOpen->setEnabled(false);
    memDifference->clear();
    if (row < 0) return;
    const std::vector<std::u16string> lines =
        browser_.DifferenceText(static_cast<std::size_t>(row));
    QTextCursor cursor(memDifference->document());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A new block is started for every line but the first, so the pane has no empty leading
        // line.
        if (i > 0) cursor.insertBlock();
        QTextBlockFormat format;
        // Only lines starting "- " or "+ " are shaded; others, such as kHistoryNoDifference, keep
        // the plain background.
        if (lines[i].starts_with(u"- ")) format.setBackground(ToQColor(kRemovedLineShade));
        if (lines[i].starts_with(u"+ ")) format.setBackground(ToQColor(kAddedLineShade));
        // The format is set on the current block before its text goes in.
        cursor.setBlockFormat(format);
        cursor.insertText(ToQString(lines[i]));
    }
    memDifference->moveCursor(QTextCursor::Start);
    bOpen->setEnabled(true);
}

void THistoryDialog::OpenSelected() {
    const int row = lstVersions->currentRow();
    // A row of -1 means nothing is selected, and then nothing happens.
    if (row < 0) return;
    browser_.Open(static_cast<std::size_t>(row));
    // The dialog is accepted only after Open returns; if Open throws, Guarded catches the error
    // and the dialog stays open.
    accept();
}
