#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "config/codepage.h"
#include "config/config_file.h"
#include "config/platform.h"

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// The body starts after the third CR. Only CR counts: files written with CR LF
// have their third line's LF as the first body byte, kept as it is.
constexpr int kHeaderCrCount = 3;

// From this size on the flip writes past the caches, as a large copy does.
constexpr std::size_t kStreamingSize = 1024 * 1024;

// A string of at most `capacity` bytes that `fill(buffer)` writes, returning
// how many it wrote. Where the library can, the bytes are written straight
// into the string, without its being zeroed first.
template <typename Fill>
std::string WrittenString(std::size_t capacity, Fill fill) {
    std::string out;
#if defined(__cpp_lib_string_resize_and_overwrite)
    out.resize_and_overwrite(capacity, [&fill](char* buffer, std::size_t) { return fill(buffer); });
#else
    out.resize(capacity);
    out.resize(fill(out.data()));
#endif
    return out;
}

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
// byte is complemented. One rule for both ways, without a branch.
char FlipBodyByte(char b) {
    const auto byte = static_cast<unsigned char>(b);
    const auto keep = static_cast<unsigned char>((byte == kCr) | (byte == kLf));
    return static_cast<char>(byte ^ static_cast<unsigned char>(keep - 1));
}

// Blocks of a fixed length make a loop that the compiler vectorises; the
// bytes never overlap, which it must be told.
void FlipBlocks(const char* __restrict in, char* __restrict out, std::size_t size) {
    constexpr std::size_t kBlock = 64;
    std::size_t i = 0;
    for (; i + kBlock <= size; i += kBlock) {
        for (std::size_t k = 0; k < kBlock; ++k) out[i + k] = FlipBodyByte(in[i + k]);
    }
    for (; i < size; ++i) out[i] = FlipBodyByte(in[i]);
}

// A large body goes to memory without passing through the caches, as a large
// memcpy does: a cache would only read each line of the result before it is
// overwritten.
void FlipBody(const char* in, char* out, std::size_t size) {
#if defined(__SSE2__)
    if (size >= kStreamingSize) {
        const std::size_t lead = (16 - reinterpret_cast<std::uintptr_t>(out) % 16) % 16;
        FlipBlocks(in, out, lead);
        const __m128i cr = _mm_set1_epi8(kCr);
        const __m128i lf = _mm_set1_epi8(kLf);
        const __m128i ones = _mm_set1_epi8(-1);
        std::size_t i = lead;
        for (; i + 16 <= size; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            const __m128i keep = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_xor_si128(bytes, _mm_andnot_si128(keep, ones)));
        }
        _mm_sfence();
        FlipBlocks(in + i, out + i, size - i);
        return;
    }
#endif
    FlipBlocks(in, out, size);
}

}  // namespace

std::string FlipConfigBytes(std::string_view bytes) {
    return WrittenString(bytes.size(), [bytes](char* out) {
        const std::size_t bodyStart = BodyStart(bytes);
        std::memcpy(out, bytes.data(), bodyStart);
        FlipBody(bytes.data() + bodyStart, out + bodyStart, bytes.size() - bodyStart);
        return bytes.size();
    });
}

void FlipConfigBytesInPlace(std::string& bytes) {
    const std::size_t bodyStart = BodyStart(bytes);
    char* body = bytes.data() + bodyStart;
    const std::size_t size = bytes.size() - bodyStart;
    // Blocks of a fixed length, as in FlipBlocks, where each byte is read and
    // written in the same place.
    constexpr std::size_t kBlock = 64;
    std::size_t i = 0;
    for (; i + kBlock <= size; i += kBlock) {
        for (std::size_t k = 0; k < kBlock; ++k) body[i + k] = FlipBodyByte(body[i + k]);
    }
    for (; i < size; ++i) body[i] = FlipBodyByte(body[i]);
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

// Writes the lines' stored bytes, flipping each by the rule as it comes, into
// a buffer with room for the most they can take.
class StoredWriter {
  public:
    StoredWriter(const codepage::CodePage& codePage, char* buffer)
        : codePage_(codePage), first_(buffer), next_(buffer) {}

    // The line and its CR LF.
    void PutLine(std::u16string_view line) {
        if (crCount_ < kHeaderCrCount) {
            for (const char16_t unit : line) {
                for (const char b : codePage_.AnsiOf(unit).view()) PutHeaderByte(b);
            }
            PutHeaderByte(kCr);
            PutHeaderByte(kLf);
            return;
        }
        // In the body every byte is flipped, and no CR is counted any more.
        char* next = next_;
        const bool keepsAscii = codePage_.KeepsAscii();
        std::size_t i = keepsAscii ? PutAsciiRun(line, next) : 0;
        for (; i < line.size(); ++i) {
            const char16_t unit = line[i];
            if (unit < 0x80 && keepsAscii) {
                *next++ = FlipBodyByte(static_cast<char>(unit));
            } else {
                for (const char b : codePage_.AnsiOf(unit).view()) *next++ = FlipBodyByte(b);
            }
        }
        *next++ = kCr;
        *next++ = kLf;
        next_ = next;
    }

    std::size_t Size() const { return static_cast<std::size_t>(next_ - first_); }

  private:
    // Stores the line's leading ASCII characters eight at a time, flipped,
    // where the code page keeps ASCII as it is; how many it stored.
    static std::size_t PutAsciiRun(std::u16string_view line, char*& next) {
        std::size_t i = 0;
#if defined(__SSE2__)
        const __m128i notAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
        const __m128i zero = _mm_setzero_si128();
        const __m128i cr = _mm_set1_epi8(kCr);
        const __m128i lf = _mm_set1_epi8(kLf);
        const __m128i ones = _mm_set1_epi8(-1);
        for (; i + 8 <= line.size(); i += 8) {
            const __m128i units =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, notAscii), zero)) != 0xFFFF)
                break;
            const __m128i bytes = _mm_packus_epi16(units, units);
            const __m128i keep = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(next),
                             _mm_xor_si128(bytes, _mm_andnot_si128(keep, ones)));
            next += 8;
        }
