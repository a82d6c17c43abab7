#include "ui/qt/message_boxes.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <initializer_list>
#include <optional>
#include <vector>

#include "config/config_file.h"
#include "ui/commands.h"
#include "ui/qt/qt_settings.h"
#include "ui/window_shell.h"

QString ApplicationTitle(const QString& programPath) {
    const auto lowerCase = [](std::u16string_view text) {
        return ToQString(text).toLower().toStdU16String();
    };
    return QString::fromStdU16String(
        ApplicationTitleOf(programPath.toStdU16String(), u"/", lowerCase));
}

const QString& ApplicationTitle() {
    static const QString title = ApplicationTitle(QCoreApplication::applicationFilePath());
    return title;
}

namespace {

QString BodyOf(std::u16string_view text) {
    QString body = QString::fromStdU16String(std::u16string(text));
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return body;
}

}  // namespace

void ShowNoticeBox(std::u16string_view text) {
    const QString body = BodyOf(text);

    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), body, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Paths and file names are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

namespace {

struct Answer {
    std::u16string_view label;
    // Pressed alone, as in a Windows message box, it gives this answer; the
    // box underlines it in the label. None for the answer of Escape.
    std::optional<char16_t> key;
    // Places the button where the desktop puts buttons of its kind.
    QMessageBox::ButtonRole role;
};

// The label with an "&" before its key's letter: a QMessageBox takes that
// letter, pressed without Alt or Ctrl, for a click on the button.
QString LabelOf(const Answer& answer) {
    QString label = ToQString(answer.label);
    if (answer.key) {
        const qsizetype at = label.indexOf(QChar(*answer.key), 0, Qt::CaseInsensitive);
        if (at >= 0) label.insert(at, u'&');
    }
    return label;
}

// Returns the index of the answer picked: the button clicked, or the escape
// answer when the box was closed some other way.
std::size_t AskQuestion(std::u16string_view question, std::initializer_list<Answer> answers,
                        std::size_t defaultAnswer, std::size_t escapeAnswer) {
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(), BodyOf(question),
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    std::vector<QPushButton*> buttons;
    for (const Answer& answer : answers)
        buttons.push_back(box.addButton(LabelOf(answer), answer.role));
    box.setDefaultButton(buttons.at(defaultAnswer));
    box.setEscapeButton(buttons.at(escapeAnswer));
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) return i;
    }
    return escapeAnswer;
}

}  // namespace

bool AskYesNoBox(std::u16string_view question) {
    enum { kYes, kNo };
    return AskQuestion(
               question,
               {{kYesAnswer, u'Y', QMessageBox::YesRole}, {kNoAnswer, u'N', QMessageBox::NoRole}},
               kNo, kNo) == kYes;
}

EditorView::SaveChoice AskSaveDiscardCancelBox(std::u16string_view question) {
    enum { kSave, kDiscard, kCancel };
    // The choice of each answer, in the answers' order.
    constexpr EditorView::SaveChoice kChoices[] = {EditorView::SaveChoice::Save,
                                                   EditorView::SaveChoice::Discard,
                                                   EditorView::SaveChoice::Cancel};
    return kChoices[AskQuestion(question,
                                {{kSaveAnswer, u'S', QMessageBox::AcceptRole},
                                 {kDiscardAnswer, u'D', QMessageBox::DestructiveRole},
                                 {kCancelAnswer, std::nullopt, QMessageBox::RejectRole}},
                                kSave, kCancel)];
}

bool AskDiscardCancelBox(std::u16string_view question) {
    enum { kDiscard, kCancel };
    return AskQuestion(question,
                       {{kDiscardAnswer, u'D', QMessageBox::DestructiveRole},
                        {kCancelAnswer, std::nullopt, QMessageBox::RejectRole}},
                       kCancel, kCancel) == kDiscard;
}

void ShowErrorReport(const std::exception& error) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(),
                    QString::fromStdString(ErrorReportText(error)), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void SetUpApplication(QApplication& application) {
    // Read as the PNG it is: a reader left to find out the format itself
    // loads every image format plugin of Qt's to ask each, at every start.
    QImageReader icon(QStringLiteral(":/icons/syscfg-editor.png"), "png");
    icon.setAutoDetectImageFormat(false);
    application.setWindowIcon(QIcon(QPixmap::fromImage(icon.read())));
    SetNoticePresenter(ShowNoticeBox);
    SetErrorReporter(ShowErrorReport);
}
