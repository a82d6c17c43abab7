// Answers the program's real modal windows from a timer, as a user would,
// and records what each one showed.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/program_texts.h"
#include "tests/ui/window_cases.h"

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
    QString escapeButton;

    // A question offers a choice; a notice has its OK button alone.
    bool IsQuestion() const { return buttons.size() > 1; }
};

// The answer to a question: a click on the button with this label, a key, or
// the box's close button.
struct Answer {
    Answer(const char* label) : button(QString::fromUtf8(label)) {}
    Answer(QString label) : button(std::move(label)) {}
    Answer(window_cases::Dismissal way) : how(way) {}
    // A key pressed in the box, with the modifiers held.
    static Answer Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Answer answer{window_cases::Dismissal::Enter};
        answer.key = QKeyCombination(modifiers, key);
        return answer;
    }
    window_cases::Dismissal how = window_cases::Dismissal::Click;
    QString button;
    std::optional<QKeyCombination> key;
};

// A button's label as the user reads it: without the "&" that underlines
// the letter after it.
QString LabelOf(const class QAbstractButton& button);

class ModalDriver : public QObject {
    Q_OBJECT

  public:
    // How a message box is dismissed; by default its button is clicked.
    using Dismiss = std::function<void(QMessageBox&)>;

    ModalDriver();

    // One answer per open dialog, in order: the name to type and confirm,
    // or nothing to cancel.
    std::deque<std::optional<QString>> dialogAnswers;
    Dismiss dismiss;
    // The answer to each question, in order. A click on a button that the
    // question lacks fails the test, and Escape answers it.
    std::deque<Answer> answers;
    // Given to every question that finds no answer waiting. Without it, such
    // a question is counted as unexpected and answered with Escape.
    std::optional<Answer> standingAnswer;
    int unexpectedQuestions = 0;

    // Every box, notices and questions, in the order they came up.
    std::vector<SeenBox> boxes;
    // The name each open dialog offered when it came up.
    QStringList offeredNames;
    // Set when a dialog came up that had no answer waiting.
    bool unexpectedDialog = false;

    QStringList Texts() const;
    QStringList Notices() const;
    QStringList Questions() const;

  private:
    void AnswerModal();
    void AnswerBox(QMessageBox& box);
    void AnswerQuestion(QMessageBox& box);
    void AnswerDialog(class QFileDialog& dialog);

    QTimer timer_;
    bool answering_ = false;
};

// One of the program's texts (tests/support/program_texts.h) as its boxes
// and its window show it: "\n" ends its lines.
inline QString Shown(std::u16string_view text) {
    return QString::fromStdU16String(program_texts::WithLineFeeds(text));
}

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
