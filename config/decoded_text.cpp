#include "config/decoded_text.h"

#include <array>
#include <string_view>
#include <utility>

#include "config/byte_kernels.h"
#include "config/config_file.h"

namespace {

// Which bytes of the code page stand for one character on their own, which
// the code page gives back as the same byte; in UTF-8, the ASCII ones among
// them that stand for themselves.
struct SingleBytes {
    std::array<bool, 256> inCodePage{};
    std::array<bool, 256> inUtf8{};
    bool asciiInCodePage = true;
    bool asciiInUtf8 = true;
};

const SingleBytes& SingleBytesOfCodePage() {
    static const SingleBytes bytes = [] {
        SingleBytes found;
        for (unsigned b = 0; b < 256; ++b) {
            const std::string alone(1, static_cast<char>(b));
            const std::u16string text = FromAnsiText(alone);
            // A lead byte of a pair takes the byte after it along.
            found.inCodePage[b] = text.size() == 1 && ToAnsiText(text) == alone &&
                                  FromAnsiText(alone + "A") == text + u"A";
            found.inUtf8[b] = found.inCodePage[b] && b < 0x80 && text[0] == b;
            if (b < 0x80) {
                found.asciiInCodePage = found.asciiInCodePage && found.inCodePage[b];
                found.asciiInUtf8 = found.asciiInUtf8 && found.inUtf8[b];
            }
        }
        return found;
    }();
    return bytes;
}

// Whether the window's lines of `text`, joined again with CR LF and stored
// in the code page, give `text` itself: every line ends in CR LF, no CR or LF
// stands alone, and every byte is one of `single`, a character on its own.
// One pass over the text, sixteen bytes at a time where the processor can:
// most files are ASCII throughout, whose bytes need no look-up.
bool ComesBackAsItIs(std::string_view text, const std::array<bool, 256>& single,
                     bool asciiIsSingle) {
    if (text.empty()) return true;
    if (!text.ends_with("\r\n") || text.front() == '\n') return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    const byte_kernels::LineEndScan scan = byte_kernels::ScanLineEnds(text);
    if (scan.strayBreak) return false;
    unsigned char strayTail = 0;
    unsigned char highTail = bytes[size - 1];
    for (std::size_t i = scan.scanned; i + 1 < size; ++i) {
        strayTail |= static_cast<unsigned char>((bytes[i] == '\r') ^ (bytes[i + 1] == '\n'));
        highTail |= bytes[i];
    }
    if (strayTail != 0) return false;
    if (!scan.highByte && (highTail & 0x80) == 0 && asciiIsSingle) return true;
    for (std::size_t i = 0; i < size; ++i) {
        if (!single[bytes[i]]) return false;
    }
    return true;
}

}  // namespace

std::string DecodedFileText(std::string storedBytes, bool utf8) {
    std::string plain = std::move(storedBytes);
    FlipConfigBytesInPlace(plain);
    const SingleBytes& single = SingleBytesOfCodePage();
    if (utf8 ? ComesBackAsItIs(plain, single.inUtf8, single.asciiInUtf8)
             : ComesBackAsItIs(plain, single.inCodePage, single.asciiInCodePage))
        return plain;
    ConfigLines lines;
    SplitConfigText(FromAnsiText(plain), lines);
    const std::u16string text = JoinConfigLines(lines);
    return utf8 ? ToUtf8(text) : ToAnsiText(text);
}
