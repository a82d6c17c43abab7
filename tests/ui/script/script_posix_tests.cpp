// The commands where Linux differs: the elevated route through pkexec, a
// terminal that is never read nor handed to pkexec, and git showing the file
// as text through --decode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "started_program.h"
#include "started_program_posix.h"
#include "tests/config/test_support_posix.h"

namespace {

using testing_support::kUnprivilegedId;
using testing_support::RunningAsRoot;

// "x y z AB=1" and "... AB=2", as stored.
const std::string kOld = "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCE\r\n";
const std::string kNew = "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCD\r\n";

void WriteFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    ASSERT_TRUE(file) << PathText(path);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << PathText(path);
}

// A game folder that the program's user may not add files to, holding
// system.cfg, and a pkexec in PATH that stands in for the real one. As root,
// the stand-in runs a set-user-ID copy of the move helper, as pkexec runs the
// helper as root; otherwise it does what `pkexec` says.
class ElevatedScene {
  public:
    explicit ElevatedScene(const std::string& pkexec) {
        game_ = folder_.path() / "game";
        std::filesystem::create_directory(game_);
        std::filesystem::create_directory(folder_.path() / "bin");
        for (const char* own : {"runtime", "state", "home"}) {
            std::filesystem::create_directory(folder_.path() / own);
            if (RunningAsRoot()) {
                EXPECT_EQ(::chown((folder_.path() / own).c_str(), kUnprivilegedId, kUnprivilegedId),
                          0);
            }
        }
        ::chmod((folder_.path() / "runtime").c_str(), 0700);
        config_ = game_ / "system.cfg";
        WriteFile(config_, kOld, 0644);
        // Root's folder, or one that its owner has closed to new files.
        if (!RunningAsRoot()) ::chmod(game_.c_str(), 0555);
        WriteFile(folder_.path() / "bin/pkexec", "#!/bin/sh\n" + pkexec + "\n", 0755);
    }
    ~ElevatedScene() { ::chmod(game_.c_str(), 0755); }

    // Makes the stand-in run the move helper with administrator rights.
    void GrantRights() {
        const std::filesystem::path helper = folder_.path() / "bin/syscfg-move-helper";
        std::filesystem::copy_file(SYSCFG_MOVE_HELPER, helper);
        ASSERT_EQ(::chmod(helper.c_str(), 04755), 0);
        WriteFile(folder_.path() / "bin/pkexec",
                  "#!/bin/sh\nshift 2\nexec '" + helper.string() + "' \"$@\"\n", 0755);
    }

    Start StartSaving(std::vector<std::u16string> arguments) const {
        arguments.push_back(config_.u16string());
        return {arguments,
                folder_.path(),
                "",
                {{"PATH", (folder_.path() / "bin").string() + ":/usr/bin:/bin"},
                 {"XDG_RUNTIME_DIR", (folder_.path() / "runtime").string()},
                 {"XDG_STATE_HOME", (folder_.path() / "state").string()},
                 {"HOME", (folder_.path() / "home").string()}}};
    }

    const std::filesystem::path& config() const { return config_; }
    const std::filesystem::path& folder() const { return folder_.path(); }

  private:
    CaseFolder folder_;
    std::filesystem::path game_;
    std::filesystem::path config_;
};

// The command's own words where the window says "Please confirm ...", which
// asks nothing here: the path, and what the save does.
std::string NoDirectAccess(const std::filesystem::path& config) {
    return "syscfg-editor: This user may not write into the folder of \"" + PathText(config) +
           "\": the save asks the system for administrator rights to put the file in place.\n";
}

// The same route as the window's Save: the copy in the user's own folder,
// moved into place by the helper that pkexec runs.
TEST(ElevatedScriptTest, ASaveIntoAProtectedFolderGoesThroughPkexec) {
    if (!RunningAsRoot())
        GTEST_SKIP() << "the stand-in for pkexec needs root to run the helper with rights that "
                        "this user lacks";
    ElevatedScene scene("exit 126");
    scene.GrantRights();

    const Finished finished = RunProgram(scene.StartSaving({u"--set", u"AB=2"}));

    EXPECT_EQ(finished.exitCode, 0) << finished.errors;
    EXPECT_EQ(finished.errors, NoDirectAccess(scene.config()));
    EXPECT_EQ(TestFolder::Read(scene.config()), kNew);
}

