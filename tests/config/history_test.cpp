// The versions that saves keep of a file, the same on every system: what a
// save keeps, which versions a keep leaves (the clock handed in), and records
// that are not whole versions of the user's own, which are named once and
// never listed.
#include "config/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "file_tests.h"
#include "test_support.h"
#include "tests/support/test_environment.h"

#if !defined(_WIN32)
#include <unistd.h>

#include "test_support_posix.h"
#endif

namespace {

using namespace testing_support;

// Where this system keeps the user's records of saves.
#if defined(_WIN32)
constexpr const char* kStateVariable = "LOCALAPPDATA";
#else
constexpr const char* kStateVariable = "XDG_STATE_HOME";
#endif

constexpr std::int64_t kDay = 24 * 60 * 60;
// A fixed moment, so that ages are exact.
constexpr std::int64_t kStart = 1'800'000'000;

class HistoryTest : public ::testing::Test {
  protected:
    HistoryTest() {
        environment_.Set(kStateVariable, NativePath(folder_ / "state"));
        WriteFile(config_, kOldBytes);
    }

    std::vector<std::string> KeptContents() const {
        const history::Listing listing = history::ListVersions(path_);
        std::vector<std::string> contents;
        for (const history::Version& version : listing.versions)
            contents.push_back(history::ReadVersion(path_, version));
        return contents;
    }

    ScopedEnvironment environment_;
    TempFolder folder_;
    const std::string config_ = NativePath(folder_ / "game/system.cfg");
    const std::u16string path_ = U16(config_);
    NoticeRecorder recorder_;

