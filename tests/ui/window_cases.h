// The cases that the Qt window and the native Windows window share, each
// written once: both suites run every row on their own window, the Qt one
// in-process under the offscreen platform, the Windows one as a program
// under Wine. What the commands decide is tested once, on a scripted view
// (tests/ui/commands); these rows are what each window owns: its control's
// lines, its boxes' buttons, keys and defaults, its command line and drop.
//
// Texts end their lines in "\n"; the Windows suite makes that CR LF, as its
// editor control and its boxes have it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/program_texts.h"
#include "tests/support/stored_bytes.h"
#include "tests/support/test_files.h"

namespace window_cases {

using program_texts::kStoredFile;
using program_texts::kStoredText;

// A row's name as the name of its test: its words run together, each with a
// capital ("unsaved edits, Save" is UnsavedEditsSave).
inline std::string TestNameOf(std::string_view rowName) {
    std::string name;
    bool wordStarts = true;
    for (const char c : rowName) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            wordStarts = true;
            continue;
        }
        name += wordStarts ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        wordStarts = false;
    }
    return name;
}

// For INSTANTIATE_TEST_SUITE_P over a table of rows with names.
struct RowName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return TestNameOf(info.param.name);
    }
};

// What a Save writes from the editor's text: the control's lines, less an
// empty last one.
struct EditorTextCase {
    const char* name;
    std::u16string_view text;
    std::string_view file;
};
inline constexpr EditorTextCase kEditorTextCases[] = {
    {"one line", u"x", "x\r\n"},
    {"one line and its break", u"x\n", "x\r\n"},
    {"an empty last line", u"x\n\n", "x\r\n\r\n"},
    {"one empty line", u"\n", "\r\n"},
    {"empty", u"", ""},
    {"the lines after the third stored complemented", u"a\nb\nc\nAB=1",
     "a\r\nb\r\nc\r\n\xBE\xBD\xC2\xCE\r\n"},
};

// A file whose body lines are longer than the 4096 characters that an edit
// control's line reading gives, as stored: each line must stay whole, and
// unwrapped, from the load to the save.
inline std::string LongLinesFile() {
    return StoredBytes("h1\r\nh2\r\nh3\r\n" + std::string(10000, 'k') + "=1\r\n" +
                       std::string(5000, 'v') + "\r\n");
}

// How a box is answered: a click on one of its buttons, a key, or its close
// button.
enum class Dismissal { Click, Enter, Escape, CloseButton };

