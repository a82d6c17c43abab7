// ReadConfigFile and ConfigFileExists against real files, the same on every
// system.
#include <gtest/gtest.h>

#include "config/config_file.h"
#include "file_tests.h"
#include "test_support.h"

namespace {

using namespace testing_support;
using testing_support::PrintTo;

TEST_F(ReaderTest, MissingFilesGiveTheNotFoundNotice) {
    // The bare-name case below has a real file to find in the current folder, so its failure shows
    // that a path without a folder is refused, not that the file is missing.
    WriteFile(folder / "system.cfg", "x\r\n");
    const InFolder inFolder(folder.path());
    // A path without a folder never passes, even with the file in the
    // current folder.
    for (const std::string& path : {std::string(), folder / "absent.cfg", folder.path(),
                                    folder / "nofolder/system.cfg", std::string("system.cfg")}) {
        SCOPED_TRACE(path);
        // Notices are cleared for each path, so every path must raise exactly one not-found notice
        // of its own.
        recorder.notices.clear();
        ConfigLines lines;
        EXPECT_FALSE(Read(path, lines));
        // A failed read must leave the caller's lines exactly as this expects, not partly filled.
        EXPECT_EQ(lines, ConfigLines{u"untouched"});
        EXPECT_EQ(recorder.notices, std::vector<std::string>{kNotFound});
    }
}

// The name becomes the suffix of each generated test through the lambda given to the
// instantiation, and file holds raw bytes written as they stand.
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

// A lone CR ends a line just as CR LF does: three CRs give three empty lines, and a final break
// adds no empty line after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderLoadTest,
    ::testing::Values(
        LoadCase{"Empty", "", {}}, LoadCase{"ThreeCrs", "\r\r\r", {u"", u"", u""}},
        LoadCase{"Encoded", "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCE\r\n", {u"x", u"y", u"z", u"AB=1"}},
        LoadCase{"StoredF5IsABreak", "\r\r\r\x9E\xF5\x9D", {u"", u"", u"", u"a", u"b"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A dangling link gives the same not-found notice as a missing file, not an error.
TEST_F(ReaderTest, ALinkWhoseTargetIsGoneIsNotFound) {
    if (!CanMakeFileLinks()) GTEST_SKIP() << kNoLinks;
    MakeFileLink(folder / "gone", folder / "system.cfg");
    ConfigLines lines;
    EXPECT_FALSE(Read(folder / "system.cfg", lines));
    EXPECT_EQ(lines, ConfigLines{u"untouched"});
    EXPECT_EQ(recorder.notices, std::vector<std::string>{kNotFound});
}

TEST_F(ReaderTest, ALinkLoadsItsTarget) {
    if (!CanMakeFileLinks()) GTEST_SKIP() << kNoLinks;
    WriteFile(folder / "real.cfg", "linked\r\n");
    MakeFileLink(folder / "real.cfg", folder / "system.cfg");
    ConfigLines lines;
    EXPECT_TRUE(Read(folder / "system.cfg", lines));
    EXPECT_EQ(lines, ConfigLines{u"linked"});
}

TEST_F(ReaderTest, AFileAnotherProgramHoldsRaisesTheSharingViolation) {
    WriteFile(folder / "system.cfg", "x\r\n");
    // While the file is held for this scope, Read throws instead of returning false.
    HeldFile held(PathOf(folder / "system.cfg"));
    MakeFolder(folder / "sub");
    // The error names the full path, however the path was given.
    const InFolder inFolder(folder.path());
    EXPECT_EQ(ReadError(NativePath("./sub/../system.cfg")),
              "Cannot open file \"" + folder / "system.cfg" + "\". " + SharingViolationSentence());
    EXPECT_TRUE(recorder.notices.empty());
}

TEST_F(ReaderTest, AFileTooLargeIsRefusedUnread) {
    WriteFile(folder / "system.cfg", "");
    // One byte past the limit is the smallest size refused, and the file only needs to report that
    // size, not hold that content.
    SetFileSize(folder / "system.cfg", kMaxConfigFileSize + 1);
    EXPECT_EQ(ReadError(folder / "system.cfg"),
              "Cannot read file \"" + folder / "system.cfg" +
                  "\". The file is larger than 16 MiB, too large for a configuration file");
}

}  // namespace
