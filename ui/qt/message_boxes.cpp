#include "ui/qt/message_boxes.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

#include "config/config_file.h"
#include "ui/commands.h"

QString ApplicationTitle(const QString& programPath) {
    QString name = programPath.mid(programPath.lastIndexOf(u'/') + 1);
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) name.truncate(dot);
    return name.left(1) + name.mid(1).toLower();
}

const QString& ApplicationTitle() {
    static const QString title = ApplicationTitle(QCoreApplication::applicationFilePath());
    return title;
}

void ShowNoticeBox(std::u16string_view text) {
    QString body = QString::fromStdU16String(std::u16string(text));
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), body, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Paths and file names are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

void ShowErrorReport(const std::exception& error) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(),
                    QString::fromStdString(ErrorReportText(error)), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void RunGuarded(const std::function<void()>& handler) noexcept {
    try {
        try {
            handler();
        } catch (const std::exception& error) {
            ShowErrorReport(error);
        } catch (...) {
            ShowErrorReport(std::runtime_error("Unknown error"));
        }
    } catch (...) {
        // The report itself failed (out of memory): the event loop goes on.
    }
}

void SetUpApplication(QApplication& application) {
    application.setWindowIcon(QIcon(QStringLiteral(":/icons/syscfg-editor.png")));
    SetNoticePresenter(ShowNoticeBox);
}