// A question of the window and an answer to it, each case in a fresh window
// with kStoredFile loaded, or with nothing loaded where the question says so.
enum class Question {
    // Save clicked with the first line edited: Yes or No.
    FirstLinesChanged,
    // The window's close button with the fourth line edited: Save, Discard
    // or Cancel.
    UnsavedEditsOnClose,
    // The same question, after Escape.
    UnsavedEditsOnEscape,
    // The window's close button with text typed and no file loaded: Discard
    // or Cancel, as there is no file to save it into.
    TypedBeforeLoadOnClose,
    // The same question, after Escape.
    TypedBeforeLoadOnEscape,
};
struct QuestionAnswerCase {
    const char* name;
    Question question;
    Dismissal how;
    std::u16string_view button;  // for a click
    bool saved;
    bool windowCloses;
};
inline void PrintTo(const QuestionAnswerCase& c, std::ostream* out) {
    *out << c.name;
}
inline constexpr QuestionAnswerCase kQuestionAnswerCases[] = {
    {"first lines changed, Yes", Question::FirstLinesChanged, Dismissal::Click, u"Yes", true,
     false},
    {"first lines changed, No", Question::FirstLinesChanged, Dismissal::Click, u"No", false, false},
    {"first lines changed, Enter gives No, the default", Question::FirstLinesChanged,
     Dismissal::Enter, u"", false, false},
    {"first lines changed, Escape gives No", Question::FirstLinesChanged, Dismissal::Escape, u"",
     false, false},
    {"first lines changed, the close button gives No", Question::FirstLinesChanged,
     Dismissal::CloseButton, u"", false, false},
    {"unsaved edits, Save", Question::UnsavedEditsOnClose, Dismissal::Click, u"Save", true, true},
    {"unsaved edits, Discard", Question::UnsavedEditsOnClose, Dismissal::Click, u"Discard", false,
     true},
    {"unsaved edits, Cancel", Question::UnsavedEditsOnClose, Dismissal::Click, u"Cancel", false,
     false},
    {"unsaved edits, Enter gives Save, the default", Question::UnsavedEditsOnClose,
     Dismissal::Enter, u"", true, true},
    {"unsaved edits, Escape gives Cancel", Question::UnsavedEditsOnClose, Dismissal::Escape, u"",
     false, false},
    {"unsaved edits, the close button gives Cancel", Question::UnsavedEditsOnClose,
     Dismissal::CloseButton, u"", false, false},
    {"Escape with unsaved edits asks too, Discard", Question::UnsavedEditsOnEscape,
     Dismissal::Click, u"Discard", false, true},
    {"Escape with unsaved edits asks too, Cancel", Question::UnsavedEditsOnEscape, Dismissal::Click,
     u"Cancel", false, false},
    {"typed before any load, Discard", Question::TypedBeforeLoadOnClose, Dismissal::Click,
     u"Discard", false, true},
    {"typed before any load, Cancel", Question::TypedBeforeLoadOnClose, Dismissal::Click, u"Cancel",
     false, false},
    {"typed before any load, Enter gives Cancel, the default", Question::TypedBeforeLoadOnClose,
     Dismissal::Enter, u"", false, false},
    {"typed before any load, Escape gives Cancel", Question::TypedBeforeLoadOnClose,
     Dismissal::Escape, u"", false, false},
    {"typed before any load, the close button gives Cancel", Question::TypedBeforeLoadOnClose,
     Dismissal::CloseButton, u"", false, false},
    {"Escape with text typed before any load asks too, Discard", Question::TypedBeforeLoadOnEscape,
     Dismissal::Click, u"Discard", false, true},
};
// Each question as its box shows it, and the editor's text that brings it
// up once kStoredFile is loaded, or in a window with nothing loaded.
struct QuestionLook {
    bool fileLoaded;
    std::u16string_view editorText;
    std::u16string_view text;
    // In the order that the Windows box shows them; the Qt box places them
    // where the desktop puts buttons of their kind.
    std::vector<std::u16string_view> buttons;
    std::u16string_view defaultButton;
    // What Escape and the box's close button answer: the answer that writes
    // nothing.
    std::u16string_view escapeButton;
};
inline const QuestionLook& LookOf(Question question) {
    static const std::u16string firstLinesChangedText =
        program_texts::WithLineFeeds(program_texts::kAskFirstLinesChanged);
    static const std::u16string unsavedEditsText =
        program_texts::WithLineFeeds(program_texts::kAskUnsavedEdits);
    static const std::u16string typedBeforeLoadText =
        program_texts::WithLineFeeds(program_texts::kAskTypedBeforeLoad);
    static const QuestionLook firstLinesChanged{
        true, u"new\nx\ny\nz\nAB=1", firstLinesChangedText, {u"Yes", u"No"}, u"No", u"No"};
    static const QuestionLook unsavedEdits{
        true,    u"x\ny\nz\nAB=2", unsavedEditsText, {u"Save", u"Discard", u"Cancel"},
        u"Save", u"Cancel"};
    static const QuestionLook typedBeforeLoad{
        false,    u"g_width = \"1920\"", typedBeforeLoadText, {u"Discard", u"Cancel"}, u"Cancel",
        u"Cancel"};
    switch (question) {
        case Question::FirstLinesChanged:
            return firstLinesChanged;
        case Question::UnsavedEditsOnClose:
        case Question::UnsavedEditsOnEscape:
            return unsavedEdits;
        case Question::TypedBeforeLoadOnClose:
        case Question::TypedBeforeLoadOnEscape:
            break;
    }
    return typedBeforeLoad;
}

