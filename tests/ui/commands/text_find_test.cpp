// Find in the editor's text: what matches, and how a search that ran off the
// end wraps on the next try.
#include "ui/text_find.h"

#include <gtest/gtest.h>

namespace {

// One search: `from` is where the search starts in `text`, and `at` is the expected start of the
// match, or nullopt when nothing should be found.
struct FindCase {
    const char* name;
    std::u16string text;
    std::u16string needle;
    std::size_t from;
    std::optional<std::size_t> at;
};

// gtest prints a parameter through this, so a failure names its case rather than dumping its
// bytes.
void PrintTo(const FindCase& c, std::ostream* out) {
    *out << c.name;
}

class FindInTest : public ::testing::TestWithParam<FindCase> {};

// A match's length must equal the needle's, so case folding never changes how many characters
// matched.
TEST_P(FindInTest, FindsTheFirstOccurrenceFromThePlaceGiven) {
    const FindCase& c = GetParam();
    const std::optional<TextMatch> found = FindIn(c.text, c.needle, c.from);
    ASSERT_EQ(found.has_value(), c.at.has_value());
    if (found) {
        EXPECT_EQ(found->start, *c.at);
        EXPECT_EQ(found->length, c.needle.size());
    }
}

// The second key starts at 22: "g_resolution" is 12 characters, " = " adds 3, "\"1920\"" adds 6
// and the line break 1. That is why the searches from 1 and from 22 both land there.
const std::u16string kKeys = u"g_resolution = \"1920\"\nG_Gamma = \"1.0\"\ng_sound = \"1\"";

INSTANTIATE_TEST_SUITE_P(
    Cases, FindInTest,
    ::testing::Values(
        FindCase{"AnyCaseOfAKey", kKeys, u"G_GAMMA", 0, 22},
        FindCase{"FromTheEndOfTheSelection", kKeys, u"g_", 1, 22},
        FindCase{"AtTheVeryPlaceGiven", kKeys, u"g_", 22, 22},
        FindCase{"NothingBelow", kKeys, u"resolution", 5, std::nullopt},
        FindCase{"AtTheVeryEnd", kKeys, u"\"1\"", 0, kKeys.size() - 3},
        FindCase{"AnEmptyNeedleFindsNothing", kKeys, u"", 0, std::nullopt},
        FindCase{"ANeedleLongerThanTheText", u"ab", u"abc", 0, std::nullopt},
        FindCase{"PastTheEnd", u"ab", u"a", 5, std::nullopt},
        // Players name their characters and write comments in their own
        // alphabets.
        FindCase{"Cyrillic", u"\u0418\u043C\u044F = \u0401\u0416", u"\u0438\u041C\u042F", 0, 0},
        FindCase{"CyrillicYo", u"\u0401\u0416", u"\u0451\u0436", 0, 0},
        FindCase{"LatinOne", u"Fran\u00C7ais", u"FRAN\u00E7AIS", 0, 0},
        FindCase{"LatinExtended", u"\u0141\u00F3d\u017A", u"\u0142\u00D3D\u0179", 0, 0},
        FindCase{"YWithDiaeresis", u"\u0178", u"\u00FF", 0, 0},
        FindCase{"Greek", u"\u0391\u03A9", u"\u03B1\u03C9", 0, 0},
        // Signs that look like letters in another case are no letters.
        FindCase{"TimesIsNoLetter", u"\u00D7", u"\u00F7", 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A search that reaches the end finds nothing. The next call with the same needle then starts over
// at 0, which is why the identical calls from 16 first fail and then find 0.
TEST(TextFinderTest, ASearchThatFoundNothingBelowWrapsOnTheNextTry) {
    TextFinder finder;
    const std::u16string text = u"alpha beta alpha";
    EXPECT_EQ(finder.FindNext(text, u"ALPHA", 0)->start, 0u);
    EXPECT_EQ(finder.FindNext(text, u"ALPHA", 5)->start, 11u);
    EXPECT_FALSE(finder.FindNext(text, u"ALPHA", 16));
    EXPECT_EQ(finder.FindNext(text, u"ALPHA", 16)->start, 0u);
    EXPECT_EQ(finder.needle(), u"ALPHA");
}

// The failed search for "alpha" does not count for "a": the first search for "a" from 10 fails as
// well, and only a repeat of it wraps.
TEST(TextFinderTest, ANewNeedleDoesNotWrap) {
    TextFinder finder;
    const std::u16string text = u"alpha beta";
    EXPECT_FALSE(finder.FindNext(text, u"alpha", 3));
    EXPECT_FALSE(finder.FindNext(text, u"a", 10));
    EXPECT_EQ(finder.FindNext(text, u"a", 10)->start, 0u);
}

// Even after wrapping, the second search runs over the whole text and still fails.
TEST(TextFinderTest, TextFoundNowhereIsSaidEveryTime) {
    TextFinder finder;
    EXPECT_FALSE(finder.FindNext(u"beta", u"alpha", 0));
    EXPECT_FALSE(finder.FindNext(u"beta", u"alpha", 0));
    EXPECT_EQ(NotFoundNotice(u"alpha"), u"Cannot find \"alpha\".");
}

}  // namespace
