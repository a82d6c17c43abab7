// The fixtures and texts that the tests of the reader and the writer share on
// every system.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_file.h"
#include "test_support.h"

namespace testing_support {

inline constexpr const char* kNotFound =
    "system.cfg file not found, make sure Aion path is correctly set";

inline const ConfigLines kNewLines = {u"x", u"y", u"z", u"AB=1"};
inline const std::string kNewBytes = "x\r\ny\r\nz\r\n\xBE\xBD\xC2\xCE\r\n";
inline const std::string kOldBytes = "old\r\nfile\r\nthat is longer\r\n\x90\x93\x8B\r\n";

inline constexpr const char* kWriteAccess =
    "Can't get write access to system.cfg file. Try running Kestrel as admin. Err = ";
inline constexpr const char* kNoDirectAccess =
    "Can't get direct write access to Aion folder.\r\nPlease confirm you want to overwrite in "
    "the following step";
inline constexpr const char* kCannotContinue = "Fatal error, cannot conitnue: ";
inline constexpr const char* kMoveFailed = "Fatal error, movefile failed or was cancelled";

// The message of a move that failed and left the user's text in `copy`,
// with the reason the move gave, if any.
inline std::string MoveFailedKeeping(const std::string& copy, const std::string& reason = {}) {
    return std::string(kMoveFailed) + (reason.empty() ? "" : "\r\n" + reason) +
           "\r\nThe saved text is kept in \"" + copy + "\", ready to be copied over the file.";
}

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

// A configuration file with old content, ready to be saved over.
class WriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        config = folder / "system.cfg";
        WriteFile(config, kOldBytes);
        ConfigPath = U16(config);
    }
    void TearDown() override { ConfigPath.clear(); }

    TempFolder folder;
    std::string config;
    NoticeRecorder recorder;
};

}  // namespace testing_support
