/*
 * Builds the names that a save gives its files beside a file, and tells from a folder entry which
 * of them it is. Each prefix is "." plus the file name plus an ASCII mark, copied unit by unit
 * into either string type. A name is ours only when it is exactly such a prefix followed by
 * kSuffixLength letters or digits. Suffix makes those letters from random bytes, and KindOfName
 * tries the prefixes in turn.
 */
#include "config/own_files.h"

#include <algorithm>
#include <string_view>

namespace own_files {

namespace {

constexpr std::string_view kTempMark = ".syscfg-tmp-";
constexpr std::string_view kWholeMark = ".syscfg-new-";
constexpr std::string_view kOldMark = ".syscfg-old-";
constexpr std::string_view kProbePrefix = ".syscfg-probe-";
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The marks are ASCII, which is the same units in UTF-8 and UTF-16.
template <typename Name>
Name Widened(std::string_view ascii) {
    // Each ASCII char becomes one unit, so the iterator constructor serves std::string and
    // std::u16string alike.
    return Name(ascii.begin(), ascii.end());
}

template <typename Name>
Name Marked(const Name& fileName, std::string_view mark) {
    // For example, "a.cfg" with the temp mark gives ".a.cfg.syscfg-tmp-".
    return Widened<Name>(".") + fileName + Widened<Name>(mark);
}

// Not isalnum: the locale must not widen what counts as a suffix of ours.
template <typename Unit>
bool IsSuffixUnit(Unit unit) {
    // Comparing by value works for char16_t too, and no non-ASCII letter ever passes.
    return (unit >= '0' && unit <= '9') || (unit >= 'A' && unit <= 'Z') ||
           (unit >= 'a' && unit <= 'z');
}

template <typename Name>
bool IsMarked(const Name& entry, const Name& prefix) {
    // The exact length comes first. With an 18-unit prefix, only 24-unit entries go on, so a
    // suffix of 5 or 7 units fails.
    if (entry.size() != prefix.size() + kSuffixLength ||
        entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    // Every unit after the prefix must be an ASCII letter or digit.
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                       [](auto unit) { return IsSuffixUnit(unit); });
}

}  // namespace

template <typename Name>
Name TempPrefix(const Name& fileName) {
    return Marked(fileName, kTempMark);
}

template <typename Name>
Name WholePrefix(const Name& fileName) {
    return Marked(fileName, kWholeMark);
}

template <typename Name>
Name OldPrefix(const Name& fileName) {
    return Marked(fileName, kOldMark);
}

template <typename Name>
Name ProbePrefix() {
    return Widened<Name>(kProbePrefix);
}

template <typename Name>
Name Suffix(const RandomBytes& random) {
    Name suffix;
    // The alphabet has 62 entries, so byte 200 gives index 200 % 62 = 14, which is 'O'.
    for (const unsigned char r : random) suffix += kAlphabet[r % kAlphabet.size()];
    return suffix;
}

template <typename Name>
Kind KindOfName(const Name& entry, const Name& fileName) {
    // The first prefix that matches decides, and kNone is returned when none does.
    if (IsMarked(entry, WholePrefix(fileName))) return Kind::kWhole;
    if (IsMarked(entry, TempPrefix(fileName))) return Kind::kTemporary;
    if (IsMarked(entry, OldPrefix(fileName))) return Kind::kOld;
    if (IsMarked(entry, ProbePrefix<Name>())) return Kind::kProbe;
    return Kind::kNone;
}

// Explicit instantiations let the header's declarations link for both string types.
template std::string TempPrefix(const std::string&);
template std::u16string TempPrefix(const std::u16string&);
template std::string WholePrefix(const std::string&);
template std::u16string WholePrefix(const std::u16string&);
template std::string OldPrefix(const std::string&);
template std::u16string OldPrefix(const std::u16string&);
template std::string ProbePrefix();
template std::u16string ProbePrefix();
template std::string Suffix(const RandomBytes&);
template std::u16string Suffix(const RandomBytes&);
template Kind KindOfName(const std::string&, const std::string&);
template Kind KindOfName(const std::u16string&, const std::u16string&);

}  // namespace own_files
