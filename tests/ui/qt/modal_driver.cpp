#include "modal_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

ModalDriver::ModalDriver() {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, &ModalDriver::AnswerModal);
    timer_.start();
}

QStringList ModalDriver::Texts() const {
    QStringList texts;
    for (const SeenBox& box : boxes) texts.append(box.text);
    return texts;
}

QStringList ModalDriver::Notices() const {
    QStringList texts;
    for (const SeenBox& box : boxes) {
        if (!box.IsQuestion()) texts.append(box.text);
    }
    return texts;
}

QStringList ModalDriver::Questions() const {
    QStringList texts;
    for (const SeenBox& box : boxes) {
        if (box.IsQuestion()) texts.append(box.text);
    }
    return texts;
}

void ModalDriver::AnswerModal() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        AnswerBox(*box);
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        AnswerDialog(*dialog);
    }
}

void ModalDriver::AnswerBox(QMessageBox& box) {
    SeenBox seen{box.windowTitle(), box.text(), box.icon(), {}, {}, {}};
    for (QAbstractButton* button : box.buttons()) seen.buttons.append(button->text());
    if (box.defaultButton() != nullptr) seen.defaultButton = box.defaultButton()->text();
    if (box.escapeButton() != nullptr) seen.escapeButton = box.escapeButton()->text();
    boxes.push_back(seen);

    if (seen.IsQuestion()) {
        AnswerQuestion(box);
    } else if (dismiss) {
        dismiss(box);
    } else if (!box.buttons().isEmpty()) {
        box.buttons().first()->click();
    }
}

void ModalDriver::AnswerQuestion(QMessageBox& box) {
    using window_cases::Dismissal;
    std::optional<Answer> answer = standingAnswer;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    if (answer && answer->how == Dismissal::Click) {
        for (QAbstractButton* button : box.buttons()) {
            if (button->text() == answer->button) {
                button->click();
                return;
            }
        }
        answer.reset();
    }
    switch (answer ? answer->how : Dismissal::Escape) {
        case Dismissal::Enter:
            QTest::keyClick(&box, Qt::Key_Return);
            return;
        case Dismissal::CloseButton:
            box.close();
            return;
        case Dismissal::Click:
        case Dismissal::Escape:
            if (!answer) ++unexpectedQuestions;
            QTest::keyClick(&box, Qt::Key_Escape);
            return;
    }
}

void ModalDriver::AnswerDialog(QFileDialog& dialog) {
    // A user types once the dialog has the focus; typing into a name box
    // without it leaves the offered file selected, and that one wins.
    if (!dialog.isActiveWindow() && ++waitsForFocus_ < kMaxWaitsForFocus) {
        dialog.activateWindow();
        return;
    }
    waitsForFocus_ = 0;
    offeredNames.append(dialog.selectedFiles().value(0));
    if (dialogAnswers.empty()) {
        unexpectedDialog = true;
        dialog.reject();
        return;
    }
    const std::optional<QString> answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    if (!answer) {
        dialog.reject();
        return;
    }
    // Typed into the name box, as a user would type a full path: with the
    // focus in it, so that typing replaces the name the dialog offered.
    auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (nameBox != nullptr) {
        nameBox->setFocus();
        nameBox->setText(*answer);
    } else {
        dialog.selectFile(*answer);
    }
    // QDialog::accept is the dialog's own Open button, checks included.
    static_cast<QDialog&>(dialog).accept();
}
