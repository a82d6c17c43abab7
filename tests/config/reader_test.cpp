// ReadConfigFile and ConfigFileExists against real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/config_file.h"
#include "test_support.h"

namespace {

using namespace testing_support;
using testing_support::PrintTo;

constexpr const char* kNotFound = "system.cfg file not found, make sure Aion path is correctly set";

class ReaderTest : public ::testing::Test {
  protected:
    void SetUp() override { ConfigPath.clear(); }
    void TearDown() override { ConfigPath.clear(); }

    // Reads `path`; the caller's list starts with a marker line, which a
    // failed read must leave alone.
    bool Read(const std::string& path, ConfigLines& lines) {
        ConfigPath = U16(path);
        lines = {u"untouched"};
        return ReadConfigFile(lines);
    }

    std::string ReadError(const std::string& path) {
        ConfigLines lines;
        try {
            Read(path, lines);
        } catch (const FileError& error) {
            EXPECT_EQ(lines, ConfigLines{u"untouched"});
            return error.what();
        }
        ADD_FAILURE() << "no FileError for " << path;
        return {};
    }

    TempFolder folder;
    NoticeRecorder recorder;
};

TEST_F(ReaderTest, MissingFilesGiveTheNotFoundNotice) {
    WriteFile(folder / "system.cfg", "x\r\n");
    ::symlink((folder / "gone").c_str(), (folder / "dangling").c_str());
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    // A path without a folder never passes, even with the file in the
    // current folder.
    for (const std::string& path :
         {std::string(), folder / "absent.cfg", folder.path(), folder / "nofolder/system.cfg",
          folder / "dangling", std::string("system.cfg")}) {
        SCOPED_TRACE(path);
        recorder.notices.clear();
        ConfigLines lines;
        EXPECT_FALSE(Read(path, lines));
        EXPECT_EQ(lines, ConfigLines{u"untouched"});
        EXPECT_EQ(recorder.notices, std::vector<std::string>{kNotFound});
    }
    ASSERT_EQ(::chdir("/"), 0);
}

struct LoadCase {
    const char* name;
    std::string file;
    ConfigLines lines;
};

class ReaderLoadTest : public ReaderTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ReaderLoadTest, DecodesTheWholeFile) {
    WriteFile(folder / "system.cfg", GetParam().file);
    ConfigLines lines;
    EXPECT_TRUE(Read(folder / "system.cfg", lines));
    EXPECT_EQ(lines, GetParam().lines);
    EXPECT_TRUE(recorder.notices.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderLoadTest,
    ::testing::Values(
        LoadCase{"Empty", "", {}}, LoadCase{"ThreeCrs", "\r\r\r", {u"", u"", u""}},
        LoadCase{"Encoded", "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCE\r\n", {u"x", u"y", u"z", u"AB=1"}},
        LoadCase{"StoredF5IsABreak", "\r\r\r\x9E\xF5\x9D", {u"", u"", u"", u"a", u"b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderTest, ALinkLoadsItsTarget) {
    WriteFile(folder / "real.cfg", "linked\r\n");
    ASSERT_EQ(::symlink((folder / "real.cfg").c_str(), (folder / "system.cfg").c_str()), 0);
    ConfigLines lines;
    EXPECT_TRUE(Read(folder / "system.cfg", lines));
    EXPECT_EQ(lines, ConfigLines{u"linked"});
}

TEST_F(ReaderTest, AFileAnotherProgramHoldsRaisesTheSharingViolation) {
    WriteFile(folder / "system.cfg", "x\r\n");
    HeldFile held(folder / "system.cfg");
    ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0755), 0);
    // The error names the full path, however the path was given.
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    EXPECT_EQ(ReadError("./sub/../system.cfg"),
              "Cannot open file \"" + folder / "system.cfg" +
                  "\". The process cannot access the file because it is being used by another "
                  "process");
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_TRUE(recorder.notices.empty());
}

TEST_F(ReaderTest, AFileTooLargeIsRefusedUnread) {
    WriteFile(folder / "system.cfg", "");
    ASSERT_EQ(::truncate((folder / "system.cfg").c_str(), kMaxConfigFileSize + 1), 0);
    EXPECT_EQ(ReadError(folder / "system.cfg"),
              "Cannot read file \"" + folder / "system.cfg" +
                  "\". The file is larger than 16 MiB, too large for a configuration file");
}

TEST_F(ReaderTest, SomethingThatIsNoRegularFileIsRefusedWithoutHanging) {
    ASSERT_EQ(::mkfifo((folder / "system.cfg").c_str(), 0644), 0);
    EXPECT_EQ(ReadError(folder / "system.cfg"),
              "Cannot open file \"" + folder / "system.cfg" + "\". It is not a regular file");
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
