// The Load command and the files opened from the command line or a drop:
// the open dialog, the reader's messages, and what the editor and Save hold
// afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands_fixture.h"
#include "config/config_file.h"

namespace {

using namespace program_texts;

using Texts = std::vector<std::u16string>;

using LoadTest = CommandsTest;

TEST_F(LoadTest, FillsTheEditorWithTheDecodedLinesAndEnablesSave) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);

    Load(path);

    EXPECT_TRUE(view.shown.empty());
    EXPECT_EQ(view.editor, (ConfigLines{u"x", u"y", u"z", u"AB=1", u""}));
    EXPECT_TRUE(view.saveEnabled);
    EXPECT_TRUE(commands.CanSave());
    EXPECT_EQ(ConfigPath, path.u16string());
    EXPECT_EQ(view.offeredNames, Texts{u""});
}

TEST_F(LoadTest, AnEmptyFileEmptiesTheEditorAndEnablesSave) {
    view.SetEditorText(u"typed before any load");
    view.answers = {kDiscardAnswer};

    Load(folder.Write("system.cfg", ""));

    EXPECT_EQ(view.Texts(), Texts{std::u16string(kAskTypedBeforeLoad)});
    EXPECT_EQ(view.editor, ConfigLines{u""});
    EXPECT_TRUE(view.saveEnabled);
}

TEST_F(LoadTest, AMissingFileOrFolderGivesBothMessagesAndChangesNothing) {
    for (const char* name : {"absent.cfg", "no-folder/system.cfg"}) {
        SCOPED_TRACE(name);
        view.shown.clear();
        view.SetEditorText(u"typed");
        // Discarded for a file that then fails to load, the text stays.
        view.answers = {kDiscardAnswer};

        Load(folder.Path(name));

        EXPECT_EQ(view.Texts(), (Texts{std::u16string(kAskTypedBeforeLoad),
                                       std::u16string(kFileNotFound), std::u16string(kReadError)}));
        EXPECT_EQ(view.EditorText(), u"typed");
        EXPECT_FALSE(view.saveEnabled);
        EXPECT_FALSE(commands.CanSave());
    }
}

// A save cut off once its content was whole left it beside the file, and the
// file went missing later (the player deleted it to get the game's defaults):
// the content is only put back when the player says so, and No removes it.
TEST_F(LoadTest, ContentThatACutOffSaveLeftBesideAMissingFileIsOfferedByDate) {
#ifndef _WIN32
    GTEST_SKIP() << "saves on Linux leave no whole file beside a missing one: their new file "
                    "has no name until it takes the file's";
#endif
    const std::filesystem::path path = folder.Path("system.cfg");
    const std::filesystem::path left = folder.Write(".system.cfg.syscfg-new-AbC123", kStoredFile);
    const std::optional<UnclaimedSave> offered = FindUnclaimedSave(path.u16string());
    ASSERT_TRUE(offered) << "the content beside the missing file was not found";
    const std::u16string question = u"system.cfg is missing. A save of it that was cut off on " +
                                    offered->writtenAt + u" left its content in \"" +
                                    left.u16string() +
                                    u"\"; the game may have written other settings since then.\r\n"
                                    u"Put that content back as system.cfg?";
    for (const std::u16string_view answer : {kNoAnswer, kYesAnswer}) {
        SCOPED_TRACE(std::string(answer.begin(), answer.end()));
        folder.Write(left.filename(), kStoredFile);
        view.shown.clear();
        view.answers = {answer};

        Load(path);

        if (answer == kYesAnswer) {
            EXPECT_EQ(view.Texts(), Texts{question});
            EXPECT_EQ(view.editor, (ConfigLines{u"x", u"y", u"z", u"AB=1", u""}));
            EXPECT_EQ(TestFolder::Read(path), kStoredFile);
        } else {
            EXPECT_EQ(view.Texts(),
                      (Texts{question, std::u16string(kFileNotFound), std::u16string(kReadError)}));
            EXPECT_FALSE(std::filesystem::exists(path));
            EXPECT_FALSE(std::filesystem::exists(left));
        }
    }
}