#else
        (void)line;
        (void)next;
#endif
        return i;
    }

    void PutHeaderByte(char b) {
        if (b == kCr) ++crCount_;
        *next_++ = crCount_ >= kHeaderCrCount ? FlipBodyByte(b) : b;
    }

    const codepage::CodePage& codePage_;
    char* first_;
    char* next_;
    int crCount_ = 0;
};

// Where the stored bytes of one part hold line breaks: CR and LF, and in the
// body also 0xF2 and 0xF5, the stored forms of CR and LF.
class LineBreaks {
  public:
    LineBreaks(std::string_view bytes, bool body) : bytes_(bytes), body_(body) {}

    bool At(std::size_t i) const { return IsBreak(bytes_[i]); }

    // The first break at or after `from`, or the end.
    std::size_t Next(std::size_t from) const {
        std::size_t i = from;
#if defined(__SSE2__)
        const __m128i cr = _mm_set1_epi8(kCr);
        const __m128i lf = _mm_set1_epi8(kLf);
        const __m128i storedCr = _mm_set1_epi8(static_cast<char>(StoredCr()));
        const __m128i storedLf = _mm_set1_epi8(static_cast<char>(StoredLf()));
        for (; i + 16 <= bytes_.size(); i += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes_.data() + i));
            const __m128i hits = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf)),
                _mm_or_si128(_mm_cmpeq_epi8(b, storedCr), _mm_cmpeq_epi8(b, storedLf)));
            if (const int mask = _mm_movemask_epi8(hits))
                return i + __builtin_ctz(static_cast<unsigned>(mask));
        }
#endif
        while (i < bytes_.size() && !At(i)) ++i;
        return i;
    }

    // How many there are, in blocks of a fixed length that the compiler
    // vectorises.
    std::size_t Count() const {
        constexpr std::size_t kBlock = 64;
        const auto* bytes = reinterpret_cast<const unsigned char*>(bytes_.data());
        const unsigned char storedCr = StoredCr();
        const unsigned char storedLf = StoredLf();
        std::size_t count = 0;
        std::size_t i = 0;
        for (; i + kBlock <= bytes_.size(); i += kBlock) {
            unsigned char inBlock = 0;
            for (std::size_t k = 0; k < kBlock; ++k) {
                const unsigned char b = bytes[i + k];
                inBlock += static_cast<unsigned char>((b == kCr) | (b == kLf) | (b == storedCr) |
                                                      (b == storedLf));
            }
            count += inBlock;
        }
        for (; i < bytes_.size(); ++i) count += At(i);
        return count;
    }

  private:
    // In the header a break is stored as itself.
    unsigned char StoredCr() const {
        return body_ ? static_cast<unsigned char>(~kCr) : kCr;
    }
    unsigned char StoredLf() const {
        return body_ ? static_cast<unsigned char>(~kLf) : kLf;
    }

    bool IsBreak(char b) const {
        const auto byte = static_cast<unsigned char>(b);
        return byte == kCr || byte == kLf || byte == StoredCr() || byte == StoredLf();
    }

    std::string_view bytes_;
    bool body_;
};

// The lines of `bytes`, cut where their plain form holds a break and each
// converted on its own: what converting the whole text and cutting it gives
// where the code page keeps line breaks as bytes. Every line lies wholly in
// the header or wholly in the body, since the third CR is a break.
void DecodeLineByLine(std::string_view bytes, const codepage::CodePage& codePage,
                      ConfigLines& lines) {
    lines.clear();
    const std::size_t bodyStart = BodyStart(bytes);
    const LineBreaks header(bytes.substr(0, bodyStart), false);
    const LineBreaks body(bytes.substr(bodyStart), true);
    const auto plainAt = [bodyStart, bytes](std::size_t i) {
        return i >= bodyStart ? FlipBodyByte(bytes[i]) : bytes[i];
    };
    // Room for every line at once: the list never moves its lines.
    lines.reserve(header.Count() + body.Count() + 1);
    std::size_t p = 0;
    while (p < bytes.size()) {
        const std::size_t start = p;
        p = start < bodyStart ? header.Next(start) : bodyStart + body.Next(start - bodyStart);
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
    return WrittenString((codePage.IsDoubleByte() ? 2 : 1) * units + 2 * lines.size(),
                         [&](char* buffer) {
                             StoredWriter writer(codePage, buffer);
                             for (const auto& line : lines) writer.PutLine(line);
                             return writer.Size();
                         });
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
