// The rule that tells the game client's window by its title, against a plain
// reading of it: the input is read as a UTF-16 title, and its first byte also
// chooses ASCII letters of it to change the case of.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/title_match.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

char16_t Upper(char16_t unit) {
    return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit;
}

// The title up to its first NUL, at most 254 units, searched at every place.
bool NamesClient(std::u16string_view title) {
    title = title.substr(0, title.find(u'\0')).substr(0, kMaxTitleUnits);
    const std::u16string_view text = ClientTitleText;
    for (std::size_t start = 0; start + text.size() <= title.size(); ++start) {
        std::size_t i = 0;
        while (i < text.size() && Upper(title[start + i]) == Upper(text[i])) ++i;
        if (i == text.size()) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::u16string title((size - 1) / 2, u'\0');
    for (std::size_t i = 0; i < title.size(); ++i)
        title[i] = static_cast<char16_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8);

    const bool named = TitleNamesClient(title);
    Require(named == NamesClient(title));

    // ASCII case never matters.
    std::u16string recased = title;
    for (std::size_t i = 0; i < recased.size(); ++i) {
        char16_t& unit = recased[i];
        if ((data[0] >> (i % 8) & 1) == 0) continue;
        if (unit >= u'a' && unit <= u'z')
            unit = static_cast<char16_t>(unit - 32);
        else if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit + 32);
    }
    Require(TitleNamesClient(recased) == named);
    Require(FoldAsciiCase(FoldAsciiCase(title)) == FoldAsciiCase(title));
    return 0;
}