// Russian text in a question under code page 1251, which the suites' cp1251
// tests run in: "т" and "х" after the third line would become line breaks.
inline constexpr std::string_view kRussianFile = "\xf2\r\n\xf5\r\nc\r\n\x94\xc2\xce\r\n";
inline constexpr std::u16string_view kRussianText = u"\u0442\n\u0445\nc\n\u0442=\u0445";
inline const std::u16string kRussianQuestion =
    program_texts::WithLineFeeds(program_texts::AskUnstorable(
        1251, {{4, 1, u"\u0442", u"U+0442", u""}, {4, 3, u"\u0445", u"U+0445", u""}}));
// The file once the question is answered Yes.
inline constexpr std::string_view kRussianSaved = "\xf2\r\n\xf5\r\nc\r\n\r\xc2\n\r\n";

// The question-and-answer rows and the Russian case run on each suite's
// window through a small adapter of the suite's own, `Window`, that offers:
//   explicit Window(const std::filesystem::path& file)
//       a fresh window, `file` loaded through its open dialog;
//   Window()
//       a fresh window with nothing loaded;
//   void SetEditorText(std::u16string_view text);
//   void ScriptAnswer(Dismissal how, std::u16string_view button);
//       how the next question is answered: a click on `button`, or a key;
//   void ClickSave(); void ClickCloseButton(); void PressEscape();
//       each waits until what it brought up is answered;
//   std::vector<ShownQuestion> Questions(); std::vector<std::u16string> Notices();
//   bool Closed();
//       whether the window closed, once it has handled what the last
//       command brought up;
//   int UnexpectedQuestions();
// with its box's texts in the terms here: "\n" ends their lines.
struct ShownQuestion {
    std::u16string title;
    std::u16string text;
    std::vector<std::u16string> buttons;
    std::u16string defaultButton;
    bool warningIcon = false;
};
// Where a box puts its buttons: in the order given, or where the desktop
// puts buttons of their kind (Qt's boxes).
enum class ButtonPlaces { AsGiven, ByTheirKind };

// Each question in its box under the application title, with the warning
// icon; Enter gives the default answer, and Escape and the close button the
// answer that writes nothing (and loses nothing). Each row in a fresh window
// with kStoredFile loaded, or with nothing loaded.
template <typename Window>
void RunQuestionAnswerCase(const QuestionAnswerCase& c, std::u16string_view title,
                           ButtonPlaces places) {
    const TestFolder folder;
    const QuestionLook& look = LookOf(c.question);
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    std::optional<Window> loadedOrNot;
    if (look.fileLoaded) {
        loadedOrNot.emplace(path);
    } else {
        loadedOrNot.emplace();
    }
    Window& window = *loadedOrNot;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    window.SetEditorText(look.editorText);
    window.ScriptAnswer(c.how, c.button);

    switch (c.question) {
        case Question::FirstLinesChanged:
            window.ClickSave();
            break;
        case Question::UnsavedEditsOnClose:
        case Question::TypedBeforeLoadOnClose:
            window.ClickCloseButton();
            break;
        case Question::UnsavedEditsOnEscape:
        case Question::TypedBeforeLoadOnEscape:
            window.PressEscape();
            break;
    }

    const std::vector<ShownQuestion> questions = window.Questions();
    ASSERT_EQ(questions.size(), 1u);
    const ShownQuestion& shown = questions.front();
    EXPECT_EQ(shown.title, title);
    EXPECT_EQ(shown.text, look.text);
    std::vector<std::u16string> buttons(look.buttons.begin(), look.buttons.end());
    std::vector<std::u16string> shownButtons = shown.buttons;
    if (places == ButtonPlaces::ByTheirKind) {
        std::sort(buttons.begin(), buttons.end());
        std::sort(shownButtons.begin(), shownButtons.end());
    }
    EXPECT_EQ(shownButtons, buttons);
    EXPECT_EQ(shown.defaultButton, look.defaultButton);
    EXPECT_TRUE(shown.warningIcon);
    EXPECT_EQ(TestFolder::Read(path) != kStoredFile, c.saved);
    EXPECT_EQ(window.Closed(), c.windowCloses);
    EXPECT_EQ(window.UnexpectedQuestions(), 0);
}