// The reader's error ends the command and goes on to the error report.
TEST_F(LoadTest, AFileHeldByAnotherProgramEndsTheLoadWithTheReadersError) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    view.SetEditorText(u"typed");
    // The typed text is discarded for each Load, and stays until one succeeds.
    view.standingAnswer = kDiscardAnswer;
    {
        const HeldFile held(path);
        view.dialogAnswers = {path.u16string()};
        try {
            commands.Load();
            ADD_FAILURE() << "the load went on";
        } catch (const FileError& error) {
            const std::string opening = "Cannot open file \"" + PathText(path) + "\". ";
            EXPECT_EQ(std::string(error.what()).substr(0, opening.size()), opening);
            EXPECT_GT(std::string(error.what()).size(), opening.size()) << "the system's reason";
        }
    }
    EXPECT_TRUE(view.Notices().empty());
    EXPECT_EQ(view.EditorText(), u"typed");
    EXPECT_FALSE(view.saveEnabled);

    // The program goes on: the same file loads once it is free.
    Load(path);
    EXPECT_TRUE(view.Notices().empty());
    EXPECT_EQ(view.Questions().size(), 2u);
    EXPECT_EQ(view.EditorText(), kStoredText);
}

TEST_F(LoadTest, ARunningClientIsWarnedAboutBeforeEveryRead) {
    clientRunning = true;
    const std::u16string warning(kGameRunningWarning);

    Load(folder.Path("absent.cfg"));
    EXPECT_EQ(view.Texts(),
              (Texts{warning, std::u16string(kFileNotFound), std::u16string(kReadError)}));

    view.shown.clear();
    Load(folder.Write("system.cfg", kStoredFile));
    EXPECT_EQ(view.Texts(), Texts{warning});
    EXPECT_EQ(view.EditorText(), kStoredText);
}

TEST_F(LoadTest, TheOpenDialogOffersTheLastConfirmedName) {
    const std::u16string first = folder.Write("first.cfg", kStoredFile).u16string();
    const std::u16string absent = folder.Path("absent.cfg").u16string();

    Load(first);
    view.dialogAnswers = {std::nullopt};
    commands.Load();
    Load(absent);
    Load(absent);

    EXPECT_EQ(view.offeredNames, (Texts{u"", first, first, absent}));
    EXPECT_FALSE(view.unexpectedDialog);
}

TEST_F(LoadTest, ACancelledLoadChangesNothingAndTheOfferedNameLoadsTheFileAgain) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    Load(path);
    view.SetEditorText(u"edited");
    // The edits may go, if another file comes; they stay until one does.
    view.answers = {kDiscardAnswer, kDiscardAnswer};

    view.dialogAnswers = {std::nullopt};
    commands.Load();
    EXPECT_TRUE(view.Notices().empty());
    EXPECT_EQ(view.EditorText(), u"edited");
    EXPECT_EQ(ConfigPath, path.u16string());
    EXPECT_TRUE(view.saveEnabled);

    // Confirming the offered name at once loads the same file again.
    view.dialogAnswers = {view.offeredNames.back()};
    commands.Load();
    EXPECT_EQ(view.Questions().size(), 2u);
    EXPECT_EQ(view.offeredNames, (Texts{u"", path.u16string(), path.u16string()}));
    EXPECT_EQ(view.EditorText(), kStoredText);
}

