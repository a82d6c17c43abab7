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

// A path just long enough to be refused, in a chain of folders made in
// `folder`; the file itself is made through the "\\?\" form.
std::string LongFolder(const TempFolder& folder) {
    std::string path = folder.path();
    while (path.size() + std::string("\\system.cfg").size() < MAX_PATH) {
        path += "\\" + std::string(40, 'd');
        MakeFolder(path);
    }
    return path;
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

// Temporary files of a save that died are removed at the next load; files of
// the same look that are not the program's, or that a save still holds, stay.
TEST_F(ReaderTest, ASavesLeftoversBesideTheFileAreRemoved) {
    WriteFile(folder / "system.cfg", "x\r\n");
    const std::vector<std::string> kept = {
        ".other.cfg.syscfg-tmp-AbC123",   // another file's
        ".system.cfg.syscfg-tmp-Held12",  // held by a running save
        ".system.cfg.syscfg-tmp-abc",     // not a name of ours
        "system.cfg.syscfg-tmp-AbC123",   // nor this
    };
    for (const std::string& name : kept) WriteFile(folder / name, "kept");
    WriteFile(folder / ".system.cfg.syscfg-tmp-AbC123", "stale");
    WriteFile(folder / ".syscfg-probe-Xyz789", "");
    const HeldFile held(folder / ".system.cfg.syscfg-tmp-Held12");

    ConfigLines lines;
    EXPECT_TRUE(Read(folder / "system.cfg", lines));
    EXPECT_EQ(lines, ConfigLines{u"x"});
    std::vector<std::string> expected = kept;
    expected.push_back("system.cfg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFolder(folder.path()), expected);
    EXPECT_TRUE(recorder.notices.empty());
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
    const HeldFile held(folder / "system.cfg");
    const std::string sentence = SharingViolationSentence();
    EXPECT_EQ(ReadError(folder / "system.cfg"),
              "Cannot open file \"" + folder / "system.cfg" + "\". " + sentence);
    EXPECT_NE(sentence,
              SystemSentence(ERROR_SHARING_VIOLATION, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)))
        << "the system speaks English under this locale";
}

}  // namespace
