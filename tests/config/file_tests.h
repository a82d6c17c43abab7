// The fixtures and texts that the tests of the reader and the writer share on
// every system.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/platform.h"
#include "test_support.h"
#include "tests/support/program_texts.h"

namespace testing_support {

// The program's texts (tests/support/program_texts.h) in UTF-8, as the
// recorder of notices and the errors have them.
inline const std::string kNotFound = program_texts::Utf8(program_texts::kFileNotFound);
inline const std::string kSaveNotFound = program_texts::Utf8(program_texts::kSaveFileNotFound);
inline const std::string kWriteAccess = program_texts::Utf8(program_texts::kWriteAccess);

// Three short header lines, then `count` body lines that each take 4 MiB less
// 3 bytes with their CR LF: four make a file of exactly 16 MiB, the most a
// configuration file may have, and five one of 20,971,517 bytes. A few long
// lines reach the limit as millions of short ones would, in a fraction of the
// time.
inline ConfigLines LargeContent(int count) {
    ConfigLines lines = {u"h1", u"h2", u"h3"};
    lines.insert(lines.end(), count, std::u16string(4 * 1024 * 1024 - 5, u'k'));
    return lines;
}

// A path, its folder and name, and the two joined back: the one meaning that
// both systems' writers build their files' names by. Each system has its own
// rows.
struct PathCase {
    std::u16string_view path;
    std::u16string_view folder;
    std::u16string_view name;
    std::u16string_view joined;
};

inline void ExpectFolderNameAndJoin(const std::vector<PathCase>& cases) {
    for (const PathCase& c : cases) {
        SCOPED_TRACE(ToUtf8(c.path));
        EXPECT_EQ(platform::FolderOf(c.path), c.folder);
        EXPECT_EQ(platform::NameOf(c.path), c.name);
        EXPECT_EQ(platform::JoinPath(platform::FolderOf(c.path), platform::NameOf(c.path)),
                  c.joined);
    }
}

// Encoded content of about `size` bytes, realistic and different for each
// `seed`: a three-line header and key = "value" lines.
inline std::string ConfigBytes(std::size_t size, int seed) {
    ConfigLines lines = {u"-- Aion client settings --", u"version = 4.7",
                         u"edition " + U16(std::to_string(seed))};
    std::size_t total = 0;
    for (int i = 0; total < size; ++i) {
        const std::u16string line = u"g_option_" + U16(std::to_string(i)) + u" = \"" +
                                    U16(std::to_string((i * 7919 + seed * 104729) % 100000)) +
                                    u"\"";
        total += line.size() + 2;
        lines.push_back(line);
    }
    return EncodeConfigLines(lines);
}

inline ConfigLines DecodedLines(const std::string& bytes) {
    ConfigLines lines;
    DecodeConfigBytes(bytes, lines);
    return lines;
}

inline const ConfigLines kNewLines = {u"x", u"y", u"z", u"AB=1"};
inline const std::string kNewBytes = program_texts::kStoredFile;
inline const std::string kOldBytes = "old\r\nfile\r\nthat is longer\r\n\x90\x93\x8B\r\n";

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
