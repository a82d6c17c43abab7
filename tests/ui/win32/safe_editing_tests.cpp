// The guards in front of Save and in front of leaving edits behind, in the
// real program under Wine, answering its real question boxes; and the ways
// of working it that came with them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "editor_driver.h"
#include "window_test_support.h"

namespace {

using namespace std::chrono_literals;

// The question texts are compared whole, CR LF included, with what the program shows. This one
// comes up when Save finds the first three lines changed.
const std::wstring kHeaderQuestion =
    L"The first three lines are not those of the file as it was loaded or last saved. They are "
    L"kept as plain text, and a line added or removed among them moves the start of the encoded "
    L"part.\r\nSave anyway?";
// Asked by every way of leaving edits behind, with Save, Discard and Cancel as its answers.
const std::wstring kUnsavedQuestion =
    L"The text has been edited since it was loaded or last saved.\r\nSave the changes?";
const std::wstring kOneFileAtATime = L"Only one file can be opened at a time.";

// The path sits between the two fixed parts, so the expected text depends on the exact path the
// test folder wrote.
std::wstring ChangedOnDiskQuestion(const std::wstring& path) {
    return L"The file has been changed by another program since it was loaded or last saved (the "
           L"game rewrites it when it exits):\r\n" +
           path + L"\r\nOverwrite it with the text in the editor?";
}

// Code page 1251, which CTest gives this test through LC_ALL=ru_RU.UTF-8:
// Wine takes the system's code page from it, and the program started here
// inherits it.
class Cp1251WindowTest : public EditorWindowTest {
  protected:
    // The code page is checked before the base SetUp starts the program, because the program takes
    // its code page from this process. A fatal failure here keeps the test body from running.
    void SetUp() override {
        ASSERT_EQ(GetACP(), 1251u) << "run this test with LC_ALL=ru_RU.UTF-8";
        EditorWindowTest::SetUp();
    }
};

// Russian text as users write it: "т" and "х" are stored as 0xF2 and 0xF5,
// which the body turns into CR and LF.
TEST_F(Cp1251WindowTest, AsksBeforeSavingCharactersTheFileCannotHold) {
    // The opening line shared by every question about characters.
    const std::wstring lead =
        L"Some characters cannot be saved as they are (the file is written in code page 1251):"
        L"\r\n";
    // A case with no answer expects no question at all; a case with an answer queues it before
    // Save.
    struct Case {
        const char* name;
        std::wstring editor;
        std::wstring question;  // none when empty
        std::optional<std::wstring> answer;
        std::string file;  // afterwards
    };
    // The file loaded first: the lines т, х, c and k=1. In the first three
    // lines 0xF2 and 0xF5 are stored as they are.
    const std::string loaded = "\xf2\r\n\xf5\r\nc\r\n\x94\xc2\xce\r\n";
    // The header is kept as loaded, so the only question asked is about characters, never the one
    // about the first three lines. storedHeader is the same three lines as the file holds them.
    const std::wstring header = L"\u0442\r\n\u0445\r\nc\r\n";
    const std::string storedHeader = "\xf2\r\n\xf5\r\nc\r\n";
    // The positions count from 1 within the fourth line. In "т=х", "т" is character 1 and "х" is
    // character 3.
    const std::wstring splitTandKha =
        lead +
        L"Line 4, character 1: \"\u0442\" (U+0442) would become a line break.\r\nLine 4, "
        L"character 3: \"\u0445\" (U+0445) would become a line break.\r\nSave anyway?";
    // Answering No leaves the file as loaded. In the last case "т" and "х" appear only in the
    // plain first three lines, so nothing is asked and the save goes through.
    const Case cases[] = {
        {"t and kha after the third line, saved anyway", header + L"\u0442=\u0445", splitTandKha,
         L"Yes", storedHeader + "\r\xc2\n\r\n"},
        {"t and kha after the third line, not saved", header + L"\u0442=\u0445", splitTandKha,
         L"No", loaded},
        {"a character that code page 1251 lacks, saved anyway", header + L"k=\u4e2d",
         lead + L"Line 4, character 3: \"\u4e2d\" (U+4E2D) would become \"?\".\r\nSave anyway?",
         L"Yes", storedHeader + "\x94\xc2\xc0\r\n"},
        {"Russian that the file holds: t and kha only in the first three lines",
         header + L"\u0434\u043e\u043c=1",
         {},
         std::nullopt,
         storedHeader + "\x1b\x11\x13\xc2\xce\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case rewrites the file and loads it afresh, so no case sees what an earlier one
        // saved.
        const std::wstring path = folder.Write(L"system.cfg", loaded);
        LoadAfresh(path);
        editor.SetEditorText(c.editor);
        // The answer is queued before Save, because the question box blocks the program until it
        // is answered.
        if (c.answer) editor.answers.push_back(c.answer->c_str());

        ClickSave();

        EXPECT_EQ(editor.Questions(), c.question.empty() ? std::vector<std::wstring>{}
                                                         : std::vector<std::wstring>{c.question});
        // nullopt never equals "No", so a case that asks nothing expects the saved notice too.
        EXPECT_EQ(editor.Notices(), c.answer == L"No" ? std::vector<std::wstring>{}
                                                      : std::vector<std::wstring>{kSaved});
        EXPECT_EQ(TestFolder::Read(path), c.file);
        // Saving never changes the editor's text, even where characters were written differently.
        EXPECT_EQ(editor.EditorText(), c.editor);
        EXPECT_EQ(editor.unexpectedQuestions, 0);
    }
}

// The first three lines are the file's plain part; the other lines of
// kStoredFile stay as they were in every case.
TEST_F(EditorWindowTest, AsksBeforeSavingChangedFirstThreeLines) {
    struct Case {
        const char* name;
        std::wstring editor;
        std::optional<std::wstring> answer;  // asked when any
        std::string file;                    // afterwards
    };
    // Inserting a line above the fourth moves "z" out of the plain part and into the encoded part,
    // which is why the saved bytes after the new header differ from kStoredFile. Removing the
    // third line changes the header too. Editing only the fourth line asks nothing.
    const Case cases[] = {
        {"a line inserted above the fourth, saved anyway", L"new\r\nx\r\ny\r\nz\r\nAB=1", L"Yes",
         "new\r\nx\r\ny\r\n\x85\r\n\xbe\xbd\xc2\xce\r\n"},
        {"a line inserted above the fourth, not saved", L"new\r\nx\r\ny\r\nz\r\nAB=1", L"No",
         kStoredFile},
        {"the first line edited, not saved", L"X\r\ny\r\nz\r\nAB=1", L"No", kStoredFile},
        {"the third line removed, not saved", L"x\r\ny\r\nAB=1", L"No", kStoredFile},
        {"only the fourth line edited", L"x\r\ny\r\nz\r\nAB=2", std::nullopt,
         "x\r\ny\r\nz\r\n\xbe\xbd\xc2\xcd\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from kStoredFile on disk, loaded afresh.
        const std::wstring path = folder.Write(L"system.cfg", kStoredFile);
        LoadAfresh(path);
        editor.SetEditorText(c.editor);
        if (c.answer) editor.answers.push_back(c.answer->c_str());

        ClickSave();

        // The header question is expected exactly when the case queued an answer.
        EXPECT_EQ(editor.Questions(), c.answer ? std::vector<std::wstring>{kHeaderQuestion}
                                               : std::vector<std::wstring>{});
        EXPECT_EQ(editor.Notices(), c.answer == L"No" ? std::vector<std::wstring>{}
                                                      : std::vector<std::wstring>{kSaved});
        EXPECT_EQ(TestFolder::Read(path), c.file);
        EXPECT_EQ(editor.EditorText(), c.editor);
        EXPECT_EQ(editor.unexpectedQuestions, 0);
    }
}

// Another program (the game, when it exits) writes the file between the load
// and the save.
TEST_F(EditorWindowTest, AsksBeforeOverwritingAFileChangedSinceItWasLoaded) {
    // size() - 3 steps over the closing CR LF to the last byte of the encoded line.
    std::string rewritten = kStoredFile;
    rewritten[rewritten.size() - 3] = '\xcd';                          // AB=2
    // The bytes that saving the editor's "AB=3" writes.
    const std::string edited = "x\r\ny\r\nz\r\n\xbe\xbd\xc2\xcc\r\n";  // AB=3
    struct Case {
        const char* name;
        std::optional<std::string> meanwhile;  // removed when nothing
        std::optional<std::wstring> answer;    // asked when any
        std::vector<std::wstring> notices;
        std::string file;  // afterwards; none when removed
    };
    // An empty file counts as changed. Writing back the very bytes that were loaded asks nothing
    // and saves. A removed file asks nothing either: the save reports that it is not found and
    // fails, and the file is not created again.
    const Case cases[] = {
        {"rewritten, overwritten", rewritten, L"Yes", {kSaved}, edited},
        {"rewritten, not overwritten", rewritten, L"No", {}, rewritten},
        {"emptied, not overwritten", std::string(), L"No", {}, std::string()},
        {"rewritten with the same bytes", kStoredFile, std::nullopt, {kSaved}, edited},
        {"removed",
         std::nullopt,
         std::nullopt,
         {L"Error, system.cfg file not found.", L"Edit failed."},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = folder.Write(L"system.cfg", kStoredFile);
        LoadAfresh(path);
        // The edit is made before the file changes on disk, as happens when the game exits while
        // the editor is open.
        editor.SetEditorText(L"x\r\ny\r\nz\r\nAB=3");
        if (c.meanwhile) {
            folder.Write(L"system.cfg", *c.meanwhile);
        } else {
            DeleteFileW(path.c_str());
        }
        if (c.answer) editor.answers.push_back(c.answer->c_str());

        ClickSave();

        EXPECT_EQ(editor.Questions(), c.answer
                                          ? std::vector<std::wstring>{ChangedOnDiskQuestion(path)}
                                          : std::vector<std::wstring>{});
        EXPECT_EQ(editor.Notices(), c.notices);
        // The removed case expects empty content. The attribute check that follows tells "removed"
        // apart from "emptied", since both read as empty.
        EXPECT_EQ(TestFolder::Read(path), c.file);
        EXPECT_EQ(GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES,
                  c.meanwhile.has_value());
        EXPECT_EQ(editor.unexpectedQuestions, 0);
    }
}

// Every way of leaving edits behind: closing the window, loading another
// file, the desktop session ending. Each case starts a fresh program with
// kStoredFile loaded.
TEST(UnsavedEditsTest, AsksSaveDiscardOrCancelBeforeEditsAreLeft) {
    // The ways to leave are Escape, the title bar's close command, Load, and the session ending,
    // both without and with the critical flag.
    enum class Leave { Escape, CloseButton, Load, Logout, LogoutWithoutLeaveToAsk };
    struct Case {
        const char* name;
        Leave leave;
        std::wstring editor;                  // unedited when empty
        std::vector<const wchar_t*> answers;  // one per question, the first about the edits
        // The window closed, the open dialog came up, the session may end.
        bool goesOn;
        std::string file;  // afterwards
    };
    const std::wstring edited = L"x\r\ny\r\nz\r\nAB=1\r\nmore";
    // Adding a fifth line keeps kStoredFile's bytes as they are; the save only appends the bytes
    // of the new line.
    const std::string saved = kStoredFile + "\x92\x90\x8d\x9a\r\n";
    // "Save that its own question stops": Save is chosen, but the added first line raises the
    // header question, and No stops the save and leaves the window open. Text set back to what was
    // loaded counts as unedited and asks nothing.
    const Case cases[] = {
        {"Escape with nothing edited", Leave::Escape, {}, {}, true, kStoredFile},
        {"Escape, Save", Leave::Escape, edited, {L"Save"}, true, saved},
        {"Escape, Save that its own question stops",
         Leave::Escape,
         L"new\r\n" + edited,
         {L"Save", L"No"},
         false,
         kStoredFile},
        {"Escape, Cancel", Leave::Escape, edited, {L"Cancel"}, false, kStoredFile},
        {"Escape, text typed back as it was",
         Leave::Escape,
         L"x\r\ny\r\nz\r\nAB=1",
         {},
         true,
         kStoredFile},
        {"the close button, Discard", Leave::CloseButton, edited, {L"Discard"}, true, kStoredFile},
        {"the close button, Cancel", Leave::CloseButton, edited, {L"Cancel"}, false, kStoredFile},
        {"Load with nothing edited", Leave::Load, {}, {}, true, kStoredFile},
        {"Load, Save", Leave::Load, edited, {L"Save"}, true, saved},
        {"Load, Discard", Leave::Load, edited, {L"Discard"}, true, kStoredFile},
        {"Load, Cancel", Leave::Load, edited, {L"Cancel"}, false, kStoredFile},
        {"logout, Save", Leave::Logout, edited, {L"Save"}, true, saved},
        {"logout, Discard", Leave::Logout, edited, {L"Discard"}, true, kStoredFile},
        {"logout, Cancel", Leave::Logout, edited, {L"Cancel"}, false, kStoredFile},
        {"logout without leave to ask",
         Leave::LogoutWithoutLeaveToAsk,
         edited,
         {},
         true,
         kStoredFile},
    };
    // One folder serves every case. Each case rewrites the file and starts a new program, so no
    // case inherits another's window.
    const TestFolder folder;
    const std::wstring path = folder.Path(L"system.cfg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write(L"system.cfg", kStoredFile);
        EditorSession editor;
        ASSERT_TRUE(editor.started());
        // The open dialog is answered with this path, so the Load click loads kStoredFile.
        editor.dialogAnswers = {path};
        ASSERT_TRUE(editor.Click(editor.load));
        if (!c.editor.empty()) editor.SetEditorText(c.editor);
        // Boxes from loading are dropped, so only the boxes raised by leaving are counted.
        editor.boxes.clear();
        editor.answers.assign(c.answers.begin(), c.answers.end());

        bool goesOn = false;
        switch (c.leave) {
            case Leave::Escape:
                editor.PressKey(VK_ESCAPE);
                // Answers boxes until the program exits. When the window should stay, the wait
                // ends once every queued answer has been used.
                EXPECT_TRUE(editor.AnswerUntil(
                    [&] { return editor.Exited() || (!c.goesOn && editor.answers.empty()); }));
                // A long wait only when an exit is expected. A short wait is enough to catch a
                // wrong exit without slowing the cases where the window stays. Only exit code 0
                // counts as going on.
                goesOn = editor.WaitForExit(c.goesOn ? 20s : 1s) == std::optional<DWORD>(0);
                break;
            case Leave::CloseButton:
                // SC_CLOSE is what the title bar's close button sends.
                EXPECT_TRUE(editor.Send(editor.form, WM_SYSCOMMAND, SC_CLOSE, 0));
                goesOn = editor.WaitForExit(c.goesOn ? 20s : 1s) == std::optional<DWORD>(0);
                break;
            case Leave::Load:
                editor.dialogAnswers = {std::nullopt};
                EXPECT_TRUE(editor.Click(editor.load));
                // The dialog's single answer is used only if the dialog opens, so an empty list
                // means the load got past the question.
                goesOn = editor.dialogAnswers.empty();
                break;
            case Leave::Logout:
            case Leave::LogoutWithoutLeaveToAsk: {
                // A critical shutdown ends the session whatever the answer.
                const LPARAM how = c.leave == Leave::Logout
                                       ? ENDSESSION_LOGOFF
                                       : ENDSESSION_LOGOFF | ENDSESSION_CRITICAL;
                // Returning TRUE lets the session end; Cancel has to make it return FALSE.
                goesOn = editor.Send(editor.form, WM_QUERYENDSESSION, 0, how) ==
                         std::optional<LRESULT>(TRUE);
                // The session then ends, and the program with it: nothing
                // more is asked.
                if (goesOn) {
                    EXPECT_TRUE(editor.Send(editor.form, WM_ENDSESSION, TRUE, how));
                    EXPECT_EQ(editor.WaitForExit(), std::optional<DWORD>(0));
                }
                break;
            }
        }

        // There must be exactly one question per queued answer. The first question is always the
        // one about the edits.
        ASSERT_EQ(editor.Questions().size(), c.answers.size()) << Joined(editor.BoxTexts());
        if (!c.answers.empty()) {
            const SeenBox& question = editor.boxes.front();
            EXPECT_EQ(question.text, kUnsavedQuestion);
            EXPECT_EQ(question.title, kTitle);
            EXPECT_EQ(question.buttons,
                      (std::vector<std::wstring>{L"Save", L"Discard", L"Cancel"}));
            EXPECT_EQ(question.defaultButton, L"Save");
        }
        EXPECT_EQ(goesOn, c.goesOn);
        EXPECT_EQ(editor.unexpectedQuestions, 0);
        EXPECT_EQ(TestFolder::Read(path), c.file);
        // A window left open keeps its text, and asks again before it goes.
        if (!c.goesOn) {
            EXPECT_EQ(editor.EditorText(), c.editor);
            editor.boxes.clear();
            // Discard ends the program, which also shows that the question is asked again.
            editor.answers = {L"Discard"};
            EXPECT_TRUE(editor.Send(editor.form, WM_SYSCOMMAND, SC_CLOSE, 0));
            EXPECT_EQ(editor.WaitForExit(), std::optional<DWORD>(0));
            EXPECT_EQ(editor.Questions(), std::vector<std::wstring>{kUnsavedQuestion});
        }
    }
}

// The default button answers Enter; Escape and the close button of the box
// give the answer that writes nothing: No, or Cancel.
TEST(QuestionBoxTest, EnterGivesTheDefaultEscapeAndTheCloseButtonTheAnswerThatWritesNothing) {
    // Enter picks the default button. For Yes or No that is No, so nothing is saved. For the
    // unsaved edits it is Save, which writes the file and lets the window close.
    enum class Question { HeaderChanged, UnsavedEdits };
    struct Case {
        const char* name;
        Question question;
        Dismissal how;
        bool saved;
        bool closed;
    };
    const Case cases[] = {
        {"yes or no, Enter", Question::HeaderChanged, Dismissal::kEnter, false, false},
        {"yes or no, Escape", Question::HeaderChanged, Dismissal::kEscape, false, false},
        {"yes or no, the close button", Question::HeaderChanged, Dismissal::kCloseButton, false,
         false},
        {"save, discard or cancel, Enter", Question::UnsavedEdits, Dismissal::kEnter, true, true},
        {"save, discard or cancel, Escape", Question::UnsavedEdits, Dismissal::kEscape, false,
         false},
        {"save, discard or cancel, the close button", Question::UnsavedEdits,
         Dismissal::kCloseButton, false, false},
    };
    const TestFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = folder.Write(L"system.cfg", kStoredFile);
        EditorSession editor;
        ASSERT_TRUE(editor.started());
        editor.dialogAnswers = {path};
        ASSERT_TRUE(editor.Click(editor.load));
        // The way to dismiss the box goes in the same queue as button names, and is used in place
        // of a button.
        editor.answers = {c.how};
        // A line added above the fourth raises the header question on Save. An edit only to the
        // fourth line leaves the header alone, so closing raises the unsaved question.
        if (c.question == Question::HeaderChanged) {
            editor.SetEditorText(L"new\r\nx\r\ny\r\nz\r\nAB=1");
            ASSERT_TRUE(editor.Click(editor.save));
        } else {
            editor.SetEditorText(L"x\r\ny\r\nz\r\nAB=2");
            ASSERT_TRUE(editor.Send(editor.form, WM_SYSCOMMAND, SC_CLOSE, 0));
        }

        ASSERT_EQ(editor.Questions().size(), 1u) << Joined(editor.BoxTexts());
        const SeenBox& question = editor.boxes.front();
        EXPECT_EQ(question.title, kTitle);
        EXPECT_TRUE(question.hasIcon) << "the warning icon, as the Qt window's questions have";
        if (c.question == Question::HeaderChanged) {
            EXPECT_EQ(question.buttons, (std::vector<std::wstring>{L"Yes", L"No"}));
            EXPECT_EQ(question.defaultButton, L"No");
        }
        // A save is detected as the file no longer holding kStoredFile.
        EXPECT_EQ(TestFolder::Read(path) != kStoredFile, c.saved);
        EXPECT_EQ(editor.WaitForExit(c.closed ? 20s : 1s).has_value(), c.closed);
    }
}

// The buttons take no focus; their tips name the keys that stand in for
// them, which work wherever the focus is in the window and type nothing.
TEST_F(EditorWindowTest, CtrlOLoadsAndCtrlSSavesOnceSaveIsEnabled) {
    editor.Hover(editor.load);
    EXPECT_TRUE(
        WaitUntil([&] { return editor.ShownTip() == L"Load a system.cfg file (Ctrl+O)"; }, 10s))
        << Narrow(editor.ShownTip());

    // Nothing to save yet: Ctrl+S does nothing, and types nothing.
    editor.PressKey('S', {VK_CONTROL});
    // Had Ctrl+S typed a character, the text would not be just "a".
    editor.Type(L"a");
    ASSERT_TRUE(WaitUntil([&] { return editor.EditorText() == L"a"; }, 10s))
        << Narrow(editor.EditorText());

    const std::wstring path = folder.Write(L"system.cfg", kStoredFile);
    editor.dialogAnswers = {path};
    editor.PressKey('O', {VK_CONTROL});
    ASSERT_TRUE(editor.AnswerUntil(
        [&] { return editor.dialogAnswers.empty() && editor.EditorText() == kStoredFileText; }));
    // The open dialog was offered once, with an empty file name. No box came up, even though "a"
    // was typed while no file was loaded.
    EXPECT_EQ(editor.offeredNames, std::vector<std::wstring>{L""});
    EXPECT_TRUE(editor.boxes.empty()) << Joined(editor.BoxTexts());

    editor.SetEditorText(L"x\r\ny\r\nz\r\nAB=2");
    editor.PressKey('S', {VK_CONTROL});
    // After Ctrl+S the only box is the saved notice, and the file holds the edited fourth line.
    ASSERT_TRUE(editor.AnswerUntil([&] { return !editor.boxes.empty(); }));
    EXPECT_EQ(editor.BoxTexts(), std::vector<std::wstring>{kSaved});
    EXPECT_EQ(TestFolder::Read(path), "x\r\ny\r\nz\r\n\xbe\xbd\xc2\xcd\r\n");
    EXPECT_EQ(editor.EditorText(), L"x\r\ny\r\nz\r\nAB=2");
    // The focus stays in the editor, because the keys work from there and the buttons never take
    // it.
    EXPECT_EQ(editor.FocusedWindow(), editor.memo);

    editor.Hover(editor.save);
    EXPECT_TRUE(WaitUntil(
        [&] { return editor.ShownTip() == L"Save the text into the loaded file (Ctrl+S)"; }, 10s))
        << Narrow(editor.ShownTip());
}

// A file named on the command line or dropped on the window loads as if it
// had been confirmed in the open dialog.
TEST(OpenFilesTest, OpensAFileNamedAtStartOrDroppedAsIfConfirmedInTheDialog) {
    enum class Way { CommandLine, Drop };
    struct Case {
        const char* name;
        Way way;
        std::vector<std::wstring> names;  // in the test's folder
        bool editedFirst;                 // other.cfg loaded and edited before
        std::vector<const wchar_t*> answers;
        std::vector<std::wstring> notices;
        std::wstring editor;  // afterwards
        bool saveEnabled;
    };
    const std::wstring edited = L"other edited";
    const std::vector<std::wstring> oneAtATime{kOneFileAtATime};
    // Notices for a name that is a folder or does not exist: first not found, then the failed
    // read.
    const std::vector<std::wstring> notFound{kNotFound, kReadFailed};
    // No ANSI code page holds both.
    const std::wstring unusualName = L"\u4e2d\u6587 \u0442.cfg";
    const Case cases[] = {
        {"one name", Way::CommandLine, {L"system.cfg"}, false, {}, {}, kStoredFileText, true},
        {"a name outside the ANSI code page",
         Way::CommandLine,
         {unusualName},
         false,
         {},
         {},
         kStoredFileText,
         true},
        {"two names",
         Way::CommandLine,
         {L"system.cfg", L"other.cfg"},
         false,
         {},
         oneAtATime,
         {},
         false},
        {"a folder", Way::CommandLine, {L"folder"}, false, {}, notFound, {}, false},
        {"a name that does not exist",
         Way::CommandLine,
         {L"absent.cfg"},
         false,
         {},
         notFound,
         {},
         false},
        {"one file dropped", Way::Drop, {L"system.cfg"}, false, {}, {}, kStoredFileText, true},
        {"two files dropped",
         Way::Drop,
         {L"system.cfg", L"other.cfg"},
         false,
         {},
         oneAtATime,
         {},
         false},
        {"dropped over unsaved edits, Discard",
         Way::Drop,
         {L"system.cfg"},
         true,
         {L"Discard"},
         {},
         kStoredFileText,
         true},
        {"dropped over unsaved edits, Cancel",
         Way::Drop,
         {L"system.cfg"},
         true,
         {L"Cancel"},
         {},
         edited,
         true},
    };
    const TestFolder folder;
    folder.Write(L"system.cfg", kStoredFile);
    folder.Write(unusualName, kStoredFile);
    const std::wstring other = folder.Write(L"other.cfg", "other\r\n");
    // Gives the "a folder" case a directory to name.
    CreateDirectoryW(folder.Path(L"folder").c_str(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorSession::Start start;
        // The working folder lets relative names resolve. Each name is quoted, so the name with a
        // space stays one argument.
        if (c.way == Way::CommandLine) {
            // Names as typed in the test's folder, relative to it.
            start.folder = folder.Path(L"");
            for (const std::wstring& name : c.names) start.arguments += L"\"" + name + L"\" ";
        }
        EditorSession editor(start);
        ASSERT_TRUE(editor.started());
        // other.cfg is loaded and edited, so the drop meets unsaved edits. With Cancel, the edited
        // text and the enabled Save button stay.
        if (c.editedFirst) {
            editor.dialogAnswers = {other};
            ASSERT_TRUE(editor.Click(editor.load));
            editor.SetEditorText(edited);
        }
        editor.answers.assign(c.answers.begin(), c.answers.end());
        // The files are dropped on the editor control itself, which must pass them on to the
        // window.
        if (c.way == Way::Drop) {
            std::vector<std::wstring> paths;
            for (const std::wstring& name : c.names) paths.push_back(folder.Path(name));
            // On the editor, which leaves files to the window.
            ASSERT_TRUE(editor.DropFiles(editor.memo, paths)) << "the window takes no files";
        }

        EXPECT_TRUE(editor.AnswerUntil(
            [&] {
                // Waits until every expected box has come and the editor shows the expected text.
                // Each box is answered from the queue as it appears.
                return editor.boxes.size() == c.answers.size() + c.notices.size() &&
                       editor.EditorText() == c.editor;
            },
            20s))
            << Joined(editor.BoxTexts()) << " / " << Narrow(editor.EditorText());
        EXPECT_EQ(editor.Notices(), c.notices);
        EXPECT_EQ(editor.Questions().size(), c.answers.size());
        EXPECT_EQ(editor.EditorText(), c.editor);
        // Polled, because the Save button's state is read from another process.
        EXPECT_TRUE(WaitUntil(
            [&] { return (IsWindowEnabled(editor.save) != FALSE) == c.saveEnabled; }, 5s));
        EXPECT_EQ(editor.unexpectedQuestions, 0);
        // other.cfg is never written, not even after Discard.
        EXPECT_EQ(TestFolder::Read(other), "other\r\n");
    }
}

// The program has no console of its own: it prints into the streams it was
// given, as a console program would.
TEST(CommandLineTest, HelpAndVersionPrintAndEndTheProgramAndUnknownOptionsAreRefused) {
    struct Case {
        std::wstring arguments;
        DWORD exitCode;
        std::string output;
        std::string errors;
    };
    const std::string help =
        "Usage: syscfg-editor [FILE]\r\n"
        "Edit system.cfg, the client configuration file of the game Aion.\r\n\r\n"
        "  FILE        the system.cfg to load at start\r\n"
        "  --help, /?  show this help and exit\r\n"
        "  --version   show the version and exit\r\n\r\n"
        "In the window, Ctrl+O loads a file, Ctrl+S saves it and Escape closes the\r\n"
        "window; a file dropped on the window is loaded too.\r\n";
    // Help and version print and exit with code 0, even with a file name before them. An unknown
    // option prints to the error stream and exits with code 2.
    const Case cases[] = {
        {L"--help", 0, help, ""},
        // As Windows programs take it.
        {L"/?", 0, help, ""},
        {L"--version", 0, "syscfg-editor 1.1\r\n", ""},
        {L"system.cfg --version", 0, "syscfg-editor 1.1\r\n", ""},
        {L"system.cfg --bogus", 2, "",
         "syscfg-editor: unknown option \"--bogus\"\r\nTry \"syscfg-editor --help\".\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.arguments));
        EditorSession::Start start;
        start.arguments = c.arguments;
        // Captures the program's output and error streams, so Output() and Errors() can be
        // compared.
        start.capture = true;
        EditorSession program(start);

        EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(c.exitCode));
        EXPECT_EQ(program.Output(), c.output);
        EXPECT_EQ(program.Errors(), c.errors);
    }
}

// Started from the desktop, the program has neither streams nor a console
// to print into: the text shows in its message box.
TEST(CommandLineTest, WithNowhereToPrintTheTextShowsInTheMessageBox) {
    DWORD consoleProcesses[1];
    // The call returns the full count of processes attached to the console even when the buffer is
    // too small, so a buffer of one is enough to tell whether there is a console.
    if (GetConsoleProcessList(consoleProcesses, 1) > 0)
        GTEST_SKIP() << "this test program has a console, which the program would print into: run "
                        "it from CTest, whose pipes leave it without one";
    struct Case {
        std::wstring arguments;
        DWORD exitCode;
        std::wstring text;
    };
    // The box's text lacks the final CR LF that the streams get.
    const Case cases[] = {
        {L"--version", 0, L"syscfg-editor 1.1"},
        {L"--bogus", 2,
         L"syscfg-editor: unknown option \"--bogus\"\r\nTry \"syscfg-editor --help\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.arguments));
        EditorSession::Start start;
        start.arguments = c.arguments;
        // Starts the program with no streams and no console, as the desktop would.
        start.detached = true;
        EditorSession program(start);

        // The program exits only once its box has been answered, and the box is recorded as it is
        // answered.
        EXPECT_TRUE(program.AnswerUntil([&] { return program.Exited(); }, 20s));
        ASSERT_EQ(program.boxes.size(), 1u);
        EXPECT_EQ(program.boxes.front().text, c.text);
        EXPECT_EQ(program.boxes.front().title, kTitle);
        EXPECT_EQ(program.boxes.front().buttons, std::vector<std::wstring>{L"OK"});
        EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(c.exitCode));
    }
}

}  // namespace
