// ReadConfigFile against what only Windows has: device names, attributes,
// access control lists and the limit on path lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "file_tests.h"
#include "test_support_win.h"

namespace {

using namespace testing_support;
using testing_support::PrintTo;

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

constexpr const char* kSavedFileBack =
    "The last save of this file was interrupted after its new content was written whole, and the "
    "file was missing.\r\nThe file has been put back with the content of that save.";

struct PutBackCase {
    const char* name;
    const char* newest;  // the random part of the whole files' names
    const char* older;
};

class PutBackTest : public ReaderTest, public ::testing::WithParamInterface<PutBackCase> {};

// A save whose file system replaces in two steps, cut off between them, or a
// user who deleted the file, leaves the file missing with the whole new
// content of a save beside it. The newest such file is put back, whatever
// order the folder lists them in, and once the file is there again the rest
// of the save's files go.
TEST_P(PutBackTest, AMissingFileGetsTheNewestWholeContentOfASave) {
    const std::string newest =
        folder / (".system.cfg.syscfg-new-" + std::string(GetParam().newest));
    const std::string older = folder / (".system.cfg.syscfg-new-" + std::string(GetParam().older));
    WriteFile(older, kOldBytes);
    SetWriteTimeAgo(older, 60);
    WriteFile(newest, kNewBytes);
    SetWriteTimeAgo(newest, 30);
    // Written later, but never marked whole: no content for the file.
    WriteFile(folder / ".system.cfg.syscfg-tmp-Later9", "x\r\ny\r\n");

    ConfigLines lines;
    EXPECT_TRUE(Read(folder / "system.cfg", lines));
    EXPECT_EQ(lines, kNewLines);
    EXPECT_EQ(recorder.notices, std::vector<std::string>{kSavedFileBack});
    EXPECT_EQ(ReadFile(folder / "system.cfg"), kNewBytes);
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
}

INSTANTIATE_TEST_SUITE_P(Cases, PutBackTest,
                         ::testing::Values(PutBackCase{"NewestListedFirst", "AAAAAA", "zzzzzz"},
                                           PutBackCase{"NewestListedLast", "zzzzzz", "AAAAAA"}),
                         [](const auto& info) { return std::string(info.param.name); });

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
