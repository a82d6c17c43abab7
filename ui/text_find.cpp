/*
 * Searches text without regard to case. FindIn tries each start position in turn, and SameAt
 * compares the needle there one character at a time through Folded. TextFinder wraps FindIn and
 * keeps the last needle and a wrap flag between calls, so a miss makes the next search start at 0.
 */
#include "ui/text_find.h"

namespace {

// Lower case for the letters of the alphabets players write their settings
// and names in; the same on every system, whatever its locale.
char16_t Folded(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
    if (c < 0xC0) return c;
    // Latin-1 and Latin Extended-A: À–Þ but ×, then pairs, and Ÿ.
    if (c <= 0xDE) return c == 0xD7 ? c : static_cast<char16_t>(c + 0x20);
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
        c != 0x17F) {
        const bool oddLower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // In the oddLower ranges capitals sit at odd codes, so c + 1 lowers them; elsewhere
        // capitals are even, and c | 1 lowers them while leaving lower case as it is.
        return oddLower ? ((c & 1) != 0 ? static_cast<char16_t>(c + 1) : c)
                        : static_cast<char16_t>(c | 1);
    }
    // Greek capitals, Cyrillic Ѐ–Џ and А–Я.
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 0x20);
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
    if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 0x20);
    return c;
}

bool SameAt(std::u16string_view text, std::size_t at, std::u16string_view needle) {
    for (std::size_t i = 0; i < needle.size(); ++i) {
        const char16_t a = text[at + i];
        const char16_t b = needle[i];
        // Equal units skip folding.
        if (a != b && Folded(a) != Folded(b)) return false;
    }
    return true;
}

}  // namespace

std::optional<TextMatch> FindIn(std::u16string_view text, std::u16string_view needle,
                                std::size_t from) {
    if (needle.empty() || needle.size() > text.size()) return std::nullopt;
    // Stopping at `at + needle.size() <= text.size()` keeps SameAt within the text; a `from` past
    // that point returns nothing.
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        if (SameAt(text, at, needle)) return TextMatch{at, needle.size()};
    }
    return std::nullopt;
}

std::u16string NotFoundNotice(std::u16string_view needle) {
    return u"Cannot find \"" + std::u16string(needle) + u"\".";
}

std::optional<TextMatch> TextFinder::FindNext(std::u16string_view text, std::u16string_view needle,
                                              std::size_t from) {
    // A new needle clears the wrap flag, so it starts from `from`.
    if (needle != needle_) wrapNext_ = false;
    needle_ = needle;
    const std::optional<TextMatch> found = FindIn(text, needle, wrapNext_ ? 0 : from);
    // In "ab ab" with needle "ab": from 3 finds 3, and from 5 misses and sets the flag. The next
    // call then searches from 0 and finds 0.
    wrapNext_ = !found;
    return found;
}
