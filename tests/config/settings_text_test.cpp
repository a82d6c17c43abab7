// The settings in the text that --set changes and --get reads: which line
// has a name, what its value is, and how a new value keeps the line's shape.
#include "config/settings_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(SettingsTextTest, PlainNamesAreLettersDigitsUnderscoresAndDots) {
    for (const std::u16string_view name :
         {u"g_minFPS", u"r.Width", u"a", u"_1", u"sys.quality.2"}) {
        SCOPED_TRACE(::testing::PrintToString(std::u16string(name)));
        EXPECT_TRUE(IsPlainName(name));
    }
    for (const std::u16string_view name :
         {u"", u"a b", u"a=b", u"-a", u"a\"", u"\u00e9t\u00e9", u"a\t", u"\u0430"}) {
        SCOPED_TRACE(::testing::PrintToString(std::u16string(name)));
        EXPECT_FALSE(IsPlainName(name));
    }
}

// Each line set to 7, and the value that --get read before.
TEST(SettingsTextTest, ANewValueKeepsTheLinesQuotesAndBlanks) {
    struct Case {
        const char* name;
        std::u16string line;
        std::optional<std::u16string> value;  // of "a", as --get reads it
        std::u16string changed;               // after "a" is set to 7
    };
    const Case cases[] = {
        {"quoted", u"a = \"1\"", u"1", u"a = \"7\""},
        {"unquoted", u"a = 1", u"1", u"a = 7"},
        {"no blanks", u"a=1", u"1", u"a=7"},
        {"tabs and blanks around the name and the value", u"\t a \t=\t \"x y\" \t", u"x y",
         u"\t a \t=\t \"7\" \t"},
        {"an empty quoted value", u"a = \"\"", u"", u"a = \"7\""},
        {"an empty value", u"a =", u"", u"a =7"},
        {"what follows the closing quote stays", u"a = \"1\" -- note", u"1", u"a = \"7\" -- note"},
        {"a quote never closed is closed", u"a = \"1", u"1", u"a = \"7\""},
        {"only the first = ends the name", u"a = b=c", u"b=c", u"a = 7"},
        {"quotes inside an unquoted value", u"a = 1\"2\"", u"1\"2\"", u"a = 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigLines lines = {u"h1", u"h2", u"h3", c.line};
        EXPECT_EQ(SettingValue(lines, u"a"), c.value);
        SetSetting(lines, u"a", u"7");
        EXPECT_EQ(lines, (ConfigLines{u"h1", u"h2", u"h3", c.changed}));
    }
}

// A line is the setting's when the text before its first "=" is the name
// exactly, less the blanks around it; the game takes the last of several.
TEST(SettingsTextTest, TheNameBeforeTheFirstEqualsSignPicksTheLines) {
    const ConfigLines lines = {
        u"ab = \"1\"", u"a = \"2\"", u"-- a = \"3\"", u"A = \"4\"", u"a", u"a = \"5\"", u"b.a = 6",
    };
    EXPECT_EQ(SettingValue(lines, u"a"), u"5");
    EXPECT_EQ(SettingValue(lines, u"ab"), u"1");
    EXPECT_EQ(SettingValue(lines, u"A"), u"4");
    EXPECT_EQ(SettingValue(lines, u"b.a"), u"6");
    EXPECT_EQ(SettingValue(lines, u"b"), std::nullopt);
    EXPECT_EQ(SettingValue({}, u"a"), std::nullopt);

    ConfigLines changed = lines;
    SetSetting(changed, u"a", u"x");
    EXPECT_EQ(changed, (ConfigLines{u"ab = \"1\"", u"a = \"x\"", u"-- a = \"3\"", u"A = \"4\"",
                                    u"a", u"a = \"x\"", u"b.a = 6"}));
}

TEST(SettingsTextTest, ASettingThatNoLineHasIsAddedAtTheEnd) {
    struct Case {
        const char* name;
        ConfigLines lines;
        ConfigLines changed;
    };
    const Case cases[] = {
        {"after the last line",
         {u"h1", u"h2", u"h3", u"b = 1"},
         {u"h1", u"h2", u"h3", u"b = 1", u"a = \"x y\""}},
        {"after an empty last line",
         {u"h1", u"h2", u"h3", u""},
         {u"h1", u"h2", u"h3", u"", u"a = \"x y\""}},
        {"into an empty file", {}, {u"a = \"x y\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigLines lines = c.lines;
        SetSetting(lines, u"a", u"x y");
        EXPECT_EQ(lines, c.changed);
        EXPECT_EQ(SettingValue(lines, u"a"), u"x y");
    }
}

}  // namespace