TEST(ElevatedScriptTest, ARefusedRequestLeavesTheFileAndSaysSo) {
    ElevatedScene scene("exit 126");

    const Finished finished = RunProgram(scene.StartSaving({u"--set", u"AB=2"}));

    EXPECT_EQ(finished.exitCode, 1);
    const std::string noDirectAccess = NoDirectAccess(scene.config());
    EXPECT_EQ(finished.errors.substr(0, noDirectAccess.size()), noDirectAccess);
    EXPECT_NE(finished.errors.find("syscfg-editor: Fatal error, movefile failed or was cancelled"),
              std::string::npos)
        << finished.errors;
    EXPECT_EQ(TestFolder::Read(scene.config()), kOld);
}

// pkexec asks for the password on the controlling terminal when no agent of
// the desktop does: a script started from a terminal must not stop there.
TEST(ElevatedScriptTest, PkexecIsGivenNoTerminalToAskOn) {
    ElevatedScene scene(
        "if (exec 3<>/dev/tty) 2>/dev/null; then echo terminal; else echo none; "
        "fi >\"$HOME/terminal\"\nexit 126");

    const Finished finished = RunProgramOnTerminal(scene.StartSaving({u"--set", u"AB=2"}));

    EXPECT_EQ(finished.exitCode, 1) << finished.errors;
    EXPECT_EQ(TestFolder::Read(scene.folder() / "home/terminal"), "none\n");
}

// Standard input is the terminal: --encode refuses at once rather than wait
// for a person to type the file.
TEST(ScriptTerminalTest, EncodeDoesNotReadFromATerminal) {
    const CaseFolder folder;
    const std::filesystem::path path = folder.Write("system.cfg", kOld);

    const Finished finished =
        RunProgramOnTerminal({{u"--encode", u"system.cfg"}, folder.path(), "", {}});

    EXPECT_EQ(finished.exitCode, 1);
    EXPECT_EQ(finished.errors.rfind("syscfg-editor: --encode saves the text on standard input, "
                                    "which is a terminal here",
                                    0),
              0u)
        << finished.errors;
    EXPECT_EQ(TestFolder::Read(path), kOld);
}

// A line that asks for the window, where there is no display: one line that
// says so, and the exit code of a line that cannot be done, never an abort
// inside the toolkit.
TEST(WindowRequestTest, WithoutADisplayItSaysSoInOneLine) {
    const CaseFolder folder;
    const Environment noDisplay = {
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    for (const std::vector<std::u16string>& arguments :
         {std::vector<std::u16string>{u"a", u"b"}, std::vector<std::u16string>{u"system.cfg"},
          std::vector<std::u16string>{}}) {
        const Finished finished = RunProgram({arguments, folder.path(), "", noDisplay});

        EXPECT_EQ(finished.exitCode, 2) << finished.errors;
        EXPECT_EQ(finished.output, "");
        EXPECT_EQ(finished.errors.rfind("syscfg-editor: no display to open the window on", 0), 0u)
            << finished.errors;
        EXPECT_EQ(std::count(finished.errors.begin(), finished.errors.end(), '\n'), 1)
            << finished.errors;
    }
}

// The README's way: git shows two versions of the file as text.
TEST(GitTextconvTest, GitShowsADiffOfTheText) {
    const TestFolder repository;
    const Environment environment = {{"HOME", repository.path().string()},
                                     {"GIT_CONFIG_NOSYSTEM", "1"}};
    const auto git = [&](std::vector<std::string> words) {
        words.insert(words.begin(), "git");
        return RunTool(words, repository.path(), environment);
    };
    const Finished version = git({"--version"});
    if (version.exitCode != 0) GTEST_SKIP() << "git is not installed: install the git package";

    ASSERT_EQ(git({"init", "-q", "."}).exitCode, 0);
    ASSERT_EQ(git({"config", "user.email", "player@example.org"}).exitCode, 0);
    ASSERT_EQ(git({"config", "user.name", "Player"}).exitCode, 0);
    ASSERT_EQ(git({"config", "diff.syscfg.textconv", "'" + ProgramPath().string() + "' --decode"})
                  .exitCode,
              0);
    repository.Write(".gitattributes", "system.cfg diff=syscfg\n");
    repository.Write("system.cfg", kOld);
    ASSERT_EQ(git({"add", "."}).exitCode, 0);
    ASSERT_EQ(git({"commit", "-q", "-m", "settings"}).exitCode, 0);
    repository.Write("system.cfg", kNew);

    const Finished diff = git({"diff", "--no-color", "--no-ext-diff"});

    EXPECT_EQ(diff.exitCode, 0) << diff.errors;
    EXPECT_NE(diff.output.find("\n z\r\n-AB=1\r\n+AB=2\r\n"), std::string::npos) << diff.output;
}

}  // namespace
