#include "config/codepage.h"

#include <bitset>
#include <map>
#include <mutex>
#include <utility>

#include "config/byte_kernels.h"
#include "config/config_file.h"
#include "config/string_overwrite.h"

namespace codepage {

namespace {

// A byte that the code page leaves undefined must still come back as itself
// after a load and a save. It keeps its own code point where no character of
// the code page has it (0x81 in 1252 is U+0081, as on Windows); any other, and
// every lead byte that stands alone, travels as a lone low surrogate, which no
// real text holds.
constexpr char16_t kEscapeBase = 0xDC00;

constexpr AnsiChar kDefaultChar{1, {'?', 0}};

bool IsSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

std::string Bytes(unsigned char first) {
    return std::string(1, static_cast<char>(first));
}

std::string Bytes(unsigned char lead, unsigned char trail) {
    return {static_cast<char>(lead), static_cast<char>(trail)};
}

AnsiChar SingleByte(unsigned char byte) {
    return {1, {byte, 0}};
}

AnsiChar AnsiCharOf(std::string_view bytes) {
    AnsiChar ansi;
    ansi.length = static_cast<std::uint8_t>(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        ansi.bytes[i] = static_cast<std::uint8_t>(bytes[i]);
    return ansi;
}

}  // namespace

CodePage::CodePage(std::unique_ptr<SystemConverter> converter) : converter_(std::move(converter)) {
    SystemConverter& system = *converter_;
    std::array<bool, 256> defined{};
    std::bitset<0x10000> used;
    for (unsigned b = 0; b < 256; ++b) {
        if (const auto unit = system.Decode(Bytes(static_cast<unsigned char>(b)))) {
            byteToWide_[b] = *unit;
            defined[b] = true;
            used.set(*unit);
        }
    }
    // A byte that means nothing alone may lead a pair of bytes.
    for (unsigned lead = 0x80; lead < 256; ++lead) {
        if (defined[lead]) continue;
        for (unsigned trail = 0; trail < 256; ++trail) {
            const auto unit = system.Decode(
                Bytes(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)));
            if (!unit || *unit == 0) continue;
            pairToWide_[lead << 8 | trail] = *unit;
            leadByte_[lead] = true;
            used.set(*unit);
        }
        doubleByte_ = doubleByte_ || leadByte_[lead];
    }
    // A lone lead byte escapes too: its own code point would be a character
    // (0xE9 is e acute) that then could never take the system's best fit.
    for (unsigned b = 0; b < 256; ++b) {
        if (!defined[b])
            byteToWide_[b] =
                static_cast<char16_t>(used.test(b) || leadByte_[b] ? kEscapeBase + b : b);
    }

    for (unsigned b = 0; b < 256; ++b) read_.set(byteToWide_[b]);
    for (const char16_t unit : pairToWide_) {
        if (unit != 0) read_.set(unit);
    }

