// UTF-8 for paths and messages: the system's file names on Linux, and the
// text of errors on every system. Malformed input never fails a conversion.
//
// A Linux file name may hold any bytes, UTF-8 or not. A byte that is not part
// of UTF-8 becomes the lone surrogate U+DC00 + byte, which no UTF-16 text of
// UTF-8 holds, and goes back to that byte: a path survives the trip through
// the program unchanged, instead of turning into U+FFFD and naming another
// file. The text of a file uses the same escape for bytes that its code page
// cannot decode.
#include "config/config_file.h"

namespace {

constexpr char16_t kReplacementChar = u'\uFFFD';
constexpr char16_t kEscapeBase = 0xDC00;

bool IsEscapedByte(char32_t c) {
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (IsEscapedByte(c)) {
            out += static_cast<char>(c - kEscapeBase);
            continue;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacementChar;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

// Decodes one UTF-8 sequence at `i`; advances `i` past it. A malformed,
// overlong or truncated sequence yields its first byte escaped and consumes
// that byte.
char32_t DecodeUtf8At(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    }
    const auto escaped = [&] { return static_cast<char32_t>(kEscapeBase + byte(i++)); };
    if (length == 0 || i + length > s.size()) return escaped();
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return escaped();
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return escaped();
    i += length;
    return c;
}

}  // namespace

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = DecodeUtf8At(text, i);
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::u16string ReadableText(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool paired = (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
                             text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF);
        if (paired) {
            out += c;
            out += text[++i];
        } else if (IsEscapedByte(c)) {
            constexpr char16_t kHex[] = u"0123456789ABCDEF";
            out += u"\\x";
            out += kHex[(c - kEscapeBase) >> 4];
            out += kHex[(c - kEscapeBase) & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}