// Under code page 1251: the question names Russian characters in its box,
// and Yes saves them.
template <typename Window>
void RunRussianQuestionCase() {
    const TestFolder folder;
    const std::filesystem::path path = folder.Write("system.cfg", kRussianFile);
    Window window(path);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    window.SetEditorText(kRussianText);
    window.ScriptAnswer(Dismissal::Click, u"Yes");

    window.ClickSave();

    const std::vector<ShownQuestion> questions = window.Questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions.front().text, kRussianQuestion);
    EXPECT_EQ(window.Notices(),
              std::vector<std::u16string>{std::u16string(program_texts::kFileSaved)});
    EXPECT_EQ(TestFolder::Read(path), kRussianSaved);
}

// Save asks before it writes while the game runs, which writes its settings
// over the file when it exits, and over a file its user marked read-only,
// which Yes marks read-only again. Each question in a Yes/No box whose
// default is No; No writes nothing.
inline const std::u16string kGameRunningQuestion =
    program_texts::WithLineFeeds(program_texts::kAskGameRunning);
inline const std::u16string kMarkedReadOnlyQuestion =
    program_texts::WithLineFeeds(program_texts::kAskMarkedReadOnly);
struct SaveAskingCase {
    const char* name;
    bool gameRunning;
    bool markedReadOnly;
    std::vector<std::u16string_view> answers;  // a click each
    std::vector<std::u16string_view> questions;
    bool saved;
};
inline void PrintTo(const SaveAskingCase& c, std::ostream* out) {
    *out << c.name;
}
inline const SaveAskingCase kSaveAskingCases[] = {
    {"the game runs, saved anyway", true, false, {u"Yes"}, {kGameRunningQuestion}, true},
    {"the game runs, not saved", true, false, {u"No"}, {kGameRunningQuestion}, false},
    {"read-only, saved anyway", false, true, {u"Yes"}, {kMarkedReadOnlyQuestion}, true},
    {"read-only, not saved", false, true, {u"No"}, {kMarkedReadOnlyQuestion}, false},
    {"both, saved anyway",
     true,
     true,
     {u"Yes", u"Yes"},
     {kGameRunningQuestion, kMarkedReadOnlyQuestion},
     true},
    {"both, the first answered No", true, true, {u"No"}, {kGameRunningQuestion}, false},
    {"nothing to ask", false, false, {}, {}, true},
};

// Whether the owner may not write the file: the read-only attribute on
// Windows, the owner's write permission elsewhere.
inline bool IsReadOnly(const std::filesystem::path& path) {
    return (std::filesystem::status(path).permissions() & std::filesystem::perms::owner_write) ==
           std::filesystem::perms::none;
}
inline void SetReadOnly(const std::filesystem::path& path, bool readOnly) {
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_write,
        readOnly ? std::filesystem::perm_options::remove : std::filesystem::perm_options::add);
}

// Runs on a window adapter as above, which also offers
//   void SetGameRunning(bool running);
//       whether the window finds the game's window from now on.
// Each row in a fresh window with kStoredFile loaded.
template <typename Window>
void RunSaveAskingCase(const SaveAskingCase& c, std::u16string_view title) {
    const TestFolder folder;
    const std::string_view edited = "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCC\r\n";  // AB=3
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    Window window(path);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    window.SetEditorText(u"x\ny\nz\nAB=3");
    window.SetGameRunning(c.gameRunning);
    if (c.markedReadOnly) SetReadOnly(path, true);
    for (const std::u16string_view answer : c.answers)
        window.ScriptAnswer(Dismissal::Click, answer);

    window.ClickSave();

    const std::vector<ShownQuestion> questions = window.Questions();
    std::vector<std::u16string_view> texts;
    for (const ShownQuestion& shown : questions) {
        texts.push_back(shown.text);
        EXPECT_EQ(shown.title, title);
        EXPECT_EQ(shown.defaultButton, u"No");
    }
    EXPECT_EQ(texts, c.questions);
    EXPECT_EQ(window.Notices(),
              c.saved ? std::vector<std::u16string>{std::u16string(program_texts::kFileSaved)}
                      : std::vector<std::u16string>{});
    EXPECT_EQ(TestFolder::Read(path), c.saved ? edited : kStoredFile);
    EXPECT_EQ(IsReadOnly(path), c.markedReadOnly) << "read-only it stays, saved or not";
    EXPECT_EQ(window.UnexpectedQuestions(), 0);
    window.SetGameRunning(false);
    SetReadOnly(path, false);
}