    for (unsigned unit = 0; unit < 0x10000; ++unit) {
        if (read_.test(unit)) wideToAnsi_[unit] = ConverterAnsiOf(static_cast<char16_t>(unit));
    }
    // Whatever the converter chose, every character read from a byte or a
    // pair is stored as that byte or pair again, undefined bytes included.
    for (unsigned b = 0; b < 256; ++b) {
        if (!Holds(byteToWide_[b]))
            wideToAnsi_[byteToWide_[b]] = SingleByte(static_cast<unsigned char>(b));
    }
    for (unsigned pair = 0; pair < 0x10000; ++pair) {
        const char16_t unit = pairToWide_[pair];
        if (unit != 0 && !Holds(unit))
            wideToAnsi_[unit] = {
                2, {static_cast<std::uint8_t>(pair >> 8), static_cast<std::uint8_t>(pair & 0xFF)}};
    }
    keepsBreaksAsBytes_ = ComputeKeepsBreaksAsBytes();
    keepsAscii_ = true;
    for (unsigned b = 0; b < 0x80; ++b) {
        keepsAscii_ = keepsAscii_ && !leadByte_[b] && byteToWide_[b] == b &&
                      wideToAnsi_[b].view() == Bytes(static_cast<unsigned char>(b));
    }
}

AnsiChar CodePage::ConverterAnsiOf(char16_t unit) const {
    if (IsSurrogate(unit)) return kDefaultChar;
    const std::string ansi = converter_->Encode(unit);
    const bool fits =
        ansi.size() == 1 || (ansi.size() == 2 && leadByte_[static_cast<unsigned char>(ansi[0])]);
    return fits ? AnsiCharOf(ansi) : kDefaultChar;
}

void CodePage::CompleteStoringTable() const {
    const std::lock_guard lock(completing_);
    if (storesEveryUnit_.load(std::memory_order_relaxed)) return;
    for (unsigned unit = 0; unit < 0x10000; ++unit) {
        if (!read_.test(unit)) wideToAnsi_[unit] = ConverterAnsiOf(static_cast<char16_t>(unit));
    }
    converter_.reset();
    storesEveryUnit_.store(true, std::memory_order_release);
}

bool CodePage::ComputeKeepsBreaksAsBytes() const {
    for (const unsigned char b : {'\r', '\n'}) {
        if (byteToWide_[b] != b || leadByte_[b] || wideToAnsi_[b].view() != Bytes(b)) return false;
    }
    for (unsigned b = 0; b < 256; ++b) {
        if (b != '\r' && b != '\n' && (byteToWide_[b] == u'\r' || byteToWide_[b] == u'\n'))
            return false;
    }
    for (unsigned pair = 0; pair < 0x10000; ++pair) {
        const unsigned trail = pair & 0xFF;
        const char16_t unit = pairToWide_[pair];
        if (unit != 0 && (unit == u'\r' || unit == u'\n' || trail == '\r' || trail == '\n'))
            return false;
    }
    return true;
}

bool CodePage::Holds(char16_t unit) const {
    if (!read_.test(unit)) return false;
    const AnsiChar& ansi = wideToAnsi_[unit];
    if (ansi.length == 2) return PairToWide(ansi.bytes[0], ansi.bytes[1]) == unit;
    return !leadByte_[ansi.bytes[0]] && byteToWide_[ansi.bytes[0]] == unit;
}

void CodePage::AppendAnsi(std::u16string_view text, std::string& out) const {
    for (const char16_t unit : text) out += AnsiOf(unit).view();
}

// The text is never longer than the bytes: room for one unit a byte is made
// at once and the rest given back.
void CodePage::AppendWide(std::string_view bytes, std::u16string& out, std::uint8_t mask) const {
    const std::size_t start = out.size();
    ResizeAndOverwrite(out, start + bytes.size(), [&](char16_t* buffer) {
        char16_t* const first = buffer + start;
        return start + static_cast<std::size_t>(WriteWide(bytes, first, mask) - first);
    });
}

char16_t* CodePage::WriteWide(std::string_view bytes, char16_t* next, std::uint8_t mask) const {
    const auto byteAt = [&](std::size_t i) {
        return static_cast<unsigned char>(static_cast<unsigned char>(bytes[i]) ^ mask);
    };
    // Leading ASCII, where the code page keeps it as it is, widens as it is.
    std::size_t i = keepsAscii_ ? byte_kernels::WidenAscii(bytes, next, mask) : 0;
    next += i;
    if (!doubleByte_) {
        for (; i < bytes.size(); ++i) *next++ = byteToWide_[byteAt(i)];
        return next;
    }
    // A lead byte whose next byte makes no pair with it stands alone, and the
    // next byte is read afresh.
    for (; i < bytes.size(); ++i) {
        const unsigned char byte = byteAt(i);
        if (leadByte_[byte] && i + 1 < bytes.size()) {
            if (const char16_t unit = PairToWide(byte, byteAt(i + 1))) {
                *next++ = unit;
                ++i;
                continue;
            }
        }
        *next++ = byteToWide_[byte];
    }
    return next;
}

namespace {

// The tables of each code page used so far, or why the system has none.
struct CodePageCache {
    struct Entry {
        std::unique_ptr<CodePage> tables;
        std::string error;
    };
    std::mutex mutex;
    std::map<unsigned, Entry> entries;
};

CodePageCache& Cache() {
    static CodePageCache cache;
    return cache;
}

}  // namespace

const CodePage& CodePageFor(unsigned codePage) {
    CodePageCache& cache = Cache();
    const std::lock_guard lock(cache.mutex);
    auto [slot, isNew] = cache.entries.try_emplace(codePage);
    CodePageCache::Entry& entry = slot->second;
    if (isNew) {
        try {
            entry.tables = std::make_unique<CodePage>(OpenSystemConverter(codePage));
        } catch (const CodePageError& error) {
            entry.error = error.what();
        }
    }
    if (!entry.tables) throw CodePageError(entry.error);
    return *entry.tables;
}

// The seam that codepage_testing.h gives the tests.
void ForgetCodePagesForTests() {
    CodePageCache& cache = Cache();
    const std::lock_guard lock(cache.mutex);
    cache.entries.clear();
}

std::string WideToAnsi(std::u16string_view text, unsigned codePage) {
    std::string out;
    out.reserve(text.size());
    CodePageFor(codePage).AppendAnsi(text, out);
    return out;
}

std::u16string AnsiToWide(std::string_view bytes, unsigned codePage) {
    std::u16string out;
    out.reserve(bytes.size());
    CodePageFor(codePage).AppendWide(bytes, out);
    return out;
}

}  // namespace codepage
