/*
 * A windowless EditorView for the command tests: each notice and question is appended to `shown`
 * with a flag saying which it was. Texts, Notices and Questions then read `shown` back, all of it
 * or one kind only, in arrival order. The editor is a plain vector of lines that the commands read
 * and replace. Questions and open dialogs take their replies from queues that a test fills
 * beforehand. Any question with no reply waiting falls back to `standingAnswer` or to the Escape
 * button.
 */
#include "scripted_view.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "config/config_file.h"

ScriptedView::ScriptedView() {
    // Registering in the constructor routes every notice raised while this view lives into
    // `shown`, marked as no question.
    SetNoticePresenter([this](std::u16string_view text) {
        shown.push_back({false, std::u16string(text)});
    });
}

ScriptedView::~ScriptedView() {
    // Replaces the presenter, whose lambda captures `this`, so that no later notice reaches a
    // destroyed view.
    SetNoticePresenter(nullptr);
}

std::u16string ScriptedView::EditorText() const {
    std::u16string text;
    // The inverse of SetEditorText: {"a", ""} gives "a\n", and the single empty line gives "".
    for (std::size_t i = 0; i < editor.size(); ++i) text += (i > 0 ? u"\n" : u"") + editor[i];
    return text;
}

void ScriptedView::SetEditorText(std::u16string_view text) {
    editor.clear();
    // Each "\n" closes one line and starts another, so "a\nb" gives {"a", "b"}, "a\n" gives {"a",
    // ""}, and "" gives {""}, matching the control's one empty line.
    for (;;) {
        const std::size_t end = text.find(u'\n');
        editor.emplace_back(text.substr(0, end));
        if (end == std::u16string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

std::vector<std::u16string> ScriptedView::TextsOf(Shows shows) const {
    std::vector<std::u16string> texts;
    for (const Shown& s : shown) {
        // For Notices this keeps entries whose flag is false; for Questions, those whose flag is
        // true.
        if (shows == Shows::Everything || s.question == (shows == Shows::Questions))
            texts.push_back(s.text);
    }
    return texts;
}

std::vector<std::u16string> ScriptedView::Texts() const {
    return TextsOf(Shows::Everything);
}

std::vector<std::u16string> ScriptedView::Notices() const {
    return TextsOf(Shows::Notices);
}

std::vector<std::u16string> ScriptedView::Questions() const {
    return TextsOf(Shows::Questions);
}

ConfigLines ScriptedView::EditorLines() const {
    return editor;
}

void ScriptedView::SetEditorLines(const ConfigLines& lines) {
    editor = lines;
}

void ScriptedView::EnableSave() {
    saveEnabled = true;
}

std::optional<std::u16string> ScriptedView::RunOpenDialog(std::u16string_view name) {
    offeredNames.emplace_back(name);
    // An empty queue cancels the dialog and flags it, but the offered name is still recorded
    // above.
    if (dialogAnswers.empty()) {
        unexpectedDialog = true;
        return std::nullopt;
    }
    std::optional<std::u16string> answer = std::move(dialogAnswers.front());
    dialogAnswers.pop_front();
    return answer;
}

bool ScriptedView::AskYesNo(std::u16string_view question) {
    return Answer(question, {kYesAnswer, kNoAnswer}, kNoAnswer) == kYesAnswer;
}

EditorView::SaveChoice ScriptedView::AskSaveDiscardCancel(std::u16string_view question) {
    const std::u16string_view answer =
        Answer(question, {kSaveAnswer, kDiscardAnswer, kCancelAnswer}, kCancelAnswer);
    if (answer == kSaveAnswer) return SaveChoice::Save;
    if (answer == kDiscardAnswer) return SaveChoice::Discard;
    return SaveChoice::Cancel;
}

bool ScriptedView::AskDiscardCancel(std::u16string_view question) {
    return Answer(question, {kDiscardAnswer, kCancelAnswer}, kCancelAnswer) == kDiscardAnswer;
}

std::u16string_view ScriptedView::Answer(std::u16string_view question,
                                         const std::vector<std::u16string_view>& buttons,
                                         std::u16string_view escapeAnswer) {
    // Recorded before any reply is picked, so even an unexpected question appears in Questions.
    shown.push_back({true, std::u16string(question)});
    std::optional<std::u16string_view> answer = standingAnswer;
    // Queued replies win over `standingAnswer` and are used up one per question; the standing one
    // is never used up.
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    if (!answer) {
        ++unexpectedQuestions;
        return escapeAnswer;
    }
    // A reply that is not one of this question's buttons fails the test and gives the Escape
    // answer instead.
    if (std::find(buttons.begin(), buttons.end(), *answer) == buttons.end()) {
        ADD_FAILURE() << "the answer " << ToUtf8(*answer) << " is no button of the question "
                      << ToUtf8(question);
        return escapeAnswer;
    }
    return *answer;
}
