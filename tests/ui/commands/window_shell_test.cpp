// What every window does around its commands: the guard and its error report,
// the application title, the keys, and the question before the window closes
// or the session ends.
#include "ui/window_shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands_fixture.h"
#include "config/config_file.h"

namespace {

using namespace program_texts;

// Records the text of every error that reaches the report, in order.
class ErrorReportRecorder {
  public:
    ErrorReportRecorder() {
        SetErrorReporter(
            [this](const std::exception& error) { reports.push_back(ErrorReportText(error)); });
    }
    ~ErrorReportRecorder() { SetErrorReporter(nullptr); }
    ErrorReportRecorder(const ErrorReportRecorder&) = delete;
    ErrorReportRecorder& operator=(const ErrorReportRecorder&) = delete;

    std::vector<std::string> reports;
};

// Every error that escapes a handler, shown with a full stop after a last
// character that codes above "."; the program goes on.
TEST(ErrorReportTest, ShowsTheErrorsTextWithAFullStopAfterACharacterAboveIt) {
    struct Case {
        std::string message;
        std::string shown;
    };
    const Case cases[] = {
        {"Disk on fire", "Disk on fire."},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},
        {"Why?", "Why?."},
        {"Path:", "Path:."},
        {"Ends in 7", "Ends in 7."},
        {"(note)", "(note)"},
        {"a, ", "a, "},
        {"", ""},
        {"Datei \xc3\xa4", "Datei \xc3\xa4."},
    };
    // The guard returns to its caller, the event loop, after each: first in
    // a process of its own, since an error that got past it would end the
    // program.
    EXPECT_EXIT(
        {
            for (const Case& c : cases) RunGuarded([&] { throw FileError(c.message); });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    ErrorReportRecorder recorder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        recorder.reports.clear();

        RunGuarded([&] { throw FileError(c.message); });

        EXPECT_EQ(recorder.reports, std::vector<std::string>{c.shown});
    }
}

TEST(ErrorReportTest, ShowsTheInnermostMessageUnlessItIsEmpty) {
    const auto nested = [](const char* outer, const char* inner) {
        try {
            throw std::runtime_error(inner);
        } catch (...) {
            std::throw_with_nested(std::runtime_error(outer));
        }
    };
    ErrorReportRecorder recorder;
    RunGuarded([&] { nested("outer", "inner"); });
    RunGuarded([&] { nested("outer", ""); });
    EXPECT_EQ(recorder.reports, (std::vector<std::string>{"inner.", "outer."}));
}

TEST(ErrorReportTest, AnythingElseThrownIsAnUnknownError) {
    ErrorReportRecorder recorder;
    RunGuarded([] { throw 42; });
    EXPECT_EQ(recorder.reports, std::vector<std::string>{"Unknown error."});
}

TEST(ErrorReportTest, GuardedRunsItsHandlerThroughTheGuard) {
    ErrorReportRecorder recorder;
    int runs = 0;
    const auto handler = Guarded([&] {
        ++runs;
        throw FileError("Failed");
    });
    handler();
    handler();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(recorder.reports, (std::vector<std::string>{"Failed.", "Failed."}));
}

// Before a window has installed its reporter, an error that escapes a
// handler still reaches somebody: the standard error stream, in the words a
// report would show. In a process of its own, which has no reporter.
TEST(ErrorReportTest, WithoutAReporterTheErrorGoesToStandardError) {
    EXPECT_EXIT(
        {
            SetErrorReporter(nullptr);
            RunGuarded([] { throw FileError("Disk on fire"); });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "Disk on fire\\.");
}

// A report that fails in its turn (no memory left for the window that shows
// it) must not end the program: the guard lets nothing out, and each later
// error is reported again.
TEST(ErrorReportTest, AReporterThatThrowsDoesNotEndTheProgram) {
    EXPECT_EXIT(
        {
            int reports = 0;
            SetErrorReporter([&](const std::exception&) {
                ++reports;
                throw std::bad_alloc();
            });
            RunGuarded([] { throw FileError("first"); });
            RunGuarded([] { throw 42; });
            std::exit(reports == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The rule with ASCII's lower case; each window's tests try the system's.
TEST(ApplicationTitleTest, IsTheFileNameCutAtItsFirstDotInLowerCaseAfterItsFirstCharacter) {
    const LowerCase asciiLowerCase = [](std::u16string_view text) {
        std::u16string lower(text);
        for (char16_t& c : lower) {
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        }
        return lower;
    };
    struct Case {
        const char* name;
        std::u16string path;
        std::u16string separators;
        std::u16string title;
    };
    const Case cases[] = {
        {"a Linux program", u"/usr/bin/syscfg-editor", u"/", u"syscfg-editor"},
        {"a Windows program", u"C:\\Program Files\\Editor\\syscfg-editor.exe", u"\\",
         u"syscfg-editor"},
        {"the first character keeps its case", u"/usr/local/bin/SysCfg-Editor", u"/",
         u"Syscfg-editor"},
        {"cut at the first dot", u"C:\\Tools\\SysTool.Setup.exe", u"\\", u"Systool"},
        {"no folder", u"CFGEDIT.EXE", u"\\", u"Cfgedit"},
        {"two dots", u"D:\\games\\CFG.TOOL.EXE", u"\\", u"Cfg"},
        {"a dot in a folder's name", u"/odd.dir/eDITOR", u"/", u"editor"},
        {"a name that starts with its dot", u"C:\\x\\.hidden.exe", u"\\", u""},
        {"a backslash is a character of a Linux name", u"/usr/bin/A\\B", u"/", u"A\\b"},
        {"a network share", u"\\\\server\\share\\Editor.exe", u"\\", u"Editor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ApplicationTitleOf(c.path, c.separators, asciiLowerCase), c.title);
    }
}

TEST(KeyTest, EscapeWithAnyModifiersClosesCtrlAloneWithOSOrFLoadsSavesOrFindsAndF3AloneFindsNext) {
    struct Case {
        const char* name;
        WindowKey key;
        HeldModifiers held;
        std::optional<KeyCommand> command;
    };
    const HeldModifiers none{};
    const HeldModifiers shift{true, false, false};
    const HeldModifiers ctrl{false, true, false};
    const HeldModifiers alt{false, false, true};
    const HeldModifiers ctrlShift{true, true, false};
    const HeldModifiers ctrlAlt{false, true, true};
    const Case cases[] = {
        {"Escape", WindowKey::Escape, none, KeyCommand::CloseWindow},
        {"Shift+Escape", WindowKey::Escape, shift, KeyCommand::CloseWindow},
        {"Ctrl+Alt+Escape", WindowKey::Escape, ctrlAlt, KeyCommand::CloseWindow},
        {"Ctrl+O", WindowKey::O, ctrl, KeyCommand::Load},
        {"Ctrl+S", WindowKey::S, ctrl, KeyCommand::Save},
        {"O alone is text", WindowKey::O, none, std::nullopt},
        {"Shift+S is text", WindowKey::S, shift, std::nullopt},
        {"Ctrl+Shift+O", WindowKey::O, ctrlShift, std::nullopt},
        {"Ctrl+Alt+S, which types a character on some keyboards", WindowKey::S, ctrlAlt,
         std::nullopt},
        {"Alt+O", WindowKey::O, alt, std::nullopt},
        {"Ctrl+F", WindowKey::F, ctrl, KeyCommand::Find},
        {"F alone is text", WindowKey::F, none, std::nullopt},
        {"Ctrl+Shift+F", WindowKey::F, ctrlShift, std::nullopt},
        {"F3", WindowKey::F3, none, KeyCommand::FindNext},
        {"Shift+F3, which some editors take for a search upwards", WindowKey::F3, shift,
         std::nullopt},
        {"Ctrl+F3", WindowKey::F3, ctrl, std::nullopt},
        {"Ctrl+plus", WindowKey::Plus, ctrl, KeyCommand::FontLarger},
        {"Ctrl+Shift+plus, as many keyboards type +", WindowKey::Plus, ctrlShift,
         KeyCommand::FontLarger},
        {"plus alone is text", WindowKey::Plus, none, std::nullopt},
        {"Shift+plus is text", WindowKey::Plus, shift, std::nullopt},
        {"Ctrl+Alt+plus, which types a character on some keyboards", WindowKey::Plus, ctrlAlt,
         std::nullopt},
        {"Ctrl+minus", WindowKey::Minus, ctrl, KeyCommand::FontSmaller},
        {"Ctrl+0", WindowKey::Zero, ctrl, KeyCommand::FontDefault},
        {"Ctrl+H", WindowKey::H, ctrl, KeyCommand::History},
        {"H alone is text", WindowKey::H, none, std::nullopt},
        {"Ctrl+Shift+H", WindowKey::H, ctrlShift, std::nullopt},
        {"0 alone is text", WindowKey::Zero, none, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyCommandOf(c.key, c.held), c.command);
    }
}

using WindowShellTest = CommandsTest;

TEST_F(WindowShellTest, TheKeysCommandsLoadAndCloseAndSaveAndHistoryOnlyOnceAFileIsLoaded) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);

    // Versions are kept of a loaded file alone.
    shell.RunKeyCommand(KeyCommand::History);
    EXPECT_TRUE(findActions.empty());

    // Save takes no clicks yet, and no key either, even with the writer's
    // path aimed at a file and Yes to whatever it might ask.
    view.SetEditorText(u"typed");
    ConfigPath = path.u16string();
    view.standingAnswer = kYesAnswer;
    shell.RunKeyCommand(KeyCommand::Save);
    EXPECT_TRUE(view.shown.empty());
    EXPECT_EQ(TestFolder::Read(path), kStoredFile);
    view.standingAnswer.reset();
    ConfigPath.clear();

    view.answers = {kDiscardAnswer};  // the typed text
    view.dialogAnswers = {path.u16string()};
    shell.RunKeyCommand(KeyCommand::Load);
    EXPECT_TRUE(view.dialogAnswers.empty()) << "the open dialog did not come up";
    EXPECT_EQ(view.EditorText(), kStoredText);

    view.shown.clear();
    view.SetEditorText(u"x\ny\nz\nAB=2");
    shell.RunKeyCommand(KeyCommand::Save);
    EXPECT_EQ(view.Texts(), std::vector<std::u16string>{u"File saved."});
    EXPECT_EQ(TestFolder::Read(path), "x\r\ny\r\nz\r\n\xbe\xbd\xc2\xcd\r\n");

    shell.RunKeyCommand(KeyCommand::Find);
    shell.RunKeyCommand(KeyCommand::FindNext);
    shell.RunKeyCommand(KeyCommand::History);
    EXPECT_EQ(findActions, (std::vector<KeyCommand>{KeyCommand::Find, KeyCommand::FindNext,
                                                    KeyCommand::History}));

    shell.RunKeyCommand(KeyCommand::CloseWindow);
    EXPECT_TRUE(windowClosed);
}

// Ctrl+plus and Ctrl+minus step through the list of sizes and stop at its
// ends; Ctrl+0 gives the editor font's own. A kept size that is none of the
// list's (a file edited by hand) is not taken.
TEST_F(WindowShellTest, TheFontKeysStepThroughTheSizesAndCtrl0GoesBack) {
    EXPECT_EQ(shell.FontPoints(), 8);
    for (int i = 0; i < 20; ++i) shell.RunKeyCommand(KeyCommand::FontLarger);
    EXPECT_EQ(shell.FontPoints(), 48);
    shell.RunKeyCommand(KeyCommand::FontSmaller);
    shell.RunKeyCommand(KeyCommand::FontDefault);
    shell.RunKeyCommand(KeyCommand::FontSmaller);
    shell.RunKeyCommand(KeyCommand::FontSmaller);
    shell.RunKeyCommand(KeyCommand::FontSmaller);
    EXPECT_EQ(shell.FontPoints(), 6);
    const std::vector<int> expected{9,  10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 48,
                                    48, 48, 48, 48, 48, 48, 48, 36, 8,  7,  6,  6};
    EXPECT_EQ(fontSizes, expected);

    EXPECT_EQ(FontSizeAfter(KeyCommand::FontLarger, 13), 14);
    EXPECT_EQ(FontSizeAfter(KeyCommand::FontSmaller, 13), 12);
    EXPECT_EQ(KeptFontSizeOr(14, 8), 14);
    EXPECT_EQ(KeptFontSizeOr(0, 8), 8);
    EXPECT_EQ(KeptFontSizeOr(1000, 8), 8);
}

// What the status line says, from what the commands know of the file and
// the text: the mark comes with an edit and goes with the edit undone or
// saved, and the read-only mark is the file's as the shell last looked.
TEST_F(WindowShellTest, TheStatusLineFollowsTheFileTheTextAndTheCursor) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    const auto status = [&] { return shell.Status().Whole(); };
    EXPECT_EQ(status(), u"No file loaded  |  Line 1, Column 1");

    view.SetEditorText(u"typed");
    shell.NoteTextChanged();
    shell.NoteCursor({0, 5});
    EXPECT_EQ(status(), u"No file loaded  |  Modified  |  Line 1, Column 6");

    view.answers = {kDiscardAnswer};
    view.dialogAnswers = {path.u16string()};
    commands.Load();
    shell.NoteFileChanged();
    shell.NoteCursor({});
    const std::u16string file = path.u16string();
    EXPECT_EQ(status(), file + u"  |  Line 1, Column 1");

    view.SetEditorText(u"x\ny\nz\nAB=2");
    shell.NoteTextChanged();
    shell.NoteCursor({3, 4});
    EXPECT_EQ(status(), file + u"  |  Modified  |  Line 4, Column 5");
    view.SetEditorText(kStoredText);
    shell.NoteTextChanged();
    EXPECT_EQ(status(), file + u"  |  Line 4, Column 5");

    const auto setReadOnly = [&](bool readOnly) {
        std::filesystem::permissions(
            path, std::filesystem::perms::owner_write,
            readOnly ? std::filesystem::perm_options::remove : std::filesystem::perm_options::add);
    };
    setReadOnly(true);
    shell.NoteFileChanged();
    EXPECT_EQ(status(), file + u"  |  Line 4, Column 5  |  Read-only");
    shell.NoteWaitingForPassword(true);
    EXPECT_EQ(status(),
              u"Saving: the editor waits for the administrator's password window  |  Line 4, "
              u"Column 5  |  Read-only");
    shell.NoteWaitingForPassword(false);
    setReadOnly(false);
    shell.NoteFileChanged();
    EXPECT_EQ(status(), file + u"  |  Line 4, Column 5");
}

// The window selects what the shell finds; a miss is said in a notice and
// the next search wraps to the top.
TEST_F(WindowShellTest, FindNextSaysWhenThereIsNoneBelowAndThenWraps) {
    const std::u16string_view text = u"g_width = 1\ng_height = 2\n";
    EXPECT_EQ(shell.FindNext(text, u"G_HEIGHT", 0)->start, 12u);
    EXPECT_EQ(shell.LastFound(), u"G_HEIGHT");
    EXPECT_TRUE(view.shown.empty());

    EXPECT_FALSE(shell.FindNext(text, u"g_height", 20).has_value());
    EXPECT_EQ(view.Texts(), std::vector<std::u16string>{u"Cannot find \"g_height\"."});

    EXPECT_EQ(shell.FindNext(text, u"g_height", 20)->start, 12u);
    EXPECT_EQ(view.Texts().size(), 1u) << "no second notice";
}

// Every way of leaving edits behind: closing the window, loading another
// file, the desktop session ending. Each case starts from kStoredFile loaded
// into a fresh view.
TEST(UnsavedEditsTest, AsksSaveDiscardOrCancelBeforeEditsAreLeft) {
    enum class Leave { Close, Load, Logout, LogoutWithoutLeaveToAsk };
    struct Case {
        const char* name;
        Leave leave;
        std::u16string editor;                     // unedited when empty
        std::vector<std::u16string_view> answers;  // one per question, the first about the edits
        // The window closed, the open dialog came up, the session may end.
        bool goesOn;
        std::string file;  // afterwards
    };
    const std::u16string edited = u"x\ny\nz\nAB=1\nmore";
    const std::string saved = kStoredFile + "\x92\x90\x8d\x9a\r\n";
    const Case cases[] = {
        {"close with nothing edited", Leave::Close, {}, {}, true, kStoredFile},
        {"close, Save", Leave::Close, edited, {kSaveAnswer}, true, saved},
        {"close, Save that its own question stops",
         Leave::Close,
         u"new\n" + edited,
         {kSaveAnswer, kNoAnswer},
         false,
         kStoredFile},
        {"close, Discard", Leave::Close, edited, {kDiscardAnswer}, true, kStoredFile},
        {"close, Cancel", Leave::Close, edited, {kCancelAnswer}, false, kStoredFile},
        {"close, text typed back as it was", Leave::Close, u"x\ny\nz\nAB=1", {}, true, kStoredFile},
        {"Load with nothing edited", Leave::Load, {}, {}, true, kStoredFile},
        {"Load, Save", Leave::Load, edited, {kSaveAnswer}, true, saved},
        {"Load, Discard", Leave::Load, edited, {kDiscardAnswer}, true, kStoredFile},
        {"Load, Cancel", Leave::Load, edited, {kCancelAnswer}, false, kStoredFile},
        {"logout with nothing edited", Leave::Logout, {}, {}, true, kStoredFile},
        {"logout, Save", Leave::Logout, edited, {kSaveAnswer}, true, saved},
        {"logout, Discard", Leave::Logout, edited, {kDiscardAnswer}, true, kStoredFile},
        {"logout, Cancel", Leave::Logout, edited, {kCancelAnswer}, false, kStoredFile},
        {"logout without leave to ask",
         Leave::LogoutWithoutLeaveToAsk,
         edited,
         {},
         true,
         kStoredFile},
    };
    const TestFolder folder;
    const std::filesystem::path path = folder.Path("system.cfg");
    const std::filesystem::path other = folder.Write("other.cfg", "other\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("system.cfg", kStoredFile);
        LoadedWindow window(path);
        ScriptedView& view = window.view;
        WindowShell& shell = window.shell;
        if (!c.editor.empty()) view.SetEditorText(c.editor);
        view.shown.clear();
        view.answers.assign(c.answers.begin(), c.answers.end());

        bool goesOn = false;
        int leaveAsked = 0;
        switch (c.leave) {
            case Leave::Close:
                goesOn = shell.MayClose();
                break;
            case Leave::Load:
                view.dialogAnswers = {std::nullopt};
                shell.Commands().Load();
                goesOn = view.dialogAnswers.empty();
                break;
            case Leave::Logout:
            case Leave::LogoutWithoutLeaveToAsk:
                goesOn = shell.MayEndSession([&] {
                    ++leaveAsked;
                    return c.leave == Leave::Logout;
                });
                // Leave is asked for only where there is something to ask.
                EXPECT_EQ(leaveAsked, c.editor.empty() ? 0 : 1);
                // The session then ends by closing the window: nothing more
                // is asked.
                if (goesOn) {
                    EXPECT_TRUE(shell.MayClose());
                }
                break;
        }

        ASSERT_EQ(view.Questions().size(), c.answers.size());
        if (!c.answers.empty()) {
            EXPECT_EQ(view.Questions().front(), kAskUnsavedEdits);
        }
        EXPECT_EQ(goesOn, c.goesOn);
        EXPECT_EQ(view.unexpectedQuestions, 0);
        EXPECT_EQ(TestFolder::Read(path), c.file);
        EXPECT_EQ(TestFolder::Read(other), "other\r\n");
        // A window left open keeps its text, and asks again before it goes.
        if (!c.goesOn) {
            EXPECT_EQ(view.EditorText(), c.editor);
            view.answers = {kDiscardAnswer};
            EXPECT_TRUE(shell.MayClose());
            EXPECT_EQ(view.Questions().size(), c.answers.size() + 1);
        }
    }
}

// Text typed before any file is loaded has no file to be saved into: every
// way of leaving it behind asks, with Discard and Cancel alone. Each case in
// a fresh view with nothing loaded.
TEST(UnsavedEditsTest, TextTypedBeforeAnyLoadIsAskedAboutWithDiscardOrCancel) {
    enum class Leave { Close, Load, Drop, Logout, LogoutWithoutLeaveToAsk };
    struct Case {
        const char* name;
        Leave leave;
        std::u16string_view editor;                 // as typed; nothing typed when empty
        std::optional<std::u16string_view> answer;  // to the one question, if asked
        // The window closed, the file loaded, the session may end.
        bool goesOn;
    };
    const std::u16string_view typed = u"g_width = 1920\n";
    const Case cases[] = {
        {"close with nothing typed", Leave::Close, u"", std::nullopt, true},
        {"close, Discard", Leave::Close, typed, kDiscardAnswer, true},
        {"close, Cancel", Leave::Close, typed, kCancelAnswer, false},
        {"Load, Discard", Leave::Load, typed, kDiscardAnswer, true},
        {"Load, Cancel", Leave::Load, typed, kCancelAnswer, false},
        {"a file dropped, Discard", Leave::Drop, typed, kDiscardAnswer, true},
        {"a file dropped, Cancel", Leave::Drop, typed, kCancelAnswer, false},
        {"logout, Discard", Leave::Logout, typed, kDiscardAnswer, true},
        {"logout, Cancel", Leave::Logout, typed, kCancelAnswer, false},
        {"logout without leave to ask", Leave::LogoutWithoutLeaveToAsk, typed, std::nullopt, true},
    };
    const TestFolder folder;
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigPath.clear();
        ScriptedView view;
        WindowShell shell{view, [] { return false; }, {[] {}, [] {}, [] {}, [](int) {}, [] {}}};
        view.SetEditorText(c.editor);
        if (c.answer) view.answers = {*c.answer};

        bool goesOn = false;
        switch (c.leave) {
            case Leave::Close:
                goesOn = shell.MayClose();
                break;
            case Leave::Load:
                view.dialogAnswers = {path.u16string()};
                shell.Commands().Load();
                goesOn = view.dialogAnswers.empty();
                break;
            case Leave::Drop:
                shell.Commands().OpenFiles({path.u16string()});
                goesOn = view.saveEnabled;
                break;
            case Leave::Logout:
            case Leave::LogoutWithoutLeaveToAsk:
                goesOn = shell.MayEndSession([&] { return c.leave == Leave::Logout; });
                if (goesOn) {
                    EXPECT_TRUE(shell.MayClose()) << "asked again as the session ends";
                }
                break;
        }

        EXPECT_EQ(view.Questions(),
                  c.answer ? std::vector<std::u16string>{std::u16string(kAskTypedBeforeLoad)}
                           : std::vector<std::u16string>{});
        EXPECT_EQ(view.unexpectedQuestions, 0);
        EXPECT_EQ(goesOn, c.goesOn);
        EXPECT_TRUE(view.Notices().empty());
        EXPECT_EQ(TestFolder::Read(path), kStoredFile);
        const bool loaded = goesOn && (c.leave == Leave::Load || c.leave == Leave::Drop);
        EXPECT_EQ(view.EditorText(), loaded ? kStoredText : c.editor);
        // Text left in an open window is asked about again before it goes.
        if (!c.goesOn) {
            view.answers = {kDiscardAnswer};
            EXPECT_TRUE(shell.MayClose());
            EXPECT_EQ(view.Questions().size(), 2u);
            EXPECT_EQ(view.Questions().back(), kAskTypedBeforeLoad);
        }
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "nothing saved anywhere";
}

// Edits discarded as the window closes go with it; edits discarded for a
// Load stay in the editor until another file's text replaces them.
TEST_F(WindowShellTest, DiscardedEditsAreAskedAboutAgainOnlyWhileTheyStay) {
    Load(folder.Write("system.cfg", kStoredFile));
    view.SetEditorText(u"edited");

    view.answers = {kDiscardAnswer};
    view.dialogAnswers = {std::nullopt};
    commands.Load();
    view.answers = {kCancelAnswer};
    EXPECT_FALSE(shell.MayClose());

    view.answers = {kDiscardAnswer};
    EXPECT_TRUE(shell.MayClose());
    EXPECT_TRUE(shell.MayClose());
    EXPECT_EQ(view.Questions().size(), 3u);
    EXPECT_EQ(view.unexpectedQuestions, 0);
}

// An error while saving keeps the window open, after the error report.
TEST(WindowCloseTest, AnErrorWhileSavingBeforeTheWindowClosesKeepsItOpen) {
    // A question box that cannot come up.
    struct View : ScriptedView {
        bool AskYesNo(std::u16string_view) override { throw std::runtime_error("No box"); }
    };
    ErrorReportRecorder recorder;
    const TestFolder folder;
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    LoadedWindow<View> window(path);
    // Saved, the first lines would change: a question the box cannot ask.
    window.view.SetEditorText(u"new\nx\ny\nz\nAB=1");
    window.view.answers = {kSaveAnswer};

    EXPECT_FALSE(window.shell.MayClose());

    EXPECT_EQ(recorder.reports, std::vector<std::string>{"No box."});
    EXPECT_EQ(TestFolder::Read(path), kStoredFile);
    EXPECT_EQ(window.view.EditorText(), u"new\nx\ny\nz\nAB=1");
}

}  // namespace