// A Load that fails must not leave Save aimed at the newly chosen file while
// the editor still holds the text of the file loaded before.
TEST_F(LoadTest, SaveAfterAFailedLoadWritesTheFileWhoseTextTheEditorHolds) {
    const std::filesystem::path loaded = folder.Write("loaded.cfg", kStoredFile);
    const std::filesystem::path other = folder.Write("other.cfg", "other content");
    Load(loaded);
    view.SetEditorText(u"edited");
    // Each load asks about the edits, which stay while no other file comes.
    view.answers = {kDiscardAnswer, kDiscardAnswer};

    {
        const HeldFile held(other);
        view.dialogAnswers = {other.u16string()};
        EXPECT_THROW(commands.Load(), FileError);
    }
    Load(folder.Path("absent.cfg"));
    ASSERT_EQ(view.Notices().size(), 2u);
    ASSERT_EQ(view.Questions().size(), 2u);
    EXPECT_EQ(ConfigPath, loaded.u16string());

    view.shown.clear();
    view.answers = {kYesAnswer};  // the first three lines change
    commands.Save();

    EXPECT_EQ(view.Notices(), Texts{std::u16string(kFileSaved)});
    EXPECT_EQ(TestFolder::Read(loaded), "edited\r\n");
    EXPECT_EQ(TestFolder::Read(other), "other content");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("absent.cfg")));
}

