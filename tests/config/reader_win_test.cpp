// ReadConfigFile against what only Windows has: device names, attributes,
// access control lists and the limit on path lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/platform.h"
#include "file_tests.h"
#include "step_action.h"
#include "test_support_win.h"
#include "tests/support/test_environment.h"

namespace {

namespace step = platform::step;

using namespace testing_support;
using testing_support::PrintTo;

// The folder of a path and the join back, as the writers build the names of
// their files beside the file: one separator between, the root and a drive
// keeping theirs, "." for a bare name.
TEST(PathTest, TheFolderOfAPathAndTheJoinBack) {
    ExpectFolderNameAndJoin({
        {u"C:\\Games\\Aion\\system.cfg", u"C:\\Games\\Aion", u"system.cfg",
         u"C:\\Games\\Aion\\system.cfg"},
        {u"C:\\system.cfg", u"C:\\", u"system.cfg", u"C:\\system.cfg"},
        {u"\\\\?\\C:\\system.cfg", u"\\\\?\\C:\\", u"system.cfg", u"\\\\?\\C:\\system.cfg"},
        {u"\\\\server\\share\\system.cfg", u"\\\\server\\share", u"system.cfg",
         u"\\\\server\\share\\system.cfg"},
        {u"C:system.cfg", u"C:", u"system.cfg", u"C:system.cfg"},
        {u"C:/Games/system.cfg", u"C:/Games", u"system.cfg", u"C:/Games\\system.cfg"},
        {u"system.cfg", u".", u"system.cfg", u".\\system.cfg"},
    });
}

std::string TooLong(const std::string& path) {
    return "Cannot open file \"" + path +
           "\". Its path is longer than the 259 characters that Windows allows for a file name";
}

class DeviceNameTest : public ReaderTest, public ::testing::WithParamInterface<const char*> {};

// A device answers as a file does to the existence test, in any folder; read,
// a console or a port would wait for input.
TEST_P(DeviceNameTest, IsRefusedWithoutHanging) {
    EXPECT_EQ(ReadError(folder / GetParam()), "Cannot open file \"\\\\.\\" +
                                                  std::string(GetParam()) +
                                                  "\". It is a device, not a file on a disk");
    EXPECT_TRUE(recorder.notices.empty());
}

INSTANTIATE_TEST_SUITE_P(Names, DeviceNameTest,
                         ::testing::Values("CON", "NUL", "COM1", "AUX", "PRN", "LPT1"),
                         [](const auto& info) { return std::string(info.param); });

// Whether a pipe passes the existence test is the system's affair; either
// way it is never read as a file.
TEST_F(ReaderTest, APipeIsNotReadAsAFile) {
    const std::string pipe = "\\\\.\\pipe\\syscfg-test-" + std::to_string(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeW(Wide(pipe).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                           1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    ConfigLines lines;
    try {
        EXPECT_FALSE(Read(pipe, lines));
        EXPECT_EQ(recorder.notices, std::vector<std::string>{kNotFound});
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open file \"" + pipe + "\". It is a device, not a file on a disk");
    }
    EXPECT_EQ(lines, ConfigLines{u"untouched"});
    CloseHandle(server);
}

TEST_F(ReaderTest, AReadOnlyFileLoads) {
    WriteFile(folder / "system.cfg", "r\r\n");
    SetAttributes(folder / "system.cfg", FILE_ATTRIBUTE_READONLY);
    ConfigLines lines;
    EXPECT_TRUE(Read(folder / "system.cfg", lines));
    EXPECT_EQ(lines, ConfigLines{u"r"});
    SetAttributes(folder / "system.cfg", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ReaderTest, AFileTheUserMayNotReadRaisesAccessDenied) {
    ASSERT_TRUE(PermissionsApply()) << "file permissions do not stop this process (Wine as root?)";
    WriteFile(folder / "system.cfg", "x\r\n");
    const DeniedAccess denied(folder / "system.cfg", FILE_READ_DATA);
    EXPECT_EQ(ReadError(folder / "system.cfg"), "Cannot open file \"" + folder / "system.cfg" +
                                                    "\". " + SystemSentence(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(recorder.notices.empty());
}

TEST_F(ReaderTest, APathLongerThanWindowsAllowsIsRefusedWhole) {
    const std::string config = LongFolder(folder) + "\\system.cfg";
    WriteFile(config, "x\r\n");
    ASSERT_GE(config.size(), std::size_t{MAX_PATH});
    EXPECT_TRUE(ConfigFileExists(U16(config)));
    EXPECT_EQ(ReadError(config), TooLong(config));
    EXPECT_TRUE(recorder.notices.empty());
}

// Files of a save that died are removed at the next load or save once the
// file is there; files of the same look that are not the program's, or that
// a save still holds, stay.
TEST_F(ReaderTest, ASavesLeftoversBesideTheFileAreRemoved) {
    const std::vector<std::string> kept = {
        ".other.cfg.syscfg-tmp-AbC123",   // another file's
        ".other.cfg.syscfg-new-AbC123",   // another file's
        ".system.cfg.syscfg-tmp-Held12",  // held by a running save
        ".system.cfg.syscfg-tmp-abc",     // not names of ours
        ".system.cfg.syscfg-new-AbC1234", ".system.cfg.syscfg-new-Ab-123",
        "system.cfg.syscfg-tmp-AbC123",   "system.cfg.syscfg-new-AbC123",
    };
    for (const bool byLoad : {true, false}) {
        SCOPED_TRACE(byLoad ? "load" : "save");
        const TempFolder here;
        WriteFile(here / "system.cfg", "x\r\n");
        for (const std::string& name : kept) WriteFile(here / name, "kept");
        // A folder of our name is no file of ours.
        MakeFolder(here / ".system.cfg.syscfg-new-Folder");
        WriteFile(here / ".system.cfg.syscfg-tmp-AbC123", "stale");
        WriteFile(here / ".system.cfg.syscfg-new-Xyz789", "stale and whole");
        WriteFile(here / ".syscfg-probe-Xyz789", "");
        const HeldFile held(PathOf(here / ".system.cfg.syscfg-tmp-Held12"));

        ConfigLines lines;
        if (byLoad) {
            EXPECT_TRUE(Read(here / "system.cfg", lines));
            EXPECT_EQ(lines, ConfigLines{u"x"});
        } else {
            ConfigPath = U16(here / "system.cfg");
            EXPECT_TRUE(WriteConfigFile(kNewLines));
        }
        std::vector<std::string> expected = kept;
        expected.push_back(".system.cfg.syscfg-new-Folder");
        expected.push_back("system.cfg");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ListFolder(here.path()), expected);
        EXPECT_TRUE(recorder.notices.empty());
    }
}

struct UnclaimedCase {
    const char* name;
    const char* newest;  // the random part of the whole files' names
    const char* older;
};

class UnclaimedSaveTest : public ReaderTest, public ::testing::WithParamInterface<UnclaimedCase> {
  protected:
    // Two saves cut off once their content was whole, and then the file
    // gone: the user deleted it (to get the game's defaults), or a file
    // system that replaces in two steps lost it between them. Nothing shows
    // which, so nothing is put back without asking.
    void SetUp() override {
        newest = folder / (".system.cfg.syscfg-new-" + std::string(GetParam().newest));
        older = folder / (".system.cfg.syscfg-new-" + std::string(GetParam().older));
        WriteFile(older, kOldBytes);
        SetWriteTimeAgo(older, 60);
        WriteFile(newest, kNewBytes);
        SetWriteTimeAgo(newest, 30);
        // Written later, but never marked whole: no content for the file.
        WriteFile(folder / ".system.cfg.syscfg-tmp-Later9", "x\r\ny\r\n");
    }

    std::string newest;
    std::string older;
};

TEST_P(UnclaimedSaveTest, IsNeitherPutBackNorRemovedByALoad) {
    ConfigLines lines;
    EXPECT_FALSE(Read(folder / "system.cfg", lines));
    EXPECT_EQ(recorder.notices, std::vector<std::string>{kNotFound});
    EXPECT_EQ(ListFolder(folder.path()).size(), 3u);
}

TEST_P(UnclaimedSaveTest, TheNewestIsOfferedWithItsDate) {
    const std::optional<UnclaimedSave> found = FindUnclaimedSave(U16(folder / "system.cfg"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(ToUtf8(found->path), newest);
    const std::string date = ToUtf8(found->writtenAt);
    EXPECT_TRUE(
        std::regex_match(date, std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]")))
        << date;
}

TEST_P(UnclaimedSaveTest, YesPutsItInPlaceAndTheRestGo) {
    const UnclaimedSave found = *FindUnclaimedSave(U16(folder / "system.cfg"));
    SettleUnclaimedSave(U16(folder / "system.cfg"), found, UnclaimedSaveChoice::kPutBack);
    EXPECT_EQ(ReadFile(folder / "system.cfg"), kNewBytes);
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
}

TEST_P(UnclaimedSaveTest, NoLeavesTheFileMissingAndRemovesTheWholeContents) {
    const UnclaimedSave found = *FindUnclaimedSave(U16(folder / "system.cfg"));
    SettleUnclaimedSave(U16(folder / "system.cfg"), found, UnclaimedSaveChoice::kDiscard);
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{".system.cfg.syscfg-tmp-Later9"});
    EXPECT_FALSE(FindUnclaimedSave(U16(folder / "system.cfg")).has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, UnclaimedSaveTest,
                         ::testing::Values(UnclaimedCase{"NewestListedFirst", "AAAAAA", "zzzzzz"},
                                           UnclaimedCase{"NewestListedLast", "zzzzzz", "AAAAAA"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderTest, NoContentIsOfferedWhileTheFileIsThere) {
    WriteFile(folder / "system.cfg", kOldBytes);
    WriteFile(folder / ".system.cfg.syscfg-new-AbC123", kNewBytes);
    EXPECT_FALSE(FindUnclaimedSave(U16(folder / "system.cfg")).has_value());
}

// A file of ours without the whole mark may hold a save cut short, or the only
// copy of what the user saved: it is never put back, and while the file is
// missing neither a load nor a save removes anything of ours.
TEST_F(ReaderTest, AMissingFileBesideAnUnfinishedSaveIsNotFoundAndNothingIsRemoved) {
    const std::vector<std::string> ours = {".syscfg-probe-Xyz789", ".system.cfg.syscfg-tmp-AbC123"};
    for (const std::string& name : ours) WriteFile(folder / name, kNewBytes);
    // Nor does a folder of the whole mark stand in for the file.
    MakeFolder(folder / ".system.cfg.syscfg-new-Folder");

    ConfigLines lines;
    EXPECT_FALSE(Read(folder / "system.cfg", lines));
    EXPECT_FALSE(WriteConfigFile(kNewLines));
    EXPECT_EQ(recorder.notices, (std::vector<std::string>{kNotFound, kSaveNotFound}));
    EXPECT_EQ(ListFolder(folder.path()),
              (std::vector<std::string>{".syscfg-probe-Xyz789", ".system.cfg.syscfg-new-Folder",
                                        ".system.cfg.syscfg-tmp-AbC123"}));
    for (const std::string& name : ours) EXPECT_EQ(ReadFile(folder / name), kNewBytes) << name;
}

constexpr const char* kSavedFileBack =
    "The last save of this file was interrupted after its new content was written whole, and the "
    "file was missing.\r\nThe file has been put back with the content of that save.";

// A save that moved the marked file aside and died before its whole new
// content took the file's name leaves the pair: the next load puts the new
// content in the file's place.
class InterruptedSwapTest : public ReaderTest {
  protected:
    void SetUp() override {
        ReaderTest::SetUp();
        WriteFile(folder / ".system.cfg.syscfg-old-Abc123", kOldBytes);
        WriteFile(whole, kNewBytes);
    }

    const std::string config = folder / "system.cfg";
    const std::string whole = folder / ".system.cfg.syscfg-new-Abc123";
};

// Another program (the game) may give the file its name first: that file
// stands, and nothing is said.
TEST_F(InterruptedSwapTest, AFileThatTakesTheNameFirstStands) {
    const std::string game = "game\r\nwrote\r\nthis\r\n";
    const StepAction gameWrites(step::kRestoring, [&] { WriteFile(config, game); });
    ConfigLines lines;
    EXPECT_TRUE(Read(config, lines));
    EXPECT_EQ(lines, (ConfigLines{u"game", u"wrote", u"this"}));
    EXPECT_TRUE(recorder.notices.empty());
    EXPECT_EQ(ReadFile(config), game);
}

// A whole file that cannot be moved stops the load, which names it; it stays
// for the next load, which puts it in place.
TEST_F(InterruptedSwapTest, ANewContentThatCannotBeMovedIsAnErrorAndStays) {
    {
        std::optional<HeldFile> held;
        const StepAction hold(step::kRestoring, [&] { held.emplace(PathOf(whole)); });
        EXPECT_EQ(ReadError(config),
                  "Cannot restore file \"" + config +
                      "\". It went missing during a save, and the whole new content that the "
                      "save left beside it, in \".system.cfg.syscfg-new-Abc123\", cannot take its "
                      "place: " +
                      SystemSentence(ERROR_SHARING_VIOLATION));
    }
    EXPECT_FALSE(Exists(config));
    ConfigLines lines;
    EXPECT_TRUE(Read(config, lines));
    EXPECT_EQ(lines, DecodedLines(kNewBytes));
    EXPECT_EQ(recorder.notices, std::vector<std::string>{kSavedFileBack});
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
}

// Windows lets no other program write a file while the reader holds it, so
// only Wine shows the case: a Linux /proc file, seen through Wine's drive Z:,
// tells a size of 0 and still has content, as a file that grew after its
// size was taken would.
TEST_F(ReaderTest, AFileThatGrowsWhileItIsReadIsRefused) {
    const std::string growing = "Z:\\proc\\version";
    if (!RunningUnderWine() || !Exists(growing))
        GTEST_SKIP() << "no file here grows while it is read: Windows lets no other program "
                        "write a file that the reader holds";
    EXPECT_EQ(ReadError(growing),
              "Cannot read file \"" + growing + "\". The file grew while it was being read");
    EXPECT_TRUE(recorder.notices.empty());
}

// Windows' file virtualisation keeps the copy that a program without
// administrator rights wrote of a file on the system's drive under
// %LOCALAPPDATA%\VirtualStore, at the file's path less its drive. Here the
// user's LOCALAPPDATA is a folder of the test, and the file lies beside it.
TEST(VirtualStoreCopyTest, IsFoundAtTheFilesPathLessItsDriveUnderTheUsersVirtualStore) {
    const TempFolder folder;
    MakeFolder(folder / "local");
    MakeFolder(folder / "game");
    ScopedEnvironment environment;
    environment.Set("LOCALAPPDATA", folder / "local");
    const std::string file = folder / "game/system.cfg";
    WriteFile(file, "x\r\n");
    ASSERT_EQ(file.substr(1, 2), ":\\") << "the test's folder lies on a drive";
    // Each folder of the copy's path, from the top.
    std::string copy = folder / "local/VirtualStore";
    MakeFolder(copy);
    std::size_t from = 3;
    for (std::size_t end = file.find('\\', from); end != std::string::npos;
         from = end + 1, end = file.find('\\', from)) {
        copy += "\\" + file.substr(from, end - from);
        MakeFolder(copy);
    }
    copy += "\\system.cfg";
    const auto found = [](const std::string& path) -> std::optional<std::string> {
        const std::optional<std::u16string> copy = FindVirtualStoreCopy(FromUtf8(path));
        if (!copy) return std::nullopt;
        return ToUtf8(*copy);
    };

    EXPECT_EQ(found(file), std::nullopt) << "no copy yet";
    MakeFolder(copy);
    EXPECT_EQ(found(file), std::nullopt) << "a folder where the copy would be";
    RemoveDirectoryW(Wide(copy).c_str());
    WriteFile(copy, "y\r\n");

    EXPECT_EQ(found(file), copy);
    wchar_t shortName[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameW(Wide(file).c_str(), shortName, MAX_PATH), 0u);
    EXPECT_EQ(found(ToUtf8(std::u16string(shortName, shortName + wcslen(shortName)))), copy)
        << "named by its short name";
    // The copy is of a file on the system's drive: another drive's file of
    // the same path has none.
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(GetSystemWindowsDirectoryW(windows, MAX_PATH), 0u);
    const char otherDrive = windows[0] == L'Q' || windows[0] == L'q' ? 'R' : 'Q';
    EXPECT_EQ(found(otherDrive + file.substr(1)), std::nullopt);
    EXPECT_EQ(found("\\\\server\\share" + file.substr(2)), std::nullopt) << "a network share";
    EXPECT_EQ(ReadFile(file), "x\r\n");
    EXPECT_EQ(ReadFile(copy), "y\r\n");
}

// CTest runs these alone, under locales of languages other than English:
// the texts of errors end in the system's sentence in the system's language.
class SystemLanguage : public ReaderTest {};

TEST_F(SystemLanguage, FileErrorsEndInTheSystemsOwnSentence) {
    WriteFile(folder / "system.cfg", "x\r\n");
    const HeldFile held(PathOf(folder / "system.cfg"));
    const std::string sentence = SharingViolationSentence();
    EXPECT_EQ(ReadError(folder / "system.cfg"),
              "Cannot open file \"" + folder / "system.cfg" + "\". " + sentence);
    EXPECT_NE(sentence,
              SystemSentence(ERROR_SHARING_VIOLATION, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)))
        << "the system speaks English under this locale";
}

}  // namespace
