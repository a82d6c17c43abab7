// The Save command: the lines it hands the writer, the writer's messages, and
// the questions that it asks before it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "commands_fixture.h"
#include "config/config_file.h"
#include "config/platform.h"
#include "tests/support/stored_bytes.h"

namespace {

using namespace program_texts;

using Texts = std::vector<std::u16string>;

const Texts kSaved{std::u16string(kFileSaved)};

using SaveTest = CommandsTest;

// Save hands the writer the editor's lines less an empty last one.
TEST_F(SaveTest, WritesTheEditorsLines) {
    struct Case {
        const char* name;
        ConfigLines editor;
        std::string file;
    };
    const Case cases[] = {
        {"one line", {u"x"}, "x\r\n"},
        {"one line and its break", {u"x", u""}, "x\r\n"},
        {"an empty last line", {u"x", u"", u""}, "x\r\n\r\n"},
        {"one empty line", {u"", u""}, "\r\n"},
        {"empty", {u""}, ""},
        {"lone CR and LF stay in their line", {u"a\rb\nc"}, "a\rb\nc\r\n"},
        {"the lines after the third stored complemented",
         {u"a", u"b", u"c", u"AB=1"},
         "a\r\nb\r\nc\r\n\xBE\xBD\xC2\xCE\r\n"},
    };
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    Load(path);
    // Most of these change the first three lines.
    view.standingAnswer = kYesAnswer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.shown.clear();
        view.editor = c.editor;

        EXPECT_TRUE(commands.Save());

        EXPECT_EQ(view.Notices(), kSaved);
        EXPECT_EQ(TestFolder::Read(path), c.file);
        EXPECT_EQ(view.editor, c.editor);
    }
}

// The writer's message, then Edit failed: here for a file that another
// program holds; for one that is gone, the row "removed" further down.
TEST_F(SaveTest, AFailedSaveShowsTheWritersMessageThenEditFailed) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    Load(path);
    view.SetEditorText(u"changed");
    view.standingAnswer = kYesAnswer;  // the first three lines change
    {
        const HeldFile held(path);
        EXPECT_FALSE(commands.Save());
    }
    const Texts notices = view.Notices();
    ASSERT_EQ(notices.size(), 2u);
    const std::u16string opening =
        std::u16string(kWriteAccess) + u"Cannot open file \"" + path.u16string() + u"\". ";
    EXPECT_EQ(notices[0].substr(0, opening.size()), opening);
    EXPECT_EQ(notices[1], kEditFailed);
    EXPECT_EQ(TestFolder::Read(path), kStoredFile);
}

