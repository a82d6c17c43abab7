// The editor control's text and its lines, in-process: the control breaks
// lines at CR LF alone.
#include <gtest/gtest.h>
#include <windows.h>

#include "ui/win32/memo_lines.h"

namespace {

TEST(MemoLinesTest, TheEditorsLinesAreThePiecesBetweenItsCrLfPairs) {
    struct Case {
        const char* name;
        std::u16string text;
        ConfigLines lines;
    };
    // An empty text is one empty line, and a break at the end leaves an empty last line; in
    // "a\r\r\nb" only the CR just before the LF breaks, so the first line keeps its "\r".
    const Case cases[] = {
        {"empty", u"", {u""}},
        {"one line", u"x", {u"x"}},
        {"a break at the end", u"x\r\n", {u"x", u""}},
        {"two breaks at the end", u"x\r\n\r\n", {u"x", u"", u""}},
        {"a break alone", u"\r\n", {u"", u""}},
        {"lone CR and LF are text", u"a\rb\nc\n\r", {u"a\rb\nc\n\r"}},
        {"CR CR LF", u"a\r\r\nb", {u"a\r", u"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Split and join are checked as inverses, so each case's text comes back unchanged from
        // its own lines.
        EXPECT_EQ(SplitMemoText(c.text), c.lines);
        EXPECT_EQ(JoinMemoLines(c.lines), c.text);
    }
}

TEST(MemoLinesTest, LongLinesStayWhole) {
    // A hundred thousand characters: splitting makes no break by length.
    const std::u16string longLine(100000, u'k');
    EXPECT_EQ(SplitMemoText(u"a\r\n" + longLine + u"\r\nb"), (ConfigLines{u"a", longLine, u"b"}));
}

}  // namespace
