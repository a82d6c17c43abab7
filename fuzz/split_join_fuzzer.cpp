// Splitting text into lines and joining them again, against the rules: the
// input is read as UTF-16 text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/config_file.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// How many lines the rules give: one for each break (CR LF counts once), and
// one more for text after the last break.
std::size_t CountLines(std::u16string_view text) {
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' ||
            (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')))
            ++lines;
    }
    if (!text.empty() && text.back() != u'\r' && text.back() != u'\n') ++lines;
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);

    ConfigLines lines = {u"left over"};
    SplitConfigText(text, lines);
    Require(lines.size() == CountLines(text));
    std::size_t kept = 0;
    for (const std::u16string& line : lines) {
        Require(line.find_first_of(u"\r\n") == std::u16string::npos);
        kept += line.size();
    }
    // Nothing but the breaks is lost.
    std::size_t breaks = 0;
    for (const char16_t unit : text) breaks += unit == u'\r' || unit == u'\n';
    Require(kept + breaks == text.size());

    const std::u16string joined = JoinConfigLines(lines);
    Require(joined.size() == kept + 2 * lines.size());
    ConfigLines again;
    SplitConfigText(joined, again);
    Require(again == lines);
    Require(JoinConfigLines(again) == joined);
    return 0;
}