// The first three lines are the file's plain part; the other lines of
// kStoredFile stay as they were in every case.
TEST_F(SaveTest, AsksBeforeSavingChangedFirstThreeLines) {
    struct Case {
        const char* name;
        std::u16string editor;
        std::optional<std::u16string_view> answer;  // asked when any
        std::string file;                           // afterwards
    };
    const Case cases[] = {
        {"a line inserted above the fourth, saved anyway", u"new\nx\ny\nz\nAB=1", kYesAnswer,
         "new\r\nx\r\ny\r\n\x85\r\n\xbe\xbd\xc2\xce\r\n"},
        {"a line inserted above the fourth, not saved", u"new\nx\ny\nz\nAB=1", kNoAnswer,
         kStoredFile},
        {"the first line edited, not saved", u"X\ny\nz\nAB=1", kNoAnswer, kStoredFile},
        {"the third line removed, not saved", u"x\ny\nAB=1", kNoAnswer, kStoredFile},
        {"only the fourth line edited", u"x\ny\nz\nAB=2", std::nullopt,
         "x\r\ny\r\nz\r\n\xbe\xbd\xc2\xcd\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = LoadAndEdit(kStoredFile, c.editor, c.answer);

        EXPECT_EQ(commands.Save(), c.answer != kNoAnswer);

        EXPECT_EQ(view.Questions(),
                  c.answer ? Texts{std::u16string(kAskFirstLinesChanged)} : Texts{});
        EXPECT_EQ(view.Notices(), c.answer == kNoAnswer ? Texts{} : kSaved);
        EXPECT_EQ(TestFolder::Read(path), c.file);
        EXPECT_EQ(view.EditorText(), c.editor);
        EXPECT_EQ(view.unexpectedQuestions, 0);
    }
}

// Once saved, the new first lines are the file's: the next save asks nothing.
TEST_F(SaveTest, FirstLinesOnceSavedAreAskedAboutNoMore) {
    Load(folder.Write("system.cfg", kStoredFile));
    view.SetEditorText(u"new\nx\ny\nz\nAB=1");
    view.answers = {kYesAnswer};
    commands.Save();
    ASSERT_EQ(view.Questions(), Texts{std::u16string(kAskFirstLinesChanged)});

    view.shown.clear();
    view.SetEditorText(u"new\nx\ny\nz\nAB=2");
    commands.Save();

    EXPECT_EQ(view.Texts(), kSaved);
}

// Another program (the game, when it exits) writes the file between the load
// and the save, or removes it.
TEST_F(SaveTest, AsksBeforeOverwritingAFileChangedSinceItWasLoaded) {
    std::string rewritten = kStoredFile;
    rewritten[rewritten.size() - 3] = '\xcd';                          // AB=2
    const std::string edited = "x\r\ny\r\nz\r\n\xbe\xbd\xc2\xcc\r\n";  // AB=3
    struct Case {
        const char* name;
        std::optional<std::string> meanwhile;       // removed when nothing
        std::optional<std::u16string_view> answer;  // asked when any
        Texts notices;
        std::string file;  // afterwards; none when removed
    };
    const Case cases[] = {
        {"rewritten, overwritten", rewritten, kYesAnswer, kSaved, edited},
        {"rewritten, not overwritten", rewritten, kNoAnswer, {}, rewritten},
        {"emptied, not overwritten", std::string(), kNoAnswer, {}, std::string()},
        {"rewritten with the same bytes", kStoredFile, std::nullopt, kSaved, edited},
        // Nothing is asked about a file that is gone.
        {"removed",
         std::nullopt,
         std::nullopt,
         {std::u16string(kSaveFileNotFound), std::u16string(kEditFailed)},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = LoadAndEdit(kStoredFile, u"x\ny\nz\nAB=3", c.answer);
        if (c.meanwhile) {
            folder.Write("system.cfg", *c.meanwhile);
        } else {
            std::filesystem::remove(path);
        }

        EXPECT_EQ(commands.Save(), c.notices == kSaved);

        EXPECT_EQ(view.Questions(), c.answer ? Texts{AskChangedOnDisk(path.u16string())} : Texts{});
        EXPECT_EQ(view.Notices(), c.notices);
        EXPECT_EQ(TestFolder::Read(path), c.file);
        EXPECT_EQ(std::filesystem::exists(path), c.meanwhile.has_value());
        EXPECT_EQ(view.unexpectedQuestions, 0);
    }
}

// Another program writes the file after the questions, while the writer
// tests the folder: the writer finds it under its lock and writes nothing,
// and the window asks the same question about the file as it is now.
TEST_F(SaveTest, AFileChangedAfterTheQuestionsIsAskedAboutAgain) {
    static const std::string rewritten = "rewritten\r\n";
    static std::filesystem::path changed;
    const std::string edited = "x\r\ny\r\nz\r\n\xbe\xbd\xc2\xcc\r\n";  // AB=3
    const struct {
        const char* name;
        std::u16string_view answer;
        bool saved;
    } cases[] = {{"overwritten", kYesAnswer, true}, {"not overwritten", kNoAnswer, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        changed = LoadAndEdit(kStoredFile, u"x\ny\nz\nAB=3", c.answer);
        platform::SetStepHook([](const char* step) {
            if (std::string_view(step) == platform::step::kProbed)
                std::ofstream(changed, std::ios::binary | std::ios::trunc) << rewritten;
        });
        const bool saved = commands.Save();
        platform::SetStepHook(nullptr);

        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(view.Questions(), Texts{AskChangedOnDisk(changed.u16string())});
        EXPECT_EQ(view.Notices(), c.saved ? kSaved : Texts{});
        EXPECT_EQ(TestFolder::Read(changed), c.saved ? edited : rewritten);
        EXPECT_EQ(view.unexpectedQuestions, 0);
    }
}

// Characters the file cannot hold first, the first lines next, and the file
// on disk last, looked at as close to the write as can be; the first No ends
// the save. CTest runs this with LC_ALL=C: "ò" is stored as 0xF2, which the
// body turns into a CR.
TEST_F(SaveTest, AsksItsQuestionsInTurnUntilOneIsAnsweredNo) {
    ASSERT_EQ(AnsiCodePage(), 1252u) << "run this test with LC_ALL=C";
    const std::u16string unstorable = AskUnstorable(1252, {{4, 4, u"\u00f2", u"U+00F2", u""}});
    const std::u16string header(kAskFirstLinesChanged);
    struct Case {
        const char* name;
        std::vector<std::u16string_view> answers;
        Texts questions;
        bool saved;
    };
    const Case cases[] = {
        {"all three answered Yes",
         {kYesAnswer, kYesAnswer, kYesAnswer},
         {unstorable, header, u""},
         true},
        {"No to the characters", {kNoAnswer}, {unstorable}, false},
        {"No to the first lines", {kYesAnswer, kNoAnswer}, {unstorable, header}, false},
        {"No to the file on disk",
         {kYesAnswer, kYesAnswer, kNoAnswer},
         {unstorable, header, u""},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = LoadAndEdit(kStoredFile, u"X\ny\nz\nAB=\u00f2");
        folder.Write("system.cfg", "rewritten\r\n");
        view.answers.assign(c.answers.begin(), c.answers.end());

        EXPECT_EQ(commands.Save(), c.saved);

        Texts expected = c.questions;
        if (expected.size() == 3) expected[2] = AskChangedOnDisk(path.u16string());
        EXPECT_EQ(view.Questions(), expected);
        EXPECT_EQ(TestFolder::Read(path) != "rewritten\r\n", c.saved);
        EXPECT_EQ(view.unexpectedQuestions, 0);
    }
}

// Code page 1251, which CTest gives this test through LC_ALL=ru_RU.UTF-8.
using Cp1251SaveTest = CommandsTest;

// Russian text as users write it: "т" and "х" are stored as 0xF2 and 0xF5,
// which the body turns into CR and LF.
TEST_F(Cp1251SaveTest, AsksBeforeSavingCharactersTheFileCannotHold) {
    ASSERT_EQ(AnsiCodePage(), 1251u) << "run this test with LC_ALL=ru_RU.UTF-8";
    // "т" at the given character of the fourth line, which would become a
    // line break.
    const auto tAt = [](int column) { return Unstorable{4, column, u"\u0442", u"U+0442", u""}; };
    struct Case {
        const char* name;
        std::u16string editor;
        std::u16string question;  // none when empty
        std::optional<std::u16string_view> answer;
        std::string file;  // afterwards
    };
    // The file loaded first: the lines т, х, c and k=1. In the first three
    // lines 0xF2 and 0xF5 are stored as they are.
    const std::string loaded = "\xf2\r\n\xf5\r\nc\r\n\x94\xc2\xce\r\n";
    const std::u16string header = u"\u0442\n\u0445\nc\n";
    const std::string storedHeader = "\xf2\r\n\xf5\r\nc\r\n";
    const std::u16string splitTandKha =
        AskUnstorable(1251, {tAt(1), {4, 3, u"\u0445", u"U+0445", u""}});
    const Case cases[] = {
        {"t and kha after the third line, saved anyway", header + u"\u0442=\u0445", splitTandKha,
         kYesAnswer, storedHeader + "\r\xc2\n\r\n"},
        {"t and kha after the third line, not saved", header + u"\u0442=\u0445", splitTandKha,
         kNoAnswer, loaded},
        {"a character that code page 1251 lacks, saved anyway", header + u"k=\u4e2d",
         AskUnstorable(1251, {{4, 3, u"\u4e2d", u"U+4E2D", u"?"}}), kYesAnswer,
         storedHeader + "\x94\xc2\xc0\r\n"},
        {"only the first five are named", header + u"\u0442\u0442\u0442\u0442\u0442\u0445\u0445",
         AskUnstorable(1251, {tAt(1), tAt(2), tAt(3), tAt(4), tAt(5)}, 2), kNoAnswer, loaded},
        {"Russian that the file holds: t and kha only in the first three lines",
         header + u"\u0434\u043e\u043c=1",
         {},
         std::nullopt,
         storedHeader + "\x1b\x11\x13\xc2\xce\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = LoadAndEdit(loaded, c.editor, c.answer);

        commands.Save();

        EXPECT_EQ(view.Questions(), c.question.empty() ? Texts{} : Texts{c.question});
        EXPECT_EQ(view.Notices(), c.answer == kNoAnswer ? Texts{} : kSaved);
        EXPECT_EQ(TestFolder::Read(path), c.file);
        EXPECT_EQ(view.EditorText(), c.editor);
        EXPECT_EQ(view.unexpectedQuestions, 0);
    }
}

}  // namespace