// Files named on the command line, or dropped on the window's editor, load
// as if confirmed in the open dialog; names on the command line are taken
// from the current folder, which is the test's folder.
enum class Way { CommandLine, Drop };
// No ANSI code page holds both the Chinese and the Russian letters.
inline constexpr std::u16string_view kUnusualName = u"\u4e2d\u6587 \u0442.cfg";
struct OpenFilesCase {
    const char* name;
    Way way;
    std::vector<std::u16string_view> names;  // in the test's folder
    bool editedFirst;                        // other.cfg loaded and edited before
    std::u16string_view answer;              // to the question about the edits, if any
    bool refused;                            // "Only one file can be opened at a time."
    std::u16string_view editor;              // afterwards
};
inline constexpr std::u16string_view kOtherEdited = u"other edited";
inline const OpenFilesCase kOpenFilesCases[] = {
    {"one name", Way::CommandLine, {u"system.cfg"}, false, u"", false, kStoredText},
    {"a name outside the ANSI code page",
     Way::CommandLine,
     {kUnusualName},
     false,
     u"",
     false,
     kStoredText},
    {"two names", Way::CommandLine, {u"system.cfg", u"other.cfg"}, false, u"", true, u""},
    {"one file dropped", Way::Drop, {u"system.cfg"}, false, u"", false, kStoredText},
    {"two files dropped", Way::Drop, {u"system.cfg", u"other.cfg"}, false, u"", true, u""},
    {"dropped over unsaved edits, Discard",
     Way::Drop,
     {u"system.cfg"},
     true,
     u"Discard",
     false,
     kStoredText},
    {"dropped over unsaved edits, Cancel",
     Way::Drop,
     {u"system.cfg"},
     true,
     u"Cancel",
     false,
     kOtherEdited},
};

// The status line through a player's work, each step on the window as it
// was left by the step before: it names the file the editor holds (or that
// none is), marks text that differs from the file's, says where the cursor
// is, and marks a file that its user marked read-only. system.cfg loads
// through the open dialog; other.cfg, marked read-only, is dropped on the
// window.
enum class StatusAction { None, Load, GoToTheEnd, Type, Undo, Save, DropReadOnlyFile };
enum class StatusFile { None, Loaded, Dropped };
struct StatusStepCase {
    const char* name;
    StatusAction action;
    StatusFile file;
    bool modified;
    std::size_t line;
    std::size_t column;
};
inline constexpr std::u16string_view kStatusTyped = u"C=2";
inline constexpr StatusStepCase kStatusSteps[] = {
    {"nothing loaded", StatusAction::None, StatusFile::None, false, 1, 1},
    {"loaded", StatusAction::Load, StatusFile::Loaded, false, 1, 1},
    {"the cursor on the empty last line", StatusAction::GoToTheEnd, StatusFile::Loaded, false, 5,
     1},
    {"typed", StatusAction::Type, StatusFile::Loaded, true, 5, 4},
    {"undone, as loaded again", StatusAction::Undo, StatusFile::Loaded, false, 5, 1},
    {"typed again", StatusAction::Type, StatusFile::Loaded, true, 5, 4},
    {"saved", StatusAction::Save, StatusFile::Loaded, false, 5, 4},
    {"a read-only file dropped", StatusAction::DropReadOnlyFile, StatusFile::Dropped, false, 1, 1},
};

