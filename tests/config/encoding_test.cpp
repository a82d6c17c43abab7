// The byte format and the conversions between lines, text and bytes. This
// binary runs with LC_ALL=C, so the ANSI code page is 1252, except where a
// test names a code page itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "config/config_file.h"
#include "test_support.h"
#include "tests/support/stored_bytes.h"

namespace {

using testing_support::PrintTo;

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

struct FlipCase {
    const char* name;
    std::string input;
    std::string expected;
};

class FlipTest : public ::testing::TestWithParam<FlipCase> {};

TEST_P(FlipTest, FlipsTheBodyAndIsItsOwnInverse) {
    const FlipCase& c = GetParam();
    EXPECT_EQ(FlipConfigBytes(c.input), c.expected);
    std::string inPlace = c.input;
    FlipConfigBytesInPlace(inPlace);
    EXPECT_EQ(inPlace, c.expected);
    // Stored 0xF2 and 0xF5 become real line breaks, which flip to themselves.
    if (c.input.find_first_of("\xF2\xF5") == std::string::npos) {
        EXPECT_EQ(FlipConfigBytes(c.expected), c.input);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlipTest,
    ::testing::Values(
        FlipCase{"Empty", "", ""},
        FlipCase{"FewerThanThreeCrsStayPlain", Bytes({0x61, 0x0D, 0xF2, 0xF5, 0xFF, 0x0D, 0x00}),
                 Bytes({0x61, 0x0D, 0xF2, 0xF5, 0xFF, 0x0D, 0x00})},
        FlipCase{"LoneLfsDoNotCount", "a\nb\nc\nd\ne", "a\nb\nc\nd\ne"},
        FlipCase{"ThreeCrsAlone", "\r\r\r", "\r\r\r"},
        FlipCase{"ByteRightAfterThirdCr", Bytes({0x61, 0x0D, 0x62, 0x0D, 0x63, 0x0D, 0x9E}),
                 Bytes({0x61, 0x0D, 0x62, 0x0D, 0x63, 0x0D, 0x61})},
        FlipCase{"WorkedExample",
                 Bytes({0x78, 0x0D, 0x0A, 0x79, 0x0D, 0x0A, 0x7A, 0x0D, 0x0A, 0x41, 0x42, 0x3D,
                        0x31, 0x0D, 0x0A}),
                 Bytes({0x78, 0x0D, 0x0A, 0x79, 0x0D, 0x0A, 0x7A, 0x0D, 0x0A, 0xBE, 0xBD, 0xC2,
                        0xCE, 0x0D, 0x0A})},
        FlipCase{"BodyKeepsCrLfAndFlipsNulAndFf", Bytes({0x0D, 0x0D, 0x0D, 0x00, 0xFF, 0x0A, 0x0D}),
                 Bytes({0x0D, 0x0D, 0x0D, 0xFF, 0x00, 0x0A, 0x0D})},
        // The complements of CR and LF become line breaks for good.
        FlipCase{"StoredF2AndF5BecomeCrAndLf", Bytes({0x0D, 0x0D, 0x0D, 0xF2, 0xF5}),
                 Bytes({0x0D, 0x0D, 0x0D, 0x0D, 0x0A})},
        // Past the blocks that the flip takes at a time, with some left over.
        FlipCase{"LongBody", "\r\r\r" + std::string(150, 'a') + "\r\n" + std::string(50, 'b'),
                 "\r\r\r" + std::string(150, '\x9E') + "\r\n" + std::string(50, '\x9D')}),
    [](const auto& info) { return std::string(info.param.name); });

// From 1 MiB of body on, the flip takes sixteen bytes a step and writes
// them straight to memory, from the first byte of the result that lies on a
// multiple of 16. Each input holds every byte value, with CR, LF and their
// complements 0xF2 and 0xF5 spread through the body; it starts one byte past
// a multiple of 16 in memory, its body starts at several places of a step,
// and it ends with a part step or on a whole one. The rule of the tests
// flips it one byte at a time.
TEST(LargeFlipTest, FlipsAsTheRuleDoesOneByteAtATime) {
    constexpr std::size_t kMiB = 1024 * 1024;
    for (const std::string header :
         {"\r\r\r", "x\r\ny\r\nzz\r", "head\r\nlines\r\n3\r\n\r", "sixteen\r\nbytes\r\r"}) {
        for (const std::size_t bodySize : {kMiB, kMiB + 37}) {
            SCOPED_TRACE(testing::Message()
                         << "body from " << header.size() << ", " << bodySize << " bytes of it");
            std::string buffer = " " + header;
            for (std::size_t i = 0; i < bodySize; ++i) {
                char byte = static_cast<char>((i * 131 + i / 256) & 0xFF);
                if (i % 97 == 5) byte = '\r';
                if (i % 89 == 7) byte = '\n';
                if (i % 83 == 11) byte = '\xF2';
                if (i % 79 == 13) byte = '\xF5';
                buffer += byte;
            }
            const std::string_view plain = std::string_view(buffer).substr(1);
            const std::string expected = StoredBytes(plain);
            const std::string flipped = FlipConfigBytes(plain);
            // The first place that differs, rather than two megabytes.
            const auto differ =
                std::mismatch(flipped.begin(), flipped.end(), expected.begin(), expected.end());
            EXPECT_EQ(flipped.size(), expected.size());
            EXPECT_TRUE(differ.first == flipped.end())
                << "differs at byte " << (differ.first - flipped.begin());
        }
    }
}

struct SplitCase {
    const char* name;
    std::u16string text;
    ConfigLines lines;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, SplitsAtEveryKindOfBreak) {
    ConfigLines lines = {u"left over"};
    SplitConfigText(GetParam().text, lines);
    EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTest,
    ::testing::Values(SplitCase{"Empty", u"", {}}, SplitCase{"NoBreak", u"x", {u"x"}},
                      SplitCase{"TrailingCrLf", u"x\r\n", {u"x"}},
                      SplitCase{"TwoTrailingCrLf", u"x\r\n\r\n", {u"x", u""}},
                      SplitCase{"LoneCrAndLoneLf", u"a\rb\nc", {u"a", u"b", u"c"}},
                      SplitCase{"LfCrIsTwoBreaks", u"a\n\rb", {u"a", u"", u"b"}},
                      SplitCase{"CrCrLfIsTwoBreaks", u"a\r\r\nb", {u"a", u"", u"b"}},
                      SplitCase{"SingleCrLf", u"\r\n", {u""}},
                      SplitCase{"ThreeCrs", u"\r\r\r", {u"", u"", u""}},
                      SplitCase{"NulStaysInItsLine",
                                std::u16string(u"a\0b\r\nc", 6),
                                {std::u16string(u"a\0b", 3), u"c"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JoinTest, EveryLineEndsInCrLf) {
    EXPECT_EQ(JoinConfigLines({}), u"");
    EXPECT_EQ(JoinConfigLines({u""}), u"\r\n");
    EXPECT_EQ(JoinConfigLines({u"x", u"", u"y"}), u"x\r\n\r\ny\r\n");
}

TEST(EncodeTest, WorkedExample) {
    const std::string stored = Bytes(
        {0x78, 0x0D, 0x0A, 0x79, 0x0D, 0x0A, 0x7A, 0x0D, 0x0A, 0xBE, 0xBD, 0xC2, 0xCE, 0x0D, 0x0A});
    EXPECT_EQ(EncodeConfigLines({u"x", u"y", u"z", u"AB=1"}), stored);
    ConfigLines lines;
    DecodeConfigBytes(stored, lines);
    EXPECT_EQ(lines, (ConfigLines{u"x", u"y", u"z", u"AB=1"}));
}

TEST(EncodeTest, NothingEncodesToNothing) {
    EXPECT_EQ(EncodeConfigLines({}), "");
    ConfigLines lines = {u"stale"};
    DecodeConfigBytes("", lines);
    EXPECT_TRUE(lines.empty());
}

// What a load followed by a save makes of a file's bytes.
struct RoundTripCase {
    const char* name;
    std::string file;
    std::string saved;
};

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, LoadThenSave) {
    ConfigLines lines;
    DecodeConfigBytes(GetParam().file, lines);
    EXPECT_EQ(EncodeConfigLines(lines), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTripTest,
    ::testing::Values(
        RoundTripCase{"CrLfFileUnchanged", StoredBytes("a\r\nb\r\nc\r\n\r\nd=1\r\n"),
                      StoredBytes("a\r\nb\r\nc\r\n\r\nd=1\r\n")},
        RoundTripCase{"LastLineGainsItsBreak", "a\r\n", "a\r\n"},
        RoundTripCase{"NoFinalBreak", "a", "a\r\n"},
        // Bare LFs gain CRs, which moves the body to the fourth line.
        RoundTripCase{"BareLfHeaderOnly", "a\nb\nc\nd\n", StoredBytes("a\r\nb\r\nc\r\nd\r\n")},
        // Every byte of the code page survives, those it leaves undefined too.
        RoundTripCase{"UndefinedCp1252Bytes", Bytes({0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x0D, 0x0A}),
                      Bytes({0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x0D, 0x0A})},
        RoundTripCase{
            "NulInHeaderAndFfInBody",
            Bytes({0x61, 0x00, 0x62, 0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A, 0xFF, 0x9E, 0x0D, 0x0A}),
            Bytes({0x61, 0x00, 0x62, 0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A, 0xFF, 0x9E, 0x0D, 0x0A})},
        // The third CR falls inside a line, without an LF after it: the body
        // starts right after it, its very first byte complemented.
        RoundTripCase{"ThirdCrInsideALine", StoredBytes("a\r\nb\r\nc\rd=1\r\n"),
                      StoredBytes("a\r\nb\r\nc\r\nd=1\r\n")},
        // Right after the third CR, a stored 0xF5 is the body's LF: with the
        // CR before it, one line break.
        RoundTripCase{
            "ThirdCrThenAStoredLf",
            Bytes({0x61, 0x0D, 0x0A, 0x62, 0x0D, 0x0A, 0x63, 0x0D, 0xF5, 0x87, 0x0D, 0x0A}),
            StoredBytes("a\r\nb\r\nc\r\nx\r\n")},
        RoundTripCase{
            "StoredF2IsALineBreak", Bytes({0x0D, 0x0D, 0x0D, 0x9E, 0xF2, 0x9E}),
            Bytes({0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A, 0x9E, 0x0D, 0x0A, 0x9E, 0x0D, 0x0A})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeTest, InsertingALineAtTheTopMovesTheBody) {
    EXPECT_EQ(EncodeConfigLines({u"new", u"a", u"b", u"c"}), "new\r\na\r\nb\r\n\x9C\r\n");
}

TEST(EncodeTest, BodyCharactersWhoseBytesAreF2AndF5BecomeLineBreaks) {
    // ò and õ are 0xF2 and 0xF5 in 1252: stored as bare CR and LF.
    EXPECT_EQ(EncodeConfigLines({u"", u"", u"", u"\u00F2\u00F5"}),
              Bytes({0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A}));
}

TEST(Utf8Test, ConvertsBothWays) {
    const std::u16string text = u"a\u00E9\u4E2D\U0001F600";
    EXPECT_EQ(ToUtf8(text), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
}

// A Linux file name may hold any bytes: each one that is not part of UTF-8
// comes back as itself, so that the path names the same file and no other.
TEST(Utf8Test, BytesThatAreNotUtf8ComeBackUnchanged) {
    const struct {
        const char* name;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"a lone byte",
         "a\xFF"
         "b",
         u"a\xDCFF"
         u"b"},
        {"an overlong form", "\xC0\xAF", u"\xDCC0\xDCAF"},
        {"a sequence cut short", "\xE4\xB8", u"\xDCE4\xDCB8"},
        {"a surrogate's own form", "\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},
        {"U+FFFD itself", "\xEF\xBF\xBD", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FromUtf8(c.bytes), c.text);
        EXPECT_EQ(ToUtf8(c.text), c.bytes);
    }
    // Other lone surrogates are no bytes of a name.
    EXPECT_EQ(ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(ToUtf8(u"\xDC7F"), "\xEF\xBF\xBD");
}

TEST(Utf8Test, MessagesShowSuchBytesReadably) {
    EXPECT_EQ(ReadableText(FromUtf8("/games/a\xFF\xC0/system.cfg \xF0\x9F\x98\x80")),
              u"/games/a\\xFF\\xC0/system.cfg \U0001F600");
}

}  // namespace
