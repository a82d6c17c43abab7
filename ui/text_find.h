// Find in the editor's text, as both windows do it: the next occurrence from
// the end of the selection, without regard to case (the game's keys are read
// so), and after a search that found nothing below, the next one starts again
// from the top.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct TextMatch {
    std::size_t start = 0;  // in UTF-16 units of the text
    std::size_t length = 0;
};

// The first occurrence of `needle` in `text` at or after `from`; nothing when
// there is none or the needle is empty. Letters match their other case in
// the Latin, Greek and Cyrillic alphabets; other characters match only
// themselves.
std::optional<TextMatch> FindIn(std::u16string_view text, std::u16string_view needle,
                                std::size_t from);

// The notice of a search that found nothing.
std::u16string NotFoundNotice(std::u16string_view needle);

// One window's search: remembers the text last looked for, and whether the
// last search ran off the end, so that the next one wraps.
class TextFinder {
  public:
    // Looks for `needle` from `from` (the end of the selection). A search
    // after one that found nothing below starts at the top.
    std::optional<TextMatch> FindNext(std::u16string_view text, std::u16string_view needle,
                                      std::size_t from);

    // The text last looked for, offered again and searched for by F3.
    const std::u16string& needle() const { return needle_; }

  private:
    std::u16string needle_;
    bool wrapNext_ = false;
};