// Runs the steps on a window adapter that offers
//   Window()                      a fresh window with nothing loaded;
//   void Load(const std::filesystem::path& file);   through the open dialog;
//   void GoToTheEnd();            Ctrl+End in the editor;
//   void Type(std::u16string_view text);   typed at the cursor;
//   void Undo();                  Ctrl+Z in the editor;
//   void ClickSave();             waits until its notice is dismissed;
//   void Drop(const std::filesystem::path& file);
//   std::u16string StatusText(std::u16string_view expected);
//       the status line as it shows it, once it shows `expected` or has
//       handled what came before (a window that updates it after a
//       message of its own may need a moment);
template <typename Window>
void RunStatusSteps() {
    const TestFolder folder;
    const std::filesystem::path loaded = folder.Write("system.cfg", kStoredFile);
    const std::filesystem::path dropped = folder.Write("other.cfg", kStoredFile);
    SetReadOnly(dropped, true);
    {
        Window window;
        for (const StatusStepCase& step : kStatusSteps) {
            SCOPED_TRACE(step.name);
            switch (step.action) {
                case StatusAction::None:
                    break;
                case StatusAction::Load:
                    window.Load(loaded);
                    break;
                case StatusAction::GoToTheEnd:
                    window.GoToTheEnd();
                    break;
                case StatusAction::Type:
                    window.Type(kStatusTyped);
                    break;
                case StatusAction::Undo:
                    window.Undo();
                    break;
                case StatusAction::Save:
                    window.ClickSave();
                    break;
                case StatusAction::DropReadOnlyFile:
                    window.Drop(dropped);
                    break;
            }
            std::u16string file(program_texts::kNoFileLoaded);
            if (step.file == StatusFile::Loaded) file = loaded.u16string();
            if (step.file == StatusFile::Dropped) file = dropped.u16string();
            const std::u16string expected = program_texts::StatusLine(
                file, step.modified, step.line, step.column, step.file == StatusFile::Dropped);
            EXPECT_EQ(window.StatusText(expected), expected);
        }
    }
    EXPECT_EQ(TestFolder::Read(loaded), "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCE\r\n\xBC\xC2\xCD\r\n")
        << "the save wrote the text typed again";
    SetReadOnly(dropped, false);
}

// The program started with these arguments: what it prints on its standard
// output and error streams, and its exit code. None opens a window.
struct StartedProgramCase {
    const char* name;
    std::vector<std::u16string_view> arguments;
    int exitCode;
    std::string_view output;
    std::string_view errors;
};
// The program file is syscfg-editor (.exe).
inline const std::string kHelpOutput =
    program_texts::Utf8(program_texts::HelpOutput(u"syscfg-editor"));
inline const std::string kVersionOutput =
    program_texts::Utf8(program_texts::VersionOutput(u"syscfg-editor"));
inline const std::string kUnknownOptionOutput = program_texts::Utf8(
    program_texts::RefusalOutput(u"syscfg-editor", program_texts::UnknownOption(u"--bogus")));
inline const std::string kUnknownShortOptionOutput = program_texts::Utf8(
    program_texts::RefusalOutput(u"syscfg-editor", program_texts::UnknownOption(u"-h")));
inline const std::string kCommandWithoutFileOutput =
    program_texts::Utf8(program_texts::RefusalOutput(u"syscfg-editor", u"--decode takes one FILE"));

inline const StartedProgramCase kStartedProgramCases[] = {
    {"help", {u"--help"}, 0, kHelpOutput, ""},
    // As Windows programs take it.
    {"help the Windows way", {u"/?"}, 0, kHelpOutput, ""},
    {"version", {u"--version"}, 0, kVersionOutput, ""},
    {"version after a file", {u"system.cfg", u"--version"}, 0, kVersionOutput, ""},
    // One line each, without a display.
    {"an unknown option", {u"system.cfg", u"--bogus"}, 2, "", kUnknownOptionOutput},
    {"-h, which is not --help", {u"-h"}, 2, "", kUnknownShortOptionOutput},
    {"a command without its file", {u"--decode"}, 2, "", kCommandWithoutFileOutput},
};

}  // namespace window_cases
