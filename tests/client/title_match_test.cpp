/*
 * Pins down the rules of TitleNamesClient with a table of titles, checks that FoldAsciiCase raises
 * only a to z, and drives FindFirstClientWindow through a fake desktop of indexed titles. The
 * table fixes that the name must appear as one unbroken run in any ASCII case, within the first
 * 254 units and before the first NUL. The fake counts the titles it hands out, so a test can show
 * that the walk stops at its first match.
 */
#include "client/title_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string Repeat(char16_t unit, std::size_t count) {
    return std::u16string(count, unit);
}

struct TitleCase {
    const char* name;
    std::u16string title;
    bool namesClient;
};

TEST(TitleNamesClient, MatchesTheNameInAnyAsciiCaseAsOneRun) {
    // The NUL cases pass a length, since a string built from a bare literal would stop at the NUL;
    // in the unit-244 case, the 243 x's plus the 11 units of the name end exactly at unit 254.
    const TitleCase cases[] = {
        {"exact", u"AION Client", true},
        {"small letters", u"aion client", true},
        {"mixed case", u"aIoN cLiEnT", true},
        {"inside a longer title", u"Index of /games/Aion Client/ - Mozilla Firefox", true},
        {"at the very end", u"Wine: AION CLIENT", true},
        {"empty", u"", false},
        {"two spaces", u"AION  Client", false},
        {"hyphen", u"AION-Client", false},
        {"no space", u"AIONClient", false},
        {"no-break space", u"AION\u00A0Client", false},
        {"cut short", u"AION Clien", false},
        {"fullwidth letters", u"\uFF21\uFF29\uFF2F\uFF2E \uFF23\uFF4C\uFF49\uFF45\uFF4E\uFF54",
         false},
        {"one fullwidth letter", u"AION Cl\uFF49ent", false},
        // Only the first 254 units count: the name must start by unit 244.
        {"starts at unit 244", Repeat(u'x', 243) + u"aion client", true},
        {"starts at unit 245", Repeat(u'x', 244) + u"AION Client", false},
        {"starts at unit 245, long title", Repeat(u'x', 244) + u"AION Client" + Repeat(u'x', 300),
         false},
        {"starts at unit 1 of a long title", u"AION Client" + Repeat(u'x', 1000), true},
        // A title ends at its first NUL.
        {"after a NUL", std::u16string(u"Game\0AION Client", 16), false},
        {"before a NUL", std::u16string(u"AION Client\0rest", 16), true},
        {"cut by a NUL", std::u16string(u"AION\0 Client", 12), false},
    };
    for (const TitleCase& c : cases) {
        EXPECT_EQ(TitleNamesClient(c.title), c.namesClient) << c.name;
    }
}

TEST(FoldAsciiCase, RaisesOnlyAToZ) {
    // The neighbours of a and z, and letters outside ASCII, stay as they are.
    EXPECT_EQ(FoldAsciiCase(u"`az{AZ@[\u00E9\u0131\u017F\uFF41"),
              u"`AZ{AZ@[\u00E9\u0131\u017F\uFF41");
}

// A desktop of titled windows, listed from the top; it counts the titles read.
struct FakeDesktop {
    std::vector<std::u16string> titles;
    int titlesRead = 0;

    // titles.size() is the answer when no title matches.
    std::size_t Find() {
        return FindFirstClientWindow<std::size_t>(
            titles.size(), [] { return std::size_t{0}; }, [](std::size_t i) { return i + 1; },
            [this](std::size_t i) {
                ++titlesRead;
                return titles[i];
            });
    }
};

TEST(FindFirstClientWindow, ReturnsTheTopmostMatchWithoutReadingFurther) {
    FakeDesktop desktop{{u"Terminal", u"", u"Aion Client", u"AION Client - Wine", u"Files"}};
    // Index 3 also matches but lies lower; three reads show that titles 3 and 4 were never read.
    EXPECT_EQ(desktop.Find(), 2u);
    EXPECT_EQ(desktop.titlesRead, 3);
}

TEST(FindFirstClientWindow, ReturnsNoneWhenNoTitleMatches) {
    FakeDesktop desktop{{u"Terminal", u"", u"AION-Client"}};
    EXPECT_EQ(desktop.Find(), desktop.titles.size());
    EXPECT_EQ(desktop.titlesRead, 3);

    FakeDesktop empty;
    EXPECT_EQ(empty.Find(), 0u);
}

}  // namespace
