// The Load command and the files opened from the command line or a drop:
// the open dialog, the reader's messages, and what the editor and Save hold
// afterwards.
#include <gtest/gtest.h>

#include <filesystem>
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

    Load(folder.Write("system.cfg", ""));

    EXPECT_TRUE(view.shown.empty());
    EXPECT_EQ(view.editor, ConfigLines{u""});
    EXPECT_TRUE(view.saveEnabled);
}

TEST_F(LoadTest, AMissingFileOrFolderGivesBothMessagesAndChangesNothing) {
    for (const char* name : {"absent.cfg", "no-folder/system.cfg"}) {
        SCOPED_TRACE(name);
        view.shown.clear();
        view.SetEditorText(u"typed");

        Load(folder.Path(name));

        EXPECT_EQ(view.Texts(), (Texts{std::u16string(kFileNotFound), std::u16string(kReadError)}));
        EXPECT_EQ(view.EditorText(), u"typed");
        EXPECT_FALSE(view.saveEnabled);
        EXPECT_FALSE(commands.CanSave());
    }
}

// The reader's error ends the command and goes on to the error report.
TEST_F(LoadTest, AFileHeldByAnotherProgramEndsTheLoadWithTheReadersError) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    view.SetEditorText(u"typed");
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
    EXPECT_TRUE(view.shown.empty());
    EXPECT_EQ(view.EditorText(), u"typed");
    EXPECT_FALSE(view.saveEnabled);

    // The program goes on: the same file loads once it is free.
    Load(path);
    EXPECT_TRUE(view.shown.empty());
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

}  // namespace
