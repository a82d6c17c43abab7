#include <algorithm>
#include <utility>

#include "config/codepage.h"
#include "config/config_file.h"
#include "config/platform.h"

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// The body starts after the third CR. Only CR counts: files written with CR LF
// have their third line's LF as the first body byte, kept as it is.
constexpr int kHeaderCrCount = 3;

constexpr char16_t kReplacementChar = u'\uFFFD';

constexpr std::size_t kChunkSize = 16 * 1024;

// Where the body starts: just after the third CR, or at the end.
std::size_t BodyStart(std::string_view bytes) {
    std::size_t start = 0;
    for (int crs = 0; crs < kHeaderCrCount; ++crs) {
        const std::size_t cr = bytes.find(kCr, start);
        if (cr == std::string_view::npos) return bytes.size();
        start = cr + 1;
    }
    return start;
}

// A body byte as it is stored, or as it is read: CR and LF stay, every other
// byte is complemented. One rule for both ways.
char FlipBodyByte(char b) {
    return b == kCr || b == kLf ? b : static_cast<char>(~b);
}

}  // namespace

// The body is flipped a chunk at a time into a buffer that stays in the
// cache, then appended: one pass over memory, as a plain copy makes.
std::string FlipConfigBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t bodyStart = BodyStart(bytes);
    out.append(bytes.substr(0, bodyStart));
    char chunk[kChunkSize];
    for (std::size_t i = bodyStart; i < bytes.size(); i += kChunkSize) {
        const std::size_t length = std::min(kChunkSize, bytes.size() - i);
        for (std::size_t k = 0; k < length; ++k) chunk[k] = FlipBodyByte(bytes[i + k]);
        out.append(chunk, length);
    }
    return out;
}

std::u16string JoinConfigLines(const ConfigLines& lines) {
    std::size_t size = 0;
    for (const auto& line : lines) size += line.size() + 2;
    std::u16string text;
    text.reserve(size);
    for (const auto& line : lines) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

std::string ToAnsiText(std::u16string_view text) {
    if (text.empty()) return {};
    return codepage::WideToAnsi(text, AnsiCodePage());
}

std::u16string FromAnsiText(std::string_view ansi) {
    if (ansi.empty()) return {};
    return codepage::AnsiToWide(ansi, AnsiCodePage());
}

// U+0000 is an ordinary character here: it stays inside its line, so a load
// followed by a save keeps it and everything after it.
void SplitConfigText(std::u16string_view text, ConfigLines& lines) {
    lines.clear();
    std::size_t p = 0;
    while (p < text.size()) {
        const std::size_t start = p;
        while (p < text.size() && text[p] != u'\r' && text[p] != u'\n') ++p;
        lines.emplace_back(text.substr(start, p - start));
        if (p < text.size() && text[p] == u'\r') ++p;
        if (p < text.size() && text[p] == u'\n') ++p;
    }
}

namespace {

// Encodes into a buffer that stays in the cache and goes into the result a
// chunk at a time, flipping each byte by the rule as it comes.
class StoredWriter {
  public:
    explicit StoredWriter(std::size_t capacity) { out_.reserve(capacity); }

    void Put(char b) {
        if (crCount_ < kHeaderCrCount) {
            if (b == kCr) ++crCount_;
            chunk_[size_++] = crCount_ >= kHeaderCrCount ? FlipBodyByte(b) : b;
        } else {
            chunk_[size_++] = FlipBodyByte(b);
        }
        if (size_ == kChunkSize) Flush();
    }

    std::string Take() {
        Flush();
        return std::move(out_);
    }

  private:
    void Flush() {
        out_.append(chunk_, size_);
        size_ = 0;
    }

    std::string out_;
    char chunk_[kChunkSize];
    std::size_t size_ = 0;
    int crCount_ = 0;
};

// The lines of `bytes`, cut where their plain form holds a break and each
// converted on its own: what converting the whole text and cutting it gives
// where the code page keeps line breaks as bytes. Every line lies wholly in
// the header or wholly in the body, since the third CR is a break.
void DecodeLineByLine(std::string_view bytes, const codepage::CodePage& codePage,
                      ConfigLines& lines) {
    lines.clear();
    const std::size_t bodyStart = BodyStart(bytes);
    const auto isBreak = [bodyStart, bytes](std::size_t i) {
        const char b = bytes[i];
        if (b == kCr || b == kLf) return true;
        // 0xF2 and 0xF5 in the body are stored CR and LF.
        return i >= bodyStart && (b == static_cast<char>(~kCr) || b == static_cast<char>(~kLf));
    };
    const auto plainAt = [bodyStart, bytes](std::size_t i) {
        return i >= bodyStart ? FlipBodyByte(bytes[i]) : bytes[i];
    };
    // Room for every line at once: the list never moves its lines.
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) breaks += isBreak(i);
    lines.reserve(breaks + 1);
    std::size_t p = 0;
    while (p < bytes.size()) {
        const std::size_t start = p;
        while (p < bytes.size() && !isBreak(p)) ++p;
        lines.emplace_back();
        codePage.AppendWide(bytes.substr(start, p - start), lines.back(),
                            start >= bodyStart ? 0xFF : 0);
        if (p < bytes.size() && plainAt(p) == kCr) ++p;
        if (p < bytes.size() && plainAt(p) == kLf) ++p;
    }
}

}  // namespace

std::string EncodeConfigLines(const ConfigLines& lines) {
    if (lines.empty()) return {};
    const codepage::CodePage& codePage = codepage::CodePageFor(AnsiCodePage());
    if (!codePage.KeepsBreaksAsBytes()) return FlipConfigBytes(ToAnsiText(JoinConfigLines(lines)));
    std::size_t units = 0;
    for (const auto& line : lines) units += line.size();
    // Room for the most the lines can take; pages never written cost nothing.
    StoredWriter writer((codePage.IsDoubleByte() ? 2 : 1) * units + 2 * lines.size());
    for (const auto& line : lines) {
        for (const char16_t unit : line) {
            for (const char b : codePage.AnsiOf(unit).view()) writer.Put(b);
        }
        writer.Put(kCr);
        writer.Put(kLf);
    }
    return writer.Take();
}

void DecodeConfigBytes(std::string_view bytes, ConfigLines& lines) {
    if (!bytes.empty()) {
        const codepage::CodePage& codePage = codepage::CodePageFor(AnsiCodePage());
        if (codePage.KeepsBreaksAsBytes()) return DecodeLineByLine(bytes, codePage, lines);
    }
    SplitConfigText(FromAnsiText(FlipConfigBytes(bytes)), lines);
}

unsigned AnsiCodePage() {
    static const unsigned codePage = platform::SystemAnsiCodePage();
    return codePage;
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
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
// overlong or truncated sequence yields U+FFFD and consumes one byte.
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
    if (length == 0 || i + length > s.size()) {
        ++i;
        return kReplacementChar;
    }
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kReplacementChar;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return kReplacementChar;
    }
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
