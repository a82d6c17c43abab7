#include "modal_driver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

QString LabelOf(const QAbstractButton& button) {
    QString label = button.text();
    label.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    label.remove(u'&');
    label.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return label;
}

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
    if (answering_ || modal == nullptr || !modal->isVisible()) return;
    // Waiting for the open dialog's focus runs the event loop, and this timer
    // with it.
    answering_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{answering_};
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        AnswerBox(*box);
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        AnswerDialog(*dialog);
    }
}

void ModalDriver::AnswerBox(QMessageBox& box) {
    SeenBox seen{box.windowTitle(), box.text(), box.icon(), {}, {}, {}};
    for (QAbstractButton* button : box.buttons()) seen.buttons.append(LabelOf(*button));
    if (box.defaultButton() != nullptr) seen.defaultButton = LabelOf(*box.defaultButton());
    if (box.escapeButton() != nullptr) seen.escapeButton = LabelOf(*box.escapeButton());
    boxes.push_back(seen);

    if (seen.IsQuestion()) {
        AnswerQuestion(box);
    } else if (dismiss) {
        dismiss(box);
    } else if (!box.buttons().isEmpty()) {
        box.buttons().first()->click();
    }
    // Every answer here is handled before it returns; a box still up has not
    // taken it. It fails the test, and goes, rather than hang it.
    if (box.isVisible()) {
        ADD_FAILURE() << "the box stayed up after its answer: " << seen.text.toStdString();
        box.done(QDialog::Rejected);
    }
}

void ModalDriver::AnswerQuestion(QMessageBox& box) {
    using window_cases::Dismissal;
    std::optional<Answer> answer = standingAnswer;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    if (answer && answer->key) {
        // A button's letter clicks it once its press has been seen, a moment
        // later.
        QTest::keyClick(&box, answer->key->key(), answer->key->keyboardModifiers());
        // A box still up after that fails the case in AnswerBox.
        static_cast<void>(QTest::qWaitFor([&box] { return !box.isVisible(); }));
        return;
    }
    if (answer && answer->how == Dismissal::Click) {
        for (QAbstractButton* button : box.buttons()) {
            if (LabelOf(*button) == answer->button) {
                button->click();
                return;
            }
        }
        // As every driver of the tests does: the case fails, and the box is
        // answered as Escape answers it, which writes nothing.
        QStringList buttons;
        for (QAbstractButton* button : box.buttons()) buttons.append(LabelOf(*button));
        ADD_FAILURE() << "the answer " << answer->button.toStdString()
                      << " is no button of the question " << box.text().toStdString() << " ("
                      << buttons.join(QStringLiteral(", ")).toStdString() << ")";
        answer = Answer(Dismissal::Escape);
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
    dialog.activateWindow();
    if (!QTest::qWaitForWindowActive(&dialog)) {
        ADD_FAILURE() << "the open dialog did not take the focus";
        dialog.reject();
        return;
    }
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
