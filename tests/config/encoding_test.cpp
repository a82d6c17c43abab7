// The byte format and the conversions between lines, text and bytes. This
// binary runs with LC_ALL=C, so the ANSI code page is 1252, except where a
// test names a code page itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "config/codepage.h"
#include "config/codepage_posix.h"
#include "config/config_file.h"
#include "config/platform.h"
#include "test_support.h"

namespace {

using testing_support::PrintTo;
using testing_support::U16;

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
                 Bytes({0x0D, 0x0D, 0x0D, 0x0D, 0x0A})}),
    [](const auto& info) { return std::string(info.param.name); });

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
        RoundTripCase{"CrLfFileUnchanged", "a\r\nb\r\nc\r\n" + FlipConfigBytes("\r\nd=1\r\n"),
                      "a\r\nb\r\nc\r\n" + FlipConfigBytes("\r\nd=1\r\n")},
        RoundTripCase{"LastLineGainsItsBreak", "a\r\n", "a\r\n"},
        RoundTripCase{"NoFinalBreak", "a", "a\r\n"},
        // Bare LFs gain CRs, which moves the body to the fourth line.
        RoundTripCase{"BareLfHeaderOnly", "a\nb\nc\nd\n", FlipConfigBytes("a\r\nb\r\nc\r\nd\r\n")},
        // Every byte of the code page survives, those it leaves undefined too.
        RoundTripCase{"UndefinedCp1252Bytes", Bytes({0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x0D, 0x0A}),
                      Bytes({0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x0D, 0x0A})},
        RoundTripCase{
            "NulInHeaderAndFfInBody",
            Bytes({0x61, 0x00, 0x62, 0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A, 0xFF, 0x9E, 0x0D, 0x0A}),
            Bytes({0x61, 0x00, 0x62, 0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A, 0xFF, 0x9E, 0x0D, 0x0A})},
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

struct AnsiCase {
    const char* name;
    unsigned codePage;
    std::u16string text;
    std::string ansi;
};

