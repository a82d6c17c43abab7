/*
 * Splits editor text into lines at each CR LF and joins lines back with CR LF, each undoing the
 * other.
 */
#include "ui/win32/memo_lines.h"

namespace {

constexpr std::u16string_view kLineBreak = u"\r\n";

}  // namespace

ConfigLines SplitMemoText(std::u16string_view text) {
    ConfigLines lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(kLineBreak, start);
        // On the last piece, end is npos, so the length wraps to a huge value and substr takes the
        // rest: "a\r\n" gives "a", then "".
        lines.emplace_back(text.substr(start, end - start));
        if (end == std::u16string_view::npos) return lines;
        start = end + kLineBreak.size();
    }
}

std::u16string JoinMemoLines(const ConfigLines& lines) {
    std::u16string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += kLineBreak;
        text += lines[i];
    }
    return text;
}
