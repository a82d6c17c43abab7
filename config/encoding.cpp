#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "config/byte_kernels.h"
#include "config/codepage.h"
#include "config/config_file.h"
#include "config/platform.h"
#include "config/stored_format.h"
#include "config/string_overwrite.h"

namespace {

using stored_format::FlipBodyByte;
using stored_format::kCr;
using stored_format::kLf;
using stored_format::Part;

// From this size on the flip writes past the caches, as a large copy does.
constexpr std::size_t kStreamingSize = 1024 * 1024;

// A string of at most `capacity` bytes that `fill(buffer)` writes, returning
// how many it wrote.
template <typename Fill>
std::string WrittenString(std::size_t capacity, Fill fill) {
    std::string out;
    ResizeAndOverwrite(out, capacity, fill);
    return out;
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

// A large body goes to memory without passing through the caches, from the
// first byte of `out` that lies on a multiple of 16.
void FlipBody(const char* in, char* out, std::size_t size) {
    if (size < kStreamingSize) return FlipBlocks(in, out, size);
    const std::size_t lead = (16 - reinterpret_cast<std::uintptr_t>(out) % 16) % 16;
    FlipBlocks(in, out, lead);
    const std::size_t done =
        lead + byte_kernels::StreamFlippedBody(in + lead, out + lead, size - lead);
    FlipBlocks(in + done, out + done, size - done);
}

}  // namespace

std::string FlipConfigBytes(std::string_view bytes) {
    return WrittenString(bytes.size(), [bytes](char* out) {
        const std::size_t bodyStart = stored_format::BodyStart(bytes);
        std::memcpy(out, bytes.data(), bodyStart);
        FlipBody(bytes.data() + bodyStart, out + bodyStart, bytes.size() - bodyStart);
        return bytes.size();
    });
}

void FlipConfigBytesInPlace(std::string& bytes) {
    const std::size_t bodyStart = stored_format::BodyStart(bytes);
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
        if (!part_.InBody()) {
            for (const char16_t unit : line) {
                for (const char b : codePage_.AnsiOf(unit).view()) PutHeaderByte(b);
            }
            PutHeaderByte(static_cast<char>(kCr));
            PutHeaderByte(static_cast<char>(kLf));
            return;
        }
        // In the body every byte is flipped, and no CR is counted any more.
        char* next = next_;
        const bool keepsAscii = codePage_.KeepsAscii();
        std::size_t i = keepsAscii ? byte_kernels::PutAsciiAsBody(line, next) : 0;
        next += i;
        for (; i < line.size(); ++i) {
            const char16_t unit = line[i];
            if (unit < 0x80 && keepsAscii) {
                *next++ = FlipBodyByte(static_cast<char>(unit));
            } else {
                for (const char b : codePage_.AnsiOf(unit).view()) *next++ = FlipBodyByte(b);
            }
        }
        *next++ = static_cast<char>(kCr);
        *next++ = static_cast<char>(kLf);
        next_ = next;
    }

    std::size_t Size() const { return static_cast<std::size_t>(next_ - first_); }

  private:
    void PutHeaderByte(char b) { *next_++ = part_.Next(b) == Part::kBody ? FlipBodyByte(b) : b; }

    const codepage::CodePage& codePage_;
    char* first_;
    char* next_;
    stored_format::PartOfBytes part_;
};

// Where the stored bytes of one part hold line breaks.
class LineBreaks {
  public:
    LineBreaks(std::string_view bytes, Part part)
        : bytes_(bytes), breaks_(stored_format::LineBreaksIn(part)) {}

    bool At(std::size_t i) const { return breaks_.Holds(static_cast<unsigned char>(bytes_[i])); }

    // The first break at or after `from`, or the end.
    std::size_t Next(std::size_t from) const {
        std::size_t i = byte_kernels::FindLineBreak(bytes_, from, breaks_);
        while (i < bytes_.size() && !At(i)) ++i;
        return i;
    }

    // How many there are, in blocks of a fixed length that the compiler
    // vectorises.
    std::size_t Count() const {
        constexpr std::size_t kBlock = 64;
        const auto* bytes = reinterpret_cast<const unsigned char*>(bytes_.data());
        const stored_format::LineBreakBytes breaks = breaks_;
        std::size_t count = 0;
        std::size_t i = 0;
        for (; i + kBlock <= bytes_.size(); i += kBlock) {
            unsigned char inBlock = 0;
            for (std::size_t k = 0; k < kBlock; ++k) {
                const unsigned char b = bytes[i + k];
                inBlock +=
                    static_cast<unsigned char>((b == breaks.cr) | (b == breaks.lf) |
                                               (b == breaks.crFlipped) | (b == breaks.lfFlipped));
            }
            count += inBlock;
        }
        for (; i < bytes_.size(); ++i) count += At(i);
        return count;
    }

  private:
    std::string_view bytes_;
    stored_format::LineBreakBytes breaks_;
};

// The lines of `bytes`, cut where their plain form holds a break and each
// converted on its own: what converting the whole text and cutting it gives
// where the code page keeps line breaks as bytes. Every line lies wholly in
// the header or wholly in the body, since the third CR is a break.
void DecodeLineByLine(std::string_view bytes, const codepage::CodePage& codePage,
                      ConfigLines& lines) {
    lines.clear();
    const std::size_t bodyStart = stored_format::BodyStart(bytes);
    const LineBreaks header(bytes.substr(0, bodyStart), Part::kHeader);
    const LineBreaks body(bytes.substr(bodyStart), Part::kBody);
    const auto plainAt = [bodyStart, bytes](std::size_t i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        return i >= bodyStart ? FlipBodyByte(byte) : byte;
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
