#include "ui/status_line.h"

#include <string>

#include "config/config_file.h"

namespace {

std::u16string Number(std::size_t n) {
    return FromUtf8(std::to_string(n));
}

void AppendPart(std::u16string& text, std::u16string_view part) {
    if (!text.empty()) text += kStatusSeparator;
    text += part;
}

}  // namespace

std::u16string StatusLine::Whole() const {
    std::u16string whole = file;
    AppendPart(whole, state);
    return whole;
}

std::u16string CursorPlaceText(CursorPlace cursor) {
    return u"Line " + Number(cursor.line + 1) + u", Column " + Number(cursor.column + 1);
}

// While the password window is up, the player looks for why the editor takes
// no keys: that takes the place of the file's name, which comes back after.
StatusLine StatusLineOf(const StatusFacts& facts) {
    StatusLine line;
    if (facts.waitingForPassword) {
        line.file = kWaitingForPasswordStatus;
    } else if (facts.loadedPath.empty()) {
        line.file = kNoFileLoadedStatus;
    } else {
        // A name may hold bytes that are not text: they read as \xFF.
        line.file = ReadableText(facts.loadedPath);
    }
    if (facts.modified) AppendPart(line.state, kModifiedStatus);
    AppendPart(line.state, CursorPlaceText(facts.cursor));
    if (facts.readOnly) AppendPart(line.state, kReadOnlyStatus);
    return line;
}