// The names of a drop or of the command line, made full paths by the window.
TEST_F(LoadTest, OpenFilesLoadsOneNameAsIfConfirmedInTheDialogAndRefusesMore) {
    struct Case {
        const char* name;
        std::vector<const char*> names;  // in the test's folder
        bool editedFirst;                // other.cfg loaded and edited before
        std::vector<std::u16string_view> answers;
        Texts notices;
        std::u16string editor;  // afterwards
        const char* configPath;
    };
    const std::u16string edited = u"other edited";
    const std::u16string decoded(kStoredText);
    const Texts oneAtATime{std::u16string(kOneFileAtATime)};
    const Texts notFound{std::u16string(kFileNotFound), std::u16string(kReadError)};
    const Case cases[] = {
        {"one name", {"system.cfg"}, false, {}, {}, decoded, "system.cfg"},
        {"two names", {"system.cfg", "other.cfg"}, false, {}, oneAtATime, u"", nullptr},
        {"no name", {}, false, {}, {}, u"", nullptr},
        {"a folder", {"folder"}, false, {}, notFound, u"", nullptr},
        {"a name that does not exist", {"absent.cfg"}, false, {}, notFound, u"", nullptr},
        {"over unsaved edits, Discard",
         {"system.cfg"},
         true,
         {kDiscardAnswer},
         {},
         decoded,
         "system.cfg"},
        {"over unsaved edits, Cancel",
         {"system.cfg"},
         true,
         {kCancelAnswer},
         {},
         edited,
         "other.cfg"},
        {"two names over unsaved edits",
         {"system.cfg", "other.cfg"},
         true,
         {},
         oneAtATime,
         edited,
         "other.cfg"},
    };
    folder.Write("system.cfg", kStoredFile);
    folder.Write("other.cfg", "other\r\n");
    std::filesystem::create_directory(folder.Path("folder"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigPath.clear();
        ScriptedView view;
        ConfigCommands commands(view, [] { return false; });
        if (c.editedFirst) {
            commands.OpenFiles({folder.Path("other.cfg").u16string()});
            view.SetEditorText(edited);
        }
        view.answers.assign(c.answers.begin(), c.answers.end());
        std::vector<std::u16string> paths;
        for (const char* name : c.names) paths.push_back(folder.Path(name).u16string());

        commands.OpenFiles(paths);

        EXPECT_EQ(view.Notices(), c.notices);
        EXPECT_EQ(view.Questions().size(), c.answers.size());
        EXPECT_EQ(view.EditorText(), c.editor);
        EXPECT_EQ(ConfigPath,
                  c.configPath ? folder.Path(c.configPath).u16string() : std::u16string());
        EXPECT_EQ(view.saveEnabled, c.configPath != nullptr);
        EXPECT_TRUE(view.offeredNames.empty()) << "no open dialog";
        EXPECT_EQ(view.unexpectedQuestions, 0);
    }
}

// Windows keeps a copy of a file in a protected folder for the programs
// without administrator rights that wrote it, and those read the copy: after
// the Load, a question says which file was loaded and where the copy is, and
// Yes loads the copy. Neither file changes. A stand-in finds the copy, as on
// POSIX there is none; each case loads in a fresh view.
TEST(VirtualStoreCopyTest, AfterTheLoadAsksWhetherToLoadTheCopyThatWindowsKeeps) {
    enum class Copy { None, Kept, GoneBeforeTheAnswer };
    struct Case {
        const char* name;
        Copy copy;
        bool fileThere;
        bool clientRunning;
        std::optional<std::u16string_view> answer;  // to the question, if asked
        bool copyLoaded;                            // else the file, if there
        Texts notices;
    };
    const std::u16string warning(kClientRunningWarning);
    const Texts readFailed{std::u16string(kFileNotFound), std::u16string(kReadError)};
    const Case cases[] = {
        {"no copy", Copy::None, true, false, std::nullopt, false, {}},
        {"a copy, No", Copy::Kept, true, false, kNoAnswer, false, {}},
        {"a copy, Yes", Copy::Kept, true, false, kYesAnswer, true, {}},
        {"a copy, Yes, while the game runs: one warning",
         Copy::Kept,
         true,
         true,
         kYesAnswer,
         true,
         {warning}},
        {"the copy gone before Yes", Copy::GoneBeforeTheAnswer, true, false, kYesAnswer, false,
         readFailed},
        {"the file missing: nothing to ask about", Copy::Kept, false, false, std::nullopt, false,
         readFailed},
    };
    const std::string copyBytes = "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCA\r\n";  // AB=5
    const std::u16string copyText = u"x\ny\nz\nAB=5\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestFolder folder;
        const std::filesystem::path gameFolder = "Program Files (x86)/NCSOFT/Aion";
        const std::filesystem::path file = folder.Path(gameFolder / "system.cfg");
        const std::filesystem::path copy = folder.Path("VirtualStore" / gameFolder / "system.cfg");
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::create_directories(copy.parent_path());
        if (c.fileThere) folder.Write(file, kStoredFile);
        if (c.copy == Copy::Kept) folder.Write(copy, copyBytes);

        ConfigPath.clear();
        ScriptedView view;
        std::vector<std::u16string> lookedUp;
        ConfigCommands commands(
            view, [&] { return c.clientRunning; },
            [&](std::u16string_view path) -> std::optional<std::u16string> {
                lookedUp.emplace_back(path);
                if (c.copy == Copy::None) return std::nullopt;
                return copy.u16string();
            });
        if (c.answer) view.answers = {*c.answer};
        view.dialogAnswers = {file.u16string()};

        commands.Load();

        const Texts questions = view.Questions();
        if (c.answer) {
            EXPECT_EQ(questions, Texts{u"Loaded: " + file.u16string() +
                                       u"\r\nWindows keeps a copy of this file for programs "
                                       u"without administrator rights, which may read the copy "
                                       u"instead:\r\n" +
                                       copy.u16string() + u"\r\nLoad the copy?"});
        } else {
            EXPECT_TRUE(questions.empty());
        }
        EXPECT_EQ(view.unexpectedQuestions, 0);
        EXPECT_EQ(view.Notices(), c.notices);
        EXPECT_EQ(lookedUp, c.fileThere ? Texts{file.u16string()} : Texts{})
            << "looked up once the file is loaded";
        const std::filesystem::path loaded = c.copyLoaded ? copy : file;
        EXPECT_EQ(view.EditorText(), c.fileThere ? (c.copyLoaded ? copyText : kStoredText) : u"");
        EXPECT_EQ(ConfigPath, c.fileThere ? loaded.u16string() : u"");
        EXPECT_EQ(view.saveEnabled, c.fileThere);
        // The next open dialog offers what was loaded.
        view.dialogAnswers = {std::nullopt};
        commands.Load();
        EXPECT_EQ(view.offeredNames.back(), c.copyLoaded || c.copy == Copy::GoneBeforeTheAnswer
                                                ? copy.u16string()
                                                : file.u16string());
        EXPECT_EQ(TestFolder::Read(file), c.fileThere ? kStoredFile : "");
        EXPECT_EQ(TestFolder::Read(copy), c.copy == Copy::Kept ? copyBytes : "");
    }
}

}  // namespace