class AnsiTest : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiTest, ConvertsBothWays) {
    const AnsiCase& c = GetParam();
    EXPECT_EQ(codepage::WideToAnsi(c.text, c.codePage), c.ansi);
    EXPECT_EQ(codepage::AnsiToWide(c.ansi, c.codePage), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnsiTest,
    ::testing::Values(AnsiCase{"Cp1252Latin", 1252, u"caf\u00E9 \u20AC", "caf\xE9 \x80"},
                      AnsiCase{"Cp1252Undefined", 1252, u"\u0081\u008D", "\x81\x8D"},
                      AnsiCase{"NulPassesThrough", 1252, std::u16string(u"a\0b", 3),
                               std::string("a\0b", 3)},
                      AnsiCase{"Cp1251Cyrillic", 1251, u"\u041F\u0440\u0438", "\xCF\xF0\xE8"},
                      AnsiCase{"Cp1250Polish", 1250, u"\u0141\u00F3d\u017A",
                               "\xA3\xF3"
                               "d\x9F"},
                      AnsiCase{"Cp1253Greek", 1253, u"\u03A9", "\xD9"},
                      AnsiCase{"Cp932Japanese", 932, u"\u65E5\u672C", "\x93\xFA\x96\x7B"},
                      AnsiCase{"Cp949Korean", 949, u"\uD55C", "\xC7\xD1"},
                      AnsiCase{"Cp936Chinese", 936, u"\u4E2D", "\xD6\xD0"},
                      AnsiCase{"Cp950Chinese", 950, u"\u4E2D", "\xA4\xA4"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnsiTest, EveryByteSurvivesARoundTripInEverySingleByteCodePage) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    for (unsigned cp : {874u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u}) {
        EXPECT_EQ(codepage::WideToAnsi(codepage::AnsiToWide(all, cp), cp), all)
            << "code page " << cp;
    }
}

TEST(AnsiTest, InvalidDoubleByteSequencesSurviveARoundTrip) {
    // A lead byte without its trail byte, a byte no sequence starts with, and
    // a lead byte cut off at the end.
    const std::string bytes = "a\x81 b\xFF\x93\xFA\x93";
    for (unsigned cp : {932u, 936u, 949u, 950u}) {
        EXPECT_EQ(codepage::WideToAnsi(codepage::AnsiToWide(bytes, cp), cp), bytes)
            << "code page " << cp;
    }
}

TEST(AnsiTest, CharactersTheCodePageLacksAreReplacedSilently) {
    EXPECT_EQ(ToAnsiText(u"\u4E2D=1"), "?=1");
    EXPECT_EQ(ToAnsiText(u"\U0001F600"), "??");
    EXPECT_EQ(codepage::WideToAnsi(u"\u00E9", 1251).size(), 1u);
}

struct LocaleCase {
    const char* locale;
    unsigned codePage;
};

void PrintTo(const LocaleCase& c, std::ostream* out) {
    *out << '"' << c.locale << '"';
}

class LocaleTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleTest, MapsLikeWindows) {
    EXPECT_EQ(platform::CodePageForLocale(GetParam().locale), GetParam().codePage);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleTest,
    ::testing::Values(
        LocaleCase{"C", 1252}, LocaleCase{"POSIX", 1252}, LocaleCase{"", 1252},
        LocaleCase{"C.UTF-8", 1252}, LocaleCase{"en_US.UTF-8", 1252},
        LocaleCase{"de_DE@euro", 1252}, LocaleCase{"ru_RU.UTF-8", 1251}, LocaleCase{"ru", 1251},
        LocaleCase{"uk_UA", 1251}, LocaleCase{"pl_PL.UTF-8", 1250}, LocaleCase{"cs_CZ", 1250},
        LocaleCase{"hu_HU", 1250}, LocaleCase{"sr_RS@latin", 1250}, LocaleCase{"sr_RS", 1251},
        LocaleCase{"el_GR.UTF-8", 1253}, LocaleCase{"tr_TR", 1254}, LocaleCase{"he_IL", 1255},
        LocaleCase{"ar_EG", 1256}, LocaleCase{"lt_LT", 1257}, LocaleCase{"lv_LV", 1257},
        LocaleCase{"et_EE", 1257}, LocaleCase{"vi_VN", 1258}, LocaleCase{"th_TH.UTF-8", 874},
        LocaleCase{"ja_JP.UTF-8", 932}, LocaleCase{"zh_CN.UTF-8", 936}, LocaleCase{"zh_SG", 936},
        LocaleCase{"ko_KR.EUC-KR", 949}, LocaleCase{"zh_TW.UTF-8", 950}, LocaleCase{"zh_HK", 950},
        // Only whole language codes count: "rus" is not "ru".
        LocaleCase{"rus", 1252}, LocaleCase{"kok_IN", 1252}),
    [](const auto& info) {
        std::string name = *info.param.locale ? info.param.locale : "Empty";
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// CTest runs this once per locale; SYSCFG_EXPECTED_CODE_PAGE says what that
// locale must give.
TEST(SystemCodePage, FollowsTheLocaleEnvironment) {
    const char* expected = std::getenv("SYSCFG_EXPECTED_CODE_PAGE");
    ASSERT_NE(expected, nullptr) << "run through CTest, which sets SYSCFG_EXPECTED_CODE_PAGE";
    EXPECT_EQ(AnsiCodePage(), static_cast<unsigned>(std::stoul(expected)));
}

TEST(Utf8Test, ConvertsBothWays) {
    const std::u16string text = u"a\u00E9\u4E2D\U0001F600";
    EXPECT_EQ(ToUtf8(text), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
}

TEST(Utf8Test, MalformedInputBecomesReplacementCharacters) {
    EXPECT_EQ(FromUtf8("a\xFF"
                       "b"),
              u"a\uFFFDb");
    EXPECT_EQ(FromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
    EXPECT_EQ(FromUtf8("\xE4\xB8"), u"\uFFFD\uFFFD");  // cut short
    EXPECT_EQ(ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");    // lone surrogate
}

}  // namespace
