// ReadConfigFile against what only POSIX has: FIFOs, file modes, other users.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/config_file.h"
#include "file_tests.h"
#include "test_support_posix.h"

namespace {

using namespace testing_support;

// The folder of a path and the join back, as the writers build the names of
// their files beside the file: one separator between, none doubled at the
// root, "." for a bare name.
TEST(PathTest, TheFolderOfAPathAndTheJoinBack) {
    ExpectFolderNameAndJoin({
        {u"/games/aion/system.cfg", u"/games/aion", u"system.cfg", u"/games/aion/system.cfg"},
        {u"/system.cfg", u"/", u"system.cfg", u"/system.cfg"},
        {u"aion/system.cfg", u"aion", u"system.cfg", u"aion/system.cfg"},
        {u"system.cfg", u".", u"system.cfg", u"./system.cfg"},
    });
}

TEST_F(ReaderTest, SomethingThatIsNoRegularFileIsRefusedWithoutHanging) {
    ASSERT_EQ(::mkfifo((folder / "system.cfg").c_str(), 0644), 0);
    EXPECT_EQ(ReadError(folder / "system.cfg"),
              "Cannot open file \"" + folder / "system.cfg" + "\". It is not a regular file");
}

// A link that leads round in a circle is named for what it is, by the load
// and by the save. (A link to nothing is a missing file, on every system:
// ReaderTest.ALinkWhoseTargetIsGoneIsNotFound.)
TEST_F(ReaderTest, ALinkInACircleIsNamedForWhatItIs) {
    const std::string config = folder / "system.cfg";
    ASSERT_EQ(::symlink("system.cfg", config.c_str()), 0);
    const std::string circle =
        "Cannot open file \"" + config + "\". Too many levels of symbolic links";
    EXPECT_EQ(ReadError(config), circle);
    EXPECT_FALSE(WriteConfigFile({u"x"}));
    EXPECT_EQ(recorder.notices, std::vector<std::string>{kWriteAccess + circle});
}

TEST_F(ReaderTest, PermissionsDecideAsForAnyUser) {
    WriteFile(folder / "locked.cfg", "x\r\n", 0000);
    WriteFile(folder / "readonly.cfg", "r\r\n", 0444);
    ASSERT_EQ(::mkdir((folder / "ro").c_str(), 0755), 0);
    WriteFile(folder / "ro/system.cfg", "in ro\r\n", 0644);
    ASSERT_EQ(::chmod((folder / "ro").c_str(), 0555), 0);
    if (RunningAsRoot()) {
        ASSERT_EQ(::chown((folder / "ro").c_str(), kUnprivilegedId, 0), 0);
    }

    RunUnprivileged([&] {
        EXPECT_EQ(ReadError(folder / "locked.cfg"),
                  "Cannot open file \"" + folder / "locked.cfg" + "\". Permission denied");
        ConfigLines lines;
        EXPECT_TRUE(Read(folder / "readonly.cfg", lines));
        EXPECT_EQ(lines, ConfigLines{u"r"});
        EXPECT_TRUE(Read(folder / "ro/system.cfg", lines));
        EXPECT_EQ(lines, ConfigLines{u"in ro"});
        EXPECT_TRUE(recorder.notices.empty());
    });
}

TEST_F(ReaderTest, AFolderThatCannotBeSearchedStillCountsAsThere) {
    ASSERT_EQ(::mkdir((folder / "closed").c_str(), 0700), 0);
    WriteFile(folder / "closed/system.cfg", "x\r\n");
    ASSERT_EQ(::chmod((folder / "closed").c_str(), 0600), 0);  // listable, not searchable
    if (RunningAsRoot()) {
        ASSERT_EQ(::chown((folder / "closed").c_str(), kUnprivilegedId, kUnprivilegedId), 0);
    }
    RunUnprivileged([&] {
        // The folder listing shows the file; opening it then fails.
        EXPECT_TRUE(ConfigFileExists(U16(folder / "closed/system.cfg")));
        EXPECT_FALSE(ConfigFileExists(U16(folder / "closed/other.cfg")));
        EXPECT_EQ(ReadError(folder / "closed/system.cfg"),
                  "Cannot open file \"" + folder / "closed/system.cfg" + "\". Permission denied");
    });
}

}  // namespace

// A Linux file name may hold bytes that are not UTF-8. Beside a folder named
// with such a byte lies one whose name reads the same as text (U+FFFD in its
// place): the load and the save reach the file named, never the other, and
// the messages show the byte readably.
class ByteNameTest : public ReaderTest {
  protected:
    void SetUp() override {
        ReaderTest::SetUp();
        MakeFolder(folder / "a\xFF");
        MakeFolder(folder / "a\xEF\xBF\xBD");
        WriteFile(folder / "a\xFF/system.cfg", kOldBytes);
        WriteFile(folder / "a\xEF\xBF\xBD/system.cfg", "the other file\r\n");
    }

    std::u16string Named() const { return FromUtf8(folder / "a\xFF/system.cfg"); }
};

TEST_F(ByteNameTest, TheLoadAndTheSaveReachTheFileNamed) {
    ConfigPath = Named();
    ConfigLines lines;
    ASSERT_TRUE(ReadConfigFile(lines));
    EXPECT_EQ(lines, DecodedLines(kOldBytes));
    EXPECT_TRUE(WriteConfigFile(kNewLines));
    EXPECT_TRUE(recorder.notices.empty());
    EXPECT_EQ(ReadFile(folder / "a\xFF/system.cfg"), kNewBytes);
    EXPECT_EQ(ReadFile(folder / "a\xEF\xBF\xBD/system.cfg"), "the other file\r\n");
}

TEST_F(ByteNameTest, MessagesShowTheByteReadably) {
    ASSERT_EQ(::chmod((folder / "a\xFF/system.cfg").c_str(), 0000), 0);
    RunUnprivileged([&] {
        ConfigPath = Named();
        EXPECT_FALSE(WriteConfigFile(kNewLines));
        EXPECT_EQ(recorder.notices,
                  std::vector<std::string>{kWriteAccess + ("Cannot open file \"" + folder.path() +
                                                           "/a\\xFF/system.cfg\". Permission "
                                                           "denied")});
    });
}

// A file dialog shows the two folders alike; the name it hands back is found
// on disk again where only one name reads so, and refused where two do.
TEST_F(ByteNameTest, ANameShownWithU_FFFDIsFoundOnDiskWhereOnlyOneReadsSo) {
    MakeFolder(folder / "only\xFE");
    const std::u16string shownOnly = FromUtf8(folder / "only\xEF\xBF\xBD/system.cfg");
    EXPECT_EQ(FindNameOnDisk(shownOnly), FromUtf8(folder / "only\xFE/system.cfg"));
    EXPECT_EQ(FindNameOnDisk(FromUtf8(folder / "a\xEF\xBF\xBD/system.cfg")), std::nullopt);
    const std::u16string plain = FromUtf8(folder / "plain/system.cfg");
    EXPECT_EQ(FindNameOnDisk(plain), plain);
}
