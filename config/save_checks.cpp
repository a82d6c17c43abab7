// What the Save command looks at before it lets the writer run: characters
// that the file cannot hold, and the file's bytes as they are now.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "config/codepage.h"
#include "config/config_file.h"
#include "config/platform.h"

namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr int kHeaderCrCount = 3;

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Walks the bytes of the text as EncodeConfigLines produces them, counting
// CR bytes as FlipConfigBytes does, so that the body starts where the flip
// starts complementing.
class StoredBytes {
  public:
    explicit StoredBytes(const codepage::CodePage& codePage) : codePage_(codePage) {}

    // Whether a load reads a line break somewhere in the bytes of `units`
    // once they are stored at this point of the file.
    bool StoreBreaksLine(std::u16string_view units) {
        bool breaks = false;
        for (const char16_t unit : units) {
            for (const char c : codePage_.AnsiOf(unit).view()) {
                const auto b = static_cast<unsigned char>(c);
                if (b == kCr) ++crCount_;
                // In the body every byte but CR and LF is complemented, so
                // 0xF2 and 0xF5 are stored as CR and LF.
                const bool inBody = crCount_ >= kHeaderCrCount;
                breaks = breaks || b == kCr || b == kLf ||
                         (inBody && (b == (kCr ^ 0xFF) || b == (kLf ^ 0xFF)));
            }
        }
        return breaks;
    }

    void StoreLineBreak() { ++crCount_; }

  private:
    const codepage::CodePage& codePage_;
    int crCount_ = 0;
};

// ASCII without CR and LF, eight units at a time where the processor can.
bool IsPlainAscii(std::u16string_view text) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i notAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i cr = _mm_set1_epi16(kCr);
    const __m128i lf = _mm_set1_epi16(kLf);
    for (; i + 8 <= text.size(); i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const __m128i bad = _mm_or_si128(
            _mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(units, notAscii), _mm_setzero_si128()),
                             _mm_set1_epi16(-1)),
            _mm_or_si128(_mm_cmpeq_epi16(units, cr), _mm_cmpeq_epi16(units, lf)));
        if (_mm_movemask_epi8(bad) != 0) return false;
    }
#endif
    for (; i < text.size(); ++i) {
        if (text[i] >= 0x80 || text[i] == kCr || text[i] == kLf) return false;
    }
    return true;
}

}  // namespace

std::vector<UnstorableCharacter> FindUnstorableCharacters(const ConfigLines& lines) {
    const codepage::CodePage& codePage = codepage::CodePageFor(AnsiCodePage());
    StoredBytes stored(codePage);
    std::vector<UnstorableCharacter> found;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        const std::u16string_view text = lines[line];
        // Most lines are plain ASCII, which every code page here stores as
        // itself, in the header and the body alike, with no CR among it.
        if (codePage.KeepsAscii() && IsPlainAscii(text)) {
            stored.StoreLineBreak();
            continue;
        }
        std::size_t column = 0;
        for (std::size_t i = 0; i < text.size(); ++column) {
            const std::size_t length =
                IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]) ? 2
                                                                                               : 1;
            const std::u16string_view character = text.substr(i, length);
            i += length;
            const bool breaksLine = stored.StoreBreaksLine(character);
            const bool held = length == 1 && codePage.Holds(character[0]);
            if (held && !breaksLine) continue;

            UnstorableCharacter entry{line, column, std::u16string(character), breaksLine, {}};
            if (!breaksLine) {
                std::string bytes;
                codePage.AppendAnsi(character, bytes);
                codePage.AppendWide(bytes, entry.readBack);
            }
            found.push_back(std::move(entry));
        }
        stored.StoreLineBreak();
    }
    return found;
}
std::optional<std::string> ReadConfigFileBytes(std::u16string_view path) {
    if (!ConfigFileExists(path)) return std::nullopt;
    try {
        return platform::ReadWholeFile(path, kMaxConfigFileSize);
    } catch (const FileError&) {
        return std::nullopt;
    }
}
