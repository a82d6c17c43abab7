// What --decode writes: the window's lines, each ended by CR LF, in the code
// page's bytes or in UTF-8, also where it writes a file's decoded bytes as
// they are rather than through the window's lines. Each case writes out the
// text expected, so that a fault shared by the decoder and --decode shows.
#include "config/decoded_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/stored_bytes.h"

namespace {

struct DecodedCase {
    const char* name;
    std::string plain;  // the file's text, stored complemented
    std::string text;   // what --decode writes in the code page
    std::string utf8;   // and in UTF-8
};

// A case whose text is ASCII: the same bytes either way.
DecodedCase Ascii(const char* name, std::string plain, std::string text) {
    return {name, std::move(plain), text, text};
}

void ExpectTheText(const std::vector<DecodedCase>& cases) {
    for (const DecodedCase& c : cases) {
        for (const bool utf8 : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (utf8 ? ", UTF-8" : ""));
            EXPECT_EQ(DecodedFileText(StoredBytes(c.plain), utf8), utf8 ? c.utf8 : c.text);
        }
    }
}

// Long enough to be looked at many bytes at a time, with some left over.
const std::string kLong = "h1\r\nh2\r\nh3\r\n" + std::string(100, 'k') + "=1\r\n";
const std::string kHeader = "x\r\ny\r\nz\r\n";

TEST(DecodedFileTextTest, IsTheWindowsLinesInTheCodePage) {
    ExpectTheText({
        Ascii("lines ended by CR LF", kHeader + "AB=1\r\n", kHeader + "AB=1\r\n"),
        Ascii("empty", "", ""),
        Ascii("one empty line", "\r\n", "\r\n"),
        Ascii("header lines alone", "a\r\nb\r\nc\r\n", "a\r\nb\r\nc\r\n"),
        Ascii("a last line without a break", kHeader + "AB=1", kHeader + "AB=1\r\n"),
        Ascii("a lone LF", kHeader + "A\nB\r\n", kHeader + "A\r\nB\r\n"),
        Ascii("a lone CR", kHeader + "A\rB\r\n", kHeader + "A\r\nB\r\n"),
        Ascii("LF CR", kHeader + "A\n\rB\r\n", kHeader + "A\r\n\r\nB\r\n"),
        Ascii("a file that starts with LF", "\n" + kHeader, "\r\n" + kHeader),
        // Stored as 0x0D, a CR of the body.
        Ascii("a body byte that reads as CR", kHeader + "\xF2=1\r\n", kHeader + "\r\n=1\r\n"),
        Ascii("a NUL", kHeader + std::string("A\0B\r\n", 5), kHeader + std::string("A\0B\r\n", 5)),
        {"a letter outside ASCII", kHeader + "\xE9=\xFC\r\n", kHeader + "\xE9=\xFC\r\n",
         kHeader + "\xC3\xA9=\xC3\xBC\r\n"},
        {"a byte that code page 1252 leaves unmapped", kHeader + "\x81=1\r\n",
         kHeader + "\x81=1\r\n", kHeader + "\xC2\x81=1\r\n"},
        Ascii("a long line", kLong, kLong),
        Ascii("a lone LF near the end of a long text", kLong + "A\nB\r\n", kLong + "A\r\nB\r\n"),
        {"a letter outside ASCII near the end of a long text", kLong + "\xE9\r\n",
         kLong + "\xE9\r\n", kLong + "\xC3\xA9\r\n"},
        Ascii("a lone LF near the start of a long text", kHeader + "A\nB\r\n" + kLong,
              kHeader + "A\r\nB\r\n" + kLong),
        {"a letter outside ASCII near the start of a long text", kHeader + "\xE9\r\n" + kLong,
         kHeader + "\xE9\r\n" + kLong, kHeader + "\xC3\xA9\r\n" + kLong},
    });
}

TEST(Cp1251DecodedFileTextTest, IsTheWindowsLinesInTheCodePage) {
    ExpectTheText({
        // т, х, c; Имя=д
        {"Russian letters", "\xF2\r\n\xF5\r\nc\r\n\xC8\xEC\xFF=\xE4\r\n",
         "\xF2\r\n\xF5\r\nc\r\n\xC8\xEC\xFF=\xE4\r\n",
         "\xD1\x82\r\n\xD1\x85\r\nc\r\n\xD0\x98\xD0\xBC\xD1\x8F=\xD0\xB4\r\n"},
        {"the byte that code page 1251 leaves unmapped", kHeader + "\x98=1\r\n",
         kHeader + "\x98=1\r\n", kHeader + "\xC2\x98=1\r\n"},
        {"Russian near the end of a long text", kLong + "\xE4\r\n", kLong + "\xE4\r\n",
         kLong + "\xD0\xB4\r\n"},
        {"an unmapped byte near the start of a long text", kHeader + "\x98\r\n" + kLong,
         kHeader + "\x98\r\n" + kLong, kHeader + "\xC2\x98\r\n" + kLong},
    });
}

// A lead byte takes the byte after it: only pairs that read back as
// themselves may pass as they are.
TEST(Cp932DecodedFileTextTest, IsTheWindowsLinesInTheCodePage) {
    ExpectTheText({
        // 日 (U+65E5)
        {"a pair", kHeader + "\x93\xFA=1\r\n", kHeader + "\x93\xFA=1\r\n",
         kHeader + "\xE6\x97\xA5=1\r\n"},
        // ソ (U+30BD)
        {"a pair whose trail byte is ASCII", kHeader + "\x83\x5C=1\r\n", kHeader + "\x83\x5C=1\r\n",
         kHeader + "\xE3\x82\xBD=1\r\n"},
        // It travels as a lone low surrogate, which UTF-8 writes as the byte.
        {"a lead byte alone at the end of a line", kHeader + "A\x93\r\n", kHeader + "A\x93\r\n",
         kHeader + "A\x93\r\n"},
        // ｱ (U+FF71)
        {"half-width katakana", kHeader + "\xB1=1\r\n", kHeader + "\xB1=1\r\n",
         kHeader + "\xEF\xBD\xB1=1\r\n"},
        Ascii("a backslash", kHeader + "C:\\x\r\n", kHeader + "C:\\x\r\n"),
    });
}

}  // namespace
