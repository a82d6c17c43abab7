// The commands where Windows differs: the console companion hands a line
// without a command to the window's program, the window's program answers
// the commands too when it is given streams, and a protected folder goes
// through the shell's move.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "started_program.h"
#include "started_program_win.h"
#include "tests/config/test_support_win.h"
#include "tests/ui/win32/window_lookup.h"
#include "tests/ui/window_cases.h"

namespace {

using window_cases::kStoredFile;

std::filesystem::path WindowProgramPath() {
    return ProgramPath().replace_extension(L".exe");
}

std::wstring ImageOf(HANDLE process) {
    wchar_t image[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (!QueryFullProcessImageNameW(process, 0, image, &size)) return {};
    return std::wstring(image, size);
}

// A line without a command opens the window: the companion starts the
// window's program with it and ends at once, as a program of the desktop
// would have.
TEST(ConsoleCompanionTest, StartsTheWindowsProgramForAFileAndEnds) {
    const CaseFolder folder;
    folder.Write("system.cfg", kStoredFile);

    const Finished finished = RunProgram({{u"system.cfg"}, folder.path(), "", {}});

    EXPECT_EQ(finished.exitCode, 0) << finished.errors;
    EXPECT_EQ(finished.output, "");
    EXPECT_EQ(finished.errors, "");
    HWND form = nullptr;
    HWND memo = nullptr;
    const std::wstring loaded = L"x\r\ny\r\nz\r\nAB=1\r\n";
    ASSERT_TRUE(WaitUntil([&] {
        form = FindWindowW(L"TSysCfgForm", nullptr);
        memo = form != nullptr ? FindChild(form, L"Edit") : nullptr;
        return memo != nullptr && WindowText(memo) == loaded;
    })) << "no window with the file loaded";
    DWORD processId = 0;
    GetWindowThreadProcessId(form, &processId);
    const HANDLE process =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(std::filesystem::path(ImageOf(process)).filename(), L"syscfg-editor.exe");

    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
    CloseHandle(process);
}

// Scripts that name the .exe (a shell that looks for ".exe" alone) get the
// same answers through the streams they give it.
TEST(ConsoleCompanionTest, TheWindowsProgramAnswersTheCommandsToo) {
    const CaseFolder folder;
    const std::filesystem::path path = folder.Write("system.cfg", kStoredFile);

    const Finished decoded =
        RunProgramNamed(WindowProgramPath(), {{u"--decode", u"system.cfg"}, folder.path(), "", {}});
    const Finished set = RunProgramNamed(
        WindowProgramPath(), {{u"--set", u"AB=2", u"system.cfg"}, folder.path(), "", {}});

    EXPECT_EQ(decoded.exitCode, 0) << decoded.errors;
    EXPECT_EQ(decoded.output, "x\r\ny\r\nz\r\nAB=1\r\n");
    EXPECT_EQ(set.exitCode, 0) << set.errors;
    EXPECT_EQ(TestFolder::Read(path), "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCD\r\n");
}

// A folder that takes no new file: the copy goes to the temporary folder and
// the shell moves it, as for the window's Save. Wine has no one to grant the
// rights, so the move fails, and says so.
TEST(ElevatedScriptTest, AProtectedFolderGoesThroughTheShellsMove) {
    if (!testing_support::PermissionsApply())
        GTEST_SKIP() << "file permissions do not stop this process (Wine as root?)";
    const CaseFolder folder;
    std::filesystem::create_directory(folder.path() / "game");
    std::filesystem::create_directory(folder.path() / "temp");
    const std::filesystem::path path = folder.Write("game/system.cfg", kStoredFile);
    const std::string temp = PathText(folder.path() / "temp") + "\\";
    std::optional<testing_support::DeniedAccess> denied;
    denied.emplace(PathText(folder.path() / "game"), testing_support::kAddEntries);

    const Finished finished = RunProgram({{u"--set", u"AB=2", u"game\\system.cfg"},
                                          folder.path(),
                                          "",
                                          {{"TMP", temp}, {"TEMP", temp}}});
    denied.reset();

    EXPECT_EQ(finished.exitCode, 1);
    // The command's own words, naming the file, where the window says
    // "Please confirm ...", which asks nothing here.
    EXPECT_EQ(
        finished.errors.rfind("syscfg-editor: This user may not write into the folder of \"", 0),
        0u)
        << finished.errors;
    EXPECT_NE(finished.errors.find(
                  "system.cfg\": the save asks the system for administrator rights to put the "
                  "file in place."),
              std::string::npos)
        << finished.errors;
    EXPECT_NE(finished.errors.find("syscfg-editor: Fatal error, movefile failed or was cancelled"),
              std::string::npos)
        << finished.errors;
    EXPECT_EQ(TestFolder::Read(path), kStoredFile);
}

}  // namespace
