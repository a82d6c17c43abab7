// The rule that tells a game client's window by its title, shared by every
// window system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text that the client's window title contains.
inline constexpr std::u16string_view ClientTitleText = u"AION Client";

// Only this many UTF-16 code units of a title count: the Windows client reads
// titles into a buffer of 255 units, the last of them the terminating null, so
// a name further along is never seen there and must not be seen elsewhere.
inline constexpr std::size_t kMaxTitleUnits = 254;

// Capitals for a to z; every other code unit, letters outside ASCII included,
// stays as it is. Locale-free, so a title matches the same everywhere.
std::u16string FoldAsciiCase(std::u16string_view text);

// Whether `title`, up to its first NUL and at most its first kMaxTitleUnits
// code units, contains ClientTitleText as one run, ASCII case folded.
bool TitleNamesClient(std::u16string_view title);

// Walks windows from the top of the stacking order down, `first()` and then
// `next(window)` until `none`, and returns the first whose `titleOf(window)`
// names the client, or `none`. Titles below the match are never read.
template <typename Window, typename First, typename Next, typename TitleOf>
Window FindFirstClientWindow(Window none, First first, Next next, TitleOf titleOf) {
    for (Window window = first(); window != none; window = next(window)) {
        if (TitleNamesClient(titleOf(window))) return window;
    }
    return none;
}
