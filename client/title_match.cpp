#include "client/title_match.h"

std::u16string FoldAsciiCase(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& unit : folded) {
        if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - (u'a' - u'A'));
    }
    return folded;
}

bool TitleNamesClient(std::u16string_view title) {
    static const std::u16string searchText = FoldAsciiCase(ClientTitleText);
    // A title ends at its first NUL, as a C string read into a buffer does;
    // a window system that keeps lengths may carry bytes after it.
    title = title.substr(0, title.find(u'\0'));
    const std::u16string folded = FoldAsciiCase(title.substr(0, kMaxTitleUnits));
    return folded.find(searchText) != std::u16string::npos;
}
