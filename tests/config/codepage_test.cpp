// The conversions between UTF-16 and the ANSI code pages. The tables behind
// them come from iconv on Linux and from MultiByteToWideChar and
// WideCharToMultiByte on Windows; this one table of cases runs on both
// builds, so both convert alike.
#include "config/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_file.h"
#include "test_support.h"

namespace {

using testing_support::PrintTo;

struct CodePageCase {
    const char* name;
    unsigned codePage;
    std::u16string text;
    // What the text is stored as.
    std::string bytes;
    // What those bytes read back as: the text itself, unless the code page
    // lacks a character and stores something close instead.
    std::u16string readBack;
};

class CodePageTest : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageTest, ConvertsAlikeOnEverySystem) {
    const CodePageCase& c = GetParam();
    EXPECT_EQ(codepage::WideToAnsi(c.text, c.codePage), c.bytes);
    EXPECT_EQ(codepage::AnsiToWide(c.bytes, c.codePage), c.readBack);
    // The bytes survive a load and a save whatever they are.
    EXPECT_EQ(codepage::WideToAnsi(codepage::AnsiToWide(c.bytes, c.codePage), c.codePage), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageTest,
    ::testing::Values(
        // Western European.
        CodePageCase{"Cp1252Latin", 1252, u"caf\u00E9 \u20AC\u2014", "caf\xE9 \x80\x97",
                     u"caf\u00E9 \u20AC\u2014"},
        CodePageCase{"Cp1252Undefined", 1252, u"\u0081\u008D\u008F\u0090\u009D",
                     "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
        CodePageCase{"Cp1252BestFit", 1252, u"\u0101\u0107", "ac", u"ac"},
        CodePageCase{"Cp1252Lacks", 1252, u"\u4E2D\u0416", "??", u"??"},
        CodePageCase{"Cp1252NulPassesThrough", 1252, std::u16string(u"a\0b", 3),
                     std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        // Cyrillic.
        CodePageCase{"Cp1251Cyrillic", 1251, u"\u041F\u0440\u0438\u0432\u0435\u0442",
                     "\xCF\xF0\xE8\xE2\xE5\xF2", u"\u041F\u0440\u0438\u0432\u0435\u0442"},
        CodePageCase{"Cp1251YoAndEuro", 1251, u"\u0401\u0451\u20AC", "\xA8\xB8\x88",
                     u"\u0401\u0451\u20AC"},
        CodePageCase{"Cp1251Undefined", 1251, u"\u0098", "\x98", u"\u0098"},
        // Not 0xE9, which is a Cyrillic letter here.
        CodePageCase{"Cp1251BestFit", 1251, u"\u00E9", "e", u"e"},
        CodePageCase{"Cp1251Lacks", 1251, u"\u4E2D", "?", u"?"},
        // Japanese: single bytes, pairs whose trail byte is an ASCII one, and
        // halfwidth katakana in one byte.
        CodePageCase{"Cp932Kanji", 932, u"\u65E5\u672C\u8A9E", "\x93\xFA\x96\x7B\x8C\xEA",
                     u"\u65E5\u672C\u8A9E"},
        CodePageCase{"Cp932TrailByteIsBackslash", 932, u"\u30BD\u8868", "\x83\x5C\x95\x5C",
                     u"\u30BD\u8868"},
        CodePageCase{"Cp932HalfwidthKatakana", 932, u"\uFF71\uFF72", "\xB1\xB2", u"\uFF71\uFF72"},
        CodePageCase{"Cp932MixedWithAscii", 932, u"a=\u3042;", "a=\x82\xA0;", u"a=\u3042;"},
        CodePageCase{"Cp932CircledDigit", 932, u"\u2460", "\x87\x40", u"\u2460"},
        CodePageCase{"Cp932BestFit", 932, u"\u00E9", "e", u"e"},
        CodePageCase{"Cp932Lacks", 932, u"\uD55C", "?", u"?"},
        // The other code pages that Windows gives a locale.
        CodePageCase{"Cp1250Polish", 1250, u"\u0141\u00F3d\u017A", "\xA3\xF3\x64\x9F",
                     u"\u0141\u00F3d\u017A"},
        CodePageCase{"Cp1253Greek", 1253, u"\u03A9", "\xD9", u"\u03A9"},
        CodePageCase{"Cp949Korean", 949, u"\uD55C", "\xC7\xD1", u"\uD55C"},
        CodePageCase{"Cp936Chinese", 936, u"\u4E2D", "\xD6\xD0", u"\u4E2D"},
        CodePageCase{"Cp950Chinese", 950, u"\u4E2D", "\xA4\xA4", u"\u4E2D"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodePageTest, EveryByteSurvivesARoundTripInEverySingleByteCodePage) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    for (unsigned cp : {874u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u}) {
        EXPECT_EQ(codepage::WideToAnsi(codepage::AnsiToWide(all, cp), cp), all)
            << "code page " << cp;
    }
}

TEST(CodePageTest, InvalidDoubleByteSequencesSurviveARoundTrip) {
    // A lead byte without its trail byte, a byte no sequence starts with, and
    // a lead byte cut off at the end.
    const std::string bytes = "a\x81 b\xFF\x93\xFA\x93";
    for (unsigned cp : {932u, 936u, 949u, 950u}) {
        EXPECT_EQ(codepage::WideToAnsi(codepage::AnsiToWide(bytes, cp), cp), bytes)
            << "code page " << cp;
    }
}

// No system converts a code page that does not exist: the error names it.
TEST(CodePageTest, ACodePageTheSystemLacksIsNamed) {
    try {
        codepage::CodePageFor(12345);
        FAIL() << "code page 12345 was converted";
    } catch (const CodePageError& error) {
        EXPECT_NE(std::string(error.what()).find("code page 12345"), std::string::npos)
            << error.what();
    }
}

// The system's converter, counting what it is asked to store.
class CountingConverter : public codepage::SystemConverter {
  public:
    CountingConverter(unsigned codePage, int& encoded)
        : system_(codepage::OpenSystemConverter(codePage)), encoded_(encoded) {}

    std::optional<char16_t> Decode(std::string_view bytes) override {
        return system_->Decode(bytes);
    }
    std::string Encode(char16_t unit) override {
        ++encoded_;
        return system_->Encode(unit);
    }

  private:
    std::unique_ptr<codepage::SystemConverter> system_;
    int& encoded_;
};

// Reading a file, and storing again what was read, asks the converter only
// about the characters that bytes are read as: the 65,536 questions of the
// whole table wait for the first character that no byte is read as.
TEST(CodePageTest, StoringAsksAboutEveryCharacterOnlyForOneNoByteIsReadAs) {
    int encoded = 0;
    const codepage::CodePage page(std::make_unique<CountingConverter>(1252, encoded));
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::u16string text;
    page.AppendWide(all, text);
    std::string stored;
    page.AppendAnsi(text, stored);
    EXPECT_EQ(stored, all);
    EXPECT_LE(encoded, 256);

    stored.clear();
    page.AppendAnsi(u"\u0101\u4E2D", stored);
    EXPECT_EQ(stored, "a?");
    EXPECT_GT(encoded, 256);
}

// The binary runs with the C locale, where the system code page is 1252.
// Other code pages' best fits are rows of the table above.
TEST(CodePageTest, CharactersTheCodePageLacksAreReplacedSilently) {
    EXPECT_EQ(ToAnsiText(u"\u4E2D=1"), "?=1");
    EXPECT_EQ(ToAnsiText(u"\U0001F600"), "??");
}

// Text in the system's own code page, as a user of that language writes it.
struct SystemText {
    unsigned codePage;
    std::u16string text;
    std::string bytes;
};

const SystemText kSystemTexts[] = {
    {1252, u"Sprache=Fran\u00E7ais",
     "Sprache=Fran\xE7"
     "ais"},
    {1251, u"\u042F\u0437\u044B\u043A=\u0420\u0443\u0441\u0441\u043A\u0438\u0439",
     "\xDF\xE7\xFB\xEA=\xD0\xF3\xF1\xF1\xEA\xE8\xE9"},
    {932, u"\u8A00\u8A9E=\u65E5\u672C\u8A9E", "\x8C\xBE\x8C\xEA=\x93\xFA\x96\x7B\x8C\xEA"},
    {950, u"\u8A9E\u8A00=\u4E2D\u6587", "\xBB\x79\xA8\xA5=\xA4\xA4\xA4\xE5"},
};

// CTest runs these once per locale; SYSCFG_EXPECTED_CODE_PAGE says what code
// page that locale must give.
unsigned ExpectedCodePage() {
    const char* expected = std::getenv("SYSCFG_EXPECTED_CODE_PAGE");
    return expected != nullptr ? static_cast<unsigned>(std::stoul(expected)) : 0;
}

TEST(SystemCodePage, FollowsTheLocaleEnvironment) {
    ASSERT_NE(ExpectedCodePage(), 0u) << "run through CTest, which sets SYSCFG_EXPECTED_CODE_PAGE";
    EXPECT_EQ(AnsiCodePage(), ExpectedCodePage());
}

TEST(SystemCodePage, ConvertsTheTextOfItsLanguage) {
    ASSERT_NE(ExpectedCodePage(), 0u) << "run through CTest, which sets SYSCFG_EXPECTED_CODE_PAGE";
    for (const SystemText& sample : kSystemTexts) {
        if (sample.codePage != ExpectedCodePage()) continue;
        EXPECT_EQ(ToAnsiText(sample.text), sample.bytes);
        EXPECT_EQ(FromAnsiText(sample.bytes), sample.text);
        return;
    }
    FAIL() << "no sample text for code page " << ExpectedCodePage();
}

}  // namespace
