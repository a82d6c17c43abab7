// WriteConfigFile against real files, the same on every system: every way a
// save can end, with its messages in order and the file's bytes afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/config_file.h"
#include "config/platform.h"
#include "file_tests.h"
#include "step_action.h"
#include "test_support.h"

namespace {

using namespace testing_support;
using testing_support::PrintTo;

// Nothing is written or probed where the file is not: the folder holds what
// it held before.
TEST_F(WriterTest, AMissingFileOrFolderIsNotWrittenOrProbed) {
    const struct {
        const char* name;
        const char* saved;  // the file saved, in the folder
        bool fileRemoved;
    } cases[] = {
        {"the file gone", "system.cfg", true},
        {"its folder gone", "gone/system.cfg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(config, kOldBytes);
        if (c.fileRemoved) RemoveEntry(config);
        const std::vector<std::string> before = ListFolder(folder.path());
        recorder.notices.clear();
        ConfigPath = U16(folder / c.saved);

        EXPECT_FALSE(WriteConfigFile(kNewLines));

        EXPECT_EQ(recorder.notices, std::vector<std::string>{kSaveNotFound});
        EXPECT_EQ(ListFolder(folder.path()), before);
        if (!c.fileRemoved) {
            EXPECT_EQ(ReadFile(config), kOldBytes);
        }
    }
}

// Two saves of one file at once, each checked against what the file held
// when it was loaded: the first to write wins, and the other, stopped after
// its checks while the first ran to its end, finds the file changed under its
// lock and writes nothing, whichever way the file is replaced.
TEST_F(WriterTest, OfTwoSavesAtOnceTheOneThatWritesSecondFindsTheFileChanged) {
    const ConfigLines first = {u"x", u"y", u"z", u"first=1"};
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "rewritten in place" : "replaced through a new file");
        WriteFile(config, kOldBytes);
        if (linked) std::filesystem::create_hard_link(config, folder / "link.cfg");
        const SaveRequest loaded{MarkedReadOnly::kRefuse, kOldBytes};
        SaveOutcome firstOutcome;
        SaveOutcome second;
        {
            const StepAction meanwhile(platform::step::kProbed, [&] {
                firstOutcome = WriteConfigFile(ConfigPath, first, loaded);
            });
            second = WriteConfigFile(ConfigPath, kNewLines, loaded);
        }
        EXPECT_TRUE(firstOutcome.saved);
        EXPECT_FALSE(second.saved);
        EXPECT_TRUE(second.changedMeanwhile);
        EXPECT_EQ(ReadFile(config), EncodeConfigLines(first));
        EXPECT_TRUE(recorder.notices.empty());
        if (linked) RemoveEntry(folder / "link.cfg");
    }
}

struct DirectCase {
    const char* name;
    ConfigLines lines;
    std::string bytes;
};

class DirectWriteTest : public WriterTest, public ::testing::WithParamInterface<DirectCase> {};

// Shorter content leaves nothing of the old behind; the folder holds nothing
// but the file afterwards.
TEST_P(DirectWriteTest, ReplacesTheContentExactly) {
    EXPECT_TRUE(WriteConfigFile(GetParam().lines));
    EXPECT_TRUE(recorder.notices.empty());
    EXPECT_EQ(ReadFile(config), GetParam().bytes);
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectWriteTest,
                         ::testing::Values(DirectCase{"Lines", kNewLines, kNewBytes},
                                           DirectCase{"NoLines", {}, ""},
                                           DirectCase{"OneLine", {u"a"}, "a\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The probe makes a file of its own and never touches one it did not make,
// whatever its name.
TEST_F(WriterTest, TheProbeLeavesTheUsersFilesAlone) {
    WriteFile(folder / "testdummyfile", "the user's own");
    EXPECT_TRUE(WriteConfigFile(kNewLines));
    EXPECT_EQ(ReadFile(config), kNewBytes);
    EXPECT_EQ(ReadFile(folder / "testdummyfile"), "the user's own");
    EXPECT_EQ(ListFolder(folder.path()), (std::vector<std::string>{"system.cfg", "testdummyfile"}));
}

// Content that the reader would refuse is never written, and content as
// large as the reader takes is.
TEST_F(WriterTest, ContentTooLargeToLoadIsRefusedBeforeAnything) {
    const ConfigLines lines = LargeContent(5);
    EXPECT_EQ(EncodeConfigLines(lines).size(), 20'971'517u);
    EXPECT_FALSE(WriteConfigFile(lines));
    EXPECT_EQ(recorder.notices,
              std::vector<std::string>{"Cannot save: the file would take 20,971,517 bytes, more "
                                       "than the 16,777,216 bytes (16 MiB) that a configuration "
                                       "file may have. Nothing was written."});
    EXPECT_EQ(ReadFile(config), kOldBytes);
    EXPECT_EQ(ListFolder(folder.path()), std::vector<std::string>{"system.cfg"});

    // As large as the reader takes is saved.
    recorder.notices.clear();
    EXPECT_TRUE(WriteConfigFile(LargeContent(4)));
    EXPECT_EQ(ReadFile(config).size(), kMaxConfigFileSize);
}

// The largest file the reader takes, with no break after its last line: the
// save adds one, and says by how much the file would then be too large.
TEST_F(WriterTest, AFileJustPastTheLimitIsNamedByItsExactSize) {
    std::string largest(kMaxConfigFileSize, 'k');
    largest.replace(0, 9, "a\r\nb\r\nc\r\n");
    WriteFile(config, largest);
    ConfigLines lines;
    ASSERT_TRUE(ReadConfigFile(lines));
    EXPECT_FALSE(WriteConfigFile(lines));
    EXPECT_EQ(recorder.notices,
              std::vector<std::string>{"Cannot save: the file would take 16,777,218 bytes, more "
                                       "than the 16,777,216 bytes (16 MiB) that a configuration "
                                       "file may have. Nothing was written."});
    EXPECT_EQ(ReadFile(config), largest);
}

TEST_F(WriterTest, AFileAnotherProgramHoldsIsLeftAlone) {
    {
        const HeldFile held(PathOf(config));
        EXPECT_FALSE(WriteConfigFile(kNewLines));
    }
    EXPECT_EQ(recorder.notices,
              std::vector<std::string>{kWriteAccess + ("Cannot open file \"" + config + "\". " +
                                                       SharingViolationSentence())});
    EXPECT_EQ(ReadFile(config), kOldBytes);
}

}  // namespace
