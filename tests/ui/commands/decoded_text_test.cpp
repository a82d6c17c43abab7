// What --decode writes: the window's lines, each ended by CR LF, in the code
// page's bytes or in UTF-8, also where it writes a file's decoded bytes as
// they are rather than through the window's lines.
#include "config/decoded_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_file.h"
#include "tests/support/stored_bytes.h"

namespace {

// The definition: the lines that a Load gives the window, joined with CR LF.
std::string WindowsText(std::string_view stored, bool utf8) {
    ConfigLines lines;
    DecodeConfigBytes(stored, lines);
    const std::u16string text = JoinConfigLines(lines);
    return utf8 ? ToUtf8(text) : ToAnsiText(text);
}

struct DecodedCase {
    const char* name;
    std::string plain;  // the file's text, stored complemented
};

void ExpectTheWindowsText(const std::vector<DecodedCase>& cases) {
    for (const DecodedCase& c : cases) {
        for (const bool utf8 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (utf8 ? ", UTF-8" : ""));
            const std::string stored = StoredBytes(c.plain);
            EXPECT_EQ(DecodedFileText(stored, utf8), WindowsText(stored, utf8));
        }
    }
}

// Long enough to be looked at many bytes at a time, with some left over.
const std::string kLong = "h1\r\nh2\r\nh3\r\n" + std::string(100, 'k') + "=1\r\n";

TEST(DecodedFileTextTest, IsTheWindowsLinesInTheCodePage) {
    ExpectTheWindowsText({
        {"lines ended by CR LF", "x\r\ny\r\nz\r\nAB=1\r\n"},
        {"empty", ""},
        {"one empty line", "\r\n"},
        {"header lines alone", "a\r\nb\r\nc\r\n"},
        {"a last line without a break", "x\r\ny\r\nz\r\nAB=1"},
        {"a lone LF", "x\r\ny\r\nz\r\nA\nB\r\n"},
        {"a lone CR", "x\r\ny\r\nz\r\nA\rB\r\n"},
        {"LF CR", "x\r\ny\r\nz\r\nA\n\rB\r\n"},
        {"a file that starts with LF", "\nx\r\ny\r\nz\r\n"},
        {"a body byte that reads as CR", "x\r\ny\r\nz\r\n\xF2=1\r\n"},
        {"a NUL", std::string("x\r\ny\r\nz\r\nA\0B\r\n", 15)},
        {"a letter outside ASCII", "x\r\ny\r\nz\r\n\xE9=\xFC\r\n"},
        {"a byte that code page 1252 leaves unmapped", "x\r\ny\r\nz\r\n\x81=1\r\n"},
        {"a long line", kLong},
        {"a lone LF near the end of a long text", kLong + "A\nB\r\n"},
        {"a letter outside ASCII near the end of a long text", kLong + "\xE9\r\n"},
        {"a lone LF near the start of a long text", "x\r\ny\r\nz\r\nA\nB\r\n" + kLong},
        {"a letter outside ASCII near the start of a long text", "x\r\ny\r\nz\r\n\xE9\r\n" + kLong},
    });
}

TEST(Cp1251DecodedFileTextTest, IsTheWindowsLinesInTheCodePage) {
    ExpectTheWindowsText({
        {"Russian letters", "\xf2\r\n\xf5\r\nc\r\n\xc8\xec\xff=\xe4\r\n"},
        {"the byte that code page 1251 leaves unmapped", "x\r\ny\r\nz\r\n\x98=1\r\n"},
        {"Russian near the end of a long text", kLong + "\xe4\r\n"},
        {"an unmapped byte near the start of a long text", "x\r\ny\r\nz\r\n\x98\r\n" + kLong},
    });
}

// A lead byte takes the byte after it: only pairs that read back as
// themselves may pass as they are.
TEST(Cp932DecodedFileTextTest, IsTheWindowsLinesInTheCodePage) {
    ExpectTheWindowsText({
        {"a pair", "x\r\ny\r\nz\r\n\x93\xfa=1\r\n"},
        {"a pair whose trail byte is ASCII", "x\r\ny\r\nz\r\n\x83\x5c=1\r\n"},
        {"a lead byte alone at the end of a line", "x\r\ny\r\nz\r\nA\x93\r\n"},
        {"half-width katakana", "x\r\ny\r\nz\r\n\xb1=1\r\n"},
        {"a backslash", "x\r\ny\r\nz\r\nC:\\x\r\n"},
    });
}

}  // namespace
