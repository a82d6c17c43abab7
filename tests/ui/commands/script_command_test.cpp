// The commands for scripts in this process, on streams of the test's own:
// what cannot be staged from outside the program (another program writing
// the file between the read and the save) and what the program does with the
// streams and the terminal. tests/ui/script runs them through the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/script_commands.h"
#include "commands_fixture.h"

namespace {

using program_texts::kStoredFile;

class TestStreams final : public ScriptStreams {
  public:
    bool InputIsTerminal() override { return terminal; }
    std::string ReadInput(std::size_t limit) override { return input.substr(0, limit + 1); }
    void WriteOutput(std::string_view bytes) override { output += bytes; }
    std::string_view LineBreak() const override { return "\n"; }
    void LeaveTerminal() override { ++terminalLeft; }

    bool terminal = false;
    std::string input;
    std::string output;
    int terminalLeft = 0;
};

class ScriptCommandTest : public ::testing::Test {
  protected:
    void SetUp() override { ConfigPath.clear(); }
    void TearDown() override {
        // The command's printer captures this test's messages.
        SetNoticePresenter(nullptr);
        ConfigPath.clear();
    }

    int Run(
        std::vector<std::u16string> arguments, const ClientProbe& probe = [] { return false; }) {
        const CommandLine line = ParseCommandLine(arguments);
        EXPECT_TRUE(IsScriptCommand(line.action)) << ToUtf8(line.error);
        return RunScriptCommand(
            line, u"cfged",
            [this](std::u16string_view text, OutputStream stream) {
                EXPECT_EQ(stream, OutputStream::Errors);
                errors += ToUtf8(text);
            },
            streams, probe);
    }

    TestFolder folder;
    TestStreams streams;
    std::string errors;
};

// The file was read moments before: another program writing it now is not
// written over, and nothing asks whether it may be.
TEST_F(ScriptCommandTest, AFileChangedWhileTheCommandRunsIsNotSavedOver) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    const std::string theirs = "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCC\r\n";  // AB=3
    // The game is looked for between the read and the last look at the file.
    const ClientProbe otherProgramWrites = [&] {
        folder.Write("system.cfg", theirs);
        return false;
    };

    EXPECT_EQ(Run({u"--set", u"AB=2", path.u16string()}, otherProgramWrites), 1);

    EXPECT_EQ(errors, "cfged: The file was changed by another program while this command ran:\n" +
                          PathText(path) + "\nNothing was saved.\n");
    EXPECT_EQ(TestFolder::Read(path), theirs);
    EXPECT_EQ(streams.terminalLeft, 0);
}

// The writer's own messages are the command's, on the error stream; the
// terminal is let go of just before a save, which may ask for rights.
TEST_F(ScriptCommandTest, TheWritersMessagesGoToTheErrorStream) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    // Another program takes the file between the read and the save.
    std::optional<HeldFile> held;
    const ClientProbe otherProgramHolds = [&] {
        held.emplace(path);
        return false;
    };

    EXPECT_EQ(Run({u"--set", u"AB=2", path.u16string()}, otherProgramHolds), 1);
    held.reset();

    const std::string opening =
        "cfged: Can't get write access to system.cfg file. Try running Kestrel as admin. Err = "
        "Cannot open file \"" +
        PathText(path) + "\". ";
    EXPECT_EQ(errors.substr(0, opening.size()), opening) << errors;
    EXPECT_EQ(errors.back(), '\n');
    EXPECT_EQ(TestFolder::Read(path), kStoredFile);
    EXPECT_EQ(streams.terminalLeft, 1);
}

TEST_F(ScriptCommandTest, TheTerminalIsKeptWhereNothingIsSaved) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    struct Case {
        const char* name;
        std::vector<std::u16string> arguments;
        int exitCode;
    };
    const Case cases[] = {
        {"decode", {u"--decode", path.u16string()}, 0},
        {"get", {u"--get", u"AB", path.u16string()}, 0},
        {"the value it has", {u"--set", u"AB=1", path.u16string()}, 0},
        {"refused", {u"--set", u"AB=\u0442", path.u16string()}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.arguments), c.exitCode) << errors;
        EXPECT_EQ(streams.terminalLeft, 0);
    }
}

// More than any text that a save could take is not read to its end.
TEST_F(ScriptCommandTest, EncodeRefusesMoreTextThanAFileCanHold) {
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);
    streams.input = std::string(4 * kMaxConfigFileSize + 5, 'k') + "\n";

    EXPECT_EQ(Run({u"--encode", path.u16string()}), 1);

    EXPECT_EQ(errors,
              "cfged: The text on standard input is larger than a system.cfg can be. Nothing was "
              "saved.\n");
    EXPECT_EQ(TestFolder::Read(path), kStoredFile);
}

}  // namespace