  private:
    const bool madeGame_ = (MakeFolder(NativePath(folder_ / "game")), true);
};

// New bytes in the file where it is: it stays the user's own.
void Overwrite(const std::string& path, const std::string& bytes) {
    std::ofstream(PathOf(path), std::ios::binary | std::ios::trunc) << bytes;
}

std::string Content(int n) {
    return "h1\r\nh2\r\nh3\r\n" + std::string(1, static_cast<char>('a' + n % 26)) + "=" +
           std::to_string(n) + "\r\n";
}

// Each save keeps the bytes that it replaced, newest first; a save of the
// file as it is keeps nothing new.
TEST_F(HistoryTest, EachSaveKeepsWhatItReplaced) {
    const std::vector<std::string> saved = {Content(1), Content(2), Content(3)};
    for (const std::string& bytes : saved) {
        ConfigLines lines;
        DecodeConfigBytes(bytes, lines);
        ASSERT_TRUE(WriteConfigFile(path_, lines, {}).saved);
    }
    EXPECT_EQ(KeptContents(), (std::vector<std::string>{Content(2), Content(1), kOldBytes}));
    const history::Listing listing = history::ListVersions(path_);
    ASSERT_EQ(listing.versions.size(), 3u);
    EXPECT_EQ(listing.versions[0].number, 1);
    EXPECT_EQ(listing.versions[2].size, kOldBytes.size());
    EXPECT_TRUE(listing.skipped.empty());
    EXPECT_EQ(recorder_.notices, std::vector<std::string>{});

    EXPECT_EQ(history::KeepVersion(path_, Content(2), history::Now()),
              history::Kept::kSameAsNewest);
    EXPECT_EQ(KeptContents().size(), 3u);
    EXPECT_EQ(history::KeepVersion(path_, std::string(kMaxConfigFileSize + 1, 'x'), kStart),
              history::Kept::kTooLarge);
    EXPECT_EQ(KeptContents().size(), 3u);
}

// The versions of one file are its own: another file of the same name in
// another folder has none of them.
TEST_F(HistoryTest, AnotherFileHasNoneOfItsVersions) {
    ASSERT_EQ(history::KeepVersion(path_, Content(1), kStart), history::Kept::kKept);
    const std::string other = NativePath(folder_ / "system.cfg");
    WriteFile(other, kOldBytes);
    EXPECT_TRUE(history::ListVersions(U16(other)).versions.empty());
    EXPECT_EQ(KeptContents(), std::vector<std::string>{Content(1)});
}

// Which versions a keep leaves, with the clock given: at most 20, none past
// 90 days but the newest 3.
TEST_F(HistoryTest, AKeepLeavesAtMostTwentyAndNoneTooOldButTheNewestThree) {
    struct Step {
        int content;
        std::int64_t at;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;  // oldest first; the last one's clock prunes
        std::vector<int> left;    // newest first
    };
    std::vector<Step> twentyFive;
    for (int i = 0; i < 25; ++i) twentyFive.push_back({i, kStart + i});
    std::vector<int> twentyNewest;
    for (int i = 24; i >= 5; --i) twentyNewest.push_back(i);
    const Case cases[] = {
        {"25 versions: the oldest 5 go", twentyFive, twentyNewest},
        {"older than 90 days, past the newest 3",
         {{1, kStart},
          {2, kStart + 1},
          {3, kStart + 2},
          {4, kStart + 3},
          {5, kStart + 91 * kDay},
          {6, kStart + 91 * kDay + 1}},
         {6, 5, 4}},
        {"89 days old: all stay",
         {{1, kStart}, {2, kStart + 1}, {3, kStart + 2}, {4, kStart + 3}, {5, kStart + 89 * kDay}},
         {5, 4, 3, 2, 1}},
        // The same content again keeps nothing, and still prunes by its clock.
        {"all old: the newest 3 stay",
         {{1, kStart}, {2, kStart + 1}, {3, kStart + 2}, {4, kStart + 3}, {4, kStart + 200 * kDay}},
         {4, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Step& step : c.steps)
            history::KeepVersion(path_, Content(step.content), step.at);
        std::vector<std::string> expected;
        for (const int n : c.left) expected.push_back(Content(n));
        EXPECT_EQ(KeptContents(), expected);
        for (const history::Version& version : history::ListVersions(path_).versions)
            RemoveEntry(version.record);
    }
}

// Stands in the folder of the records under the name of one of the file's
// own, for a record that is not whole or not the user's.
struct BadRecordCase {
    const char* name;
    void (*spoil)(const std::string& record);
    const char* why;
};

// A record that is not a whole version of this user's is named once, with
// why, and never listed; the file's other versions are listed as they are.
TEST_F(HistoryTest, ARecordThatIsNotAWholeVersionIsNamedOnceAndNotListed) {
    const BadRecordCase cases[] = {
        {"a byte of the content changed",
         [](const std::string& record) {
             std::string bytes = ReadFile(record);
             bytes[bytes.size() - 3] ^= 0x20;
             Overwrite(record, bytes);
         },
         "it is damaged or of another program"},
        {"cut short",
         [](const std::string& record) {
             const std::string bytes = ReadFile(record);
             Overwrite(record, bytes.substr(0, bytes.size() - 5));
         },
         "it is damaged or of another program"},
        {"another program's file",
         [](const std::string& record) { Overwrite(record, "not a record\r\n"); },
         "it is damaged or of another program"},
        {"a link to a whole record",
         [](const std::string& record) {
             const std::string whole = record.substr(0, record.find_last_of("/\\")) + "-whole";
             WriteFile(whole, ReadFile(record));
             RemoveEntry(record);
             MakeFileLink(whole, record);
         },
         "it is a link"},
    };
    for (const BadRecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.why) == "it is a link" && !CanMakeFileLinks()) continue;
        ASSERT_EQ(history::KeepVersion(path_, Content(1), kStart), history::Kept::kKept);
        ASSERT_EQ(history::KeepVersion(path_, Content(2), kStart + 1), history::Kept::kKept);
        const history::Listing whole = history::ListVersions(path_);
        ASSERT_EQ(whole.versions.size(), 2u);
        const std::string spoilt = whole.versions[1].record;
        c.spoil(spoilt);

        const history::Listing listing = history::ListVersions(path_);
        ASSERT_EQ(listing.versions.size(), 1u);
        EXPECT_EQ(history::ReadVersion(path_, listing.versions[0]), Content(2));
        EXPECT_EQ(listing.skipped,
                  std::vector<std::u16string>{U16("The record \"" + spoilt +
                                                  "\" is not a kept version of this file and "
                                                  "was skipped: " +
                                                  c.why + ".")});
        EXPECT_THROW(history::ReadVersion(path_, whole.versions[1]), FileError);
        for (const std::string& name :
             ListFolder(NativePath(folder_ / "state/syscfg-editor/history")))
            RemoveEntry(NativePath(folder_ / ("state/syscfg-editor/history/" + name)));
    }
}

#if !defined(_WIN32)
// Another user's file under a record's name is never read as a version, even
// where it is whole: it may say anything of the user's file.
TEST_F(HistoryTest, AnotherUsersRecordIsNamedAndNotListed) {
    if (!RunningAsRoot()) GTEST_SKIP() << "a file of another user's needs root to be made";
    ASSERT_EQ(history::KeepVersion(path_, Content(1), kStart), history::Kept::kKept);
    const std::string record = history::ListVersions(path_).versions[0].record;
    ASSERT_EQ(::chown(record.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
    const history::Listing listing = history::ListVersions(path_);
    EXPECT_TRUE(listing.versions.empty());
    EXPECT_EQ(listing.skipped, std::vector<std::u16string>{
                                   U16("The record \"" + record +
                                       "\" is not a kept version of this file and was skipped: it "
                                       "belongs to another user.")});
}
#endif

}  // namespace
