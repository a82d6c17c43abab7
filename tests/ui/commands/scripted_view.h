// A view of the commands with no window: its editor is a list of lines, and
// its open dialog and its questions answer from a script, as a user would.
// It records every notice and question in the order they came up; notices
// reach it while it lives.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/commands.h"

class ScriptedView : public EditorView {
  public:
    ScriptedView();
    ~ScriptedView() override;
    ScriptedView(const ScriptedView&) = delete;
    ScriptedView& operator=(const ScriptedView&) = delete;

    // The editor's lines as a control counts them: one empty line at start.
    ConfigLines editor{std::u16string()};
    bool saveEnabled = false;
    // The editor's lines joined with "\n", as a person reads them.
    std::u16string EditorText() const;
    // Replaces the editor's text, "\n" ending each line, as typed.
    void SetEditorText(std::u16string_view text);

    // One answer per open dialog, in order: the name to confirm, or nothing
    // to cancel. A dialog that finds none is cancelled and noted.
    std::deque<std::optional<std::u16string>> dialogAnswers;
    // The name that each open dialog offered when it came up.
    std::vector<std::u16string> offeredNames;
    bool unexpectedDialog = false;

    // The button that answers each question, in order: kYesAnswer, kNoAnswer,
    // kSaveAnswer, kDiscardAnswer or kCancelAnswer. One that the question
    // lacks fails the test, and Escape answers it, as in every driver of the
    // window tests.
    std::deque<std::u16string_view> answers;
    // Answers every question that finds no answer waiting. Without it, such
    // a question is noted as unexpected and answered as Escape answers it:
    // No, or Cancel.
    std::optional<std::u16string_view> standingAnswer;
    int unexpectedQuestions = 0;

    struct Shown {
        bool question;
        std::u16string text;
    };
    // Every notice and question, in the order they came up.
    std::vector<Shown> shown;
    std::vector<std::u16string> Texts() const;
    std::vector<std::u16string> Notices() const;
    std::vector<std::u16string> Questions() const;

    ConfigLines EditorLines() const override;
    void SetEditorLines(const ConfigLines& lines) override;
    void EnableSave() override;
    std::optional<std::u16string> RunOpenDialog(std::u16string_view name) override;
    bool AskYesNo(std::u16string_view question) override;
    SaveChoice AskSaveDiscardCancel(std::u16string_view question) override;
    bool AskDiscardCancel(std::u16string_view question) override;

  private:
    enum class Shows { Everything, Notices, Questions };
    std::vector<std::u16string> TextsOf(Shows shows) const;
    // The scripted answer to `question`; `escapeAnswer` when there is none,
    // or when it is not one of `buttons`, which fails the test.
    std::u16string_view Answer(std::u16string_view question,
                               const std::vector<std::u16string_view>& buttons,
                               std::u16string_view escapeAnswer);
};
