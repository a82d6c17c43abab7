// Conversions between UTF-16 and a Windows ANSI code page, driven by tables
// so that every system converts alike. A code page's tables are built once, at
// its first use, from the system's own converter (iconv on POSIX,
// MultiByteToWideChar and WideCharToMultiByte on Windows), one character at a
// time; the conversions themselves never ask the system again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace codepage {

// One character of a code page in bytes: a single byte, or a lead byte and a
// trail byte.
struct AnsiChar {
    std::uint8_t length = 0;
    std::array<std::uint8_t, 2> bytes{};

    std::string_view view() const { return {reinterpret_cast<const char*>(bytes.data()), length}; }
};

// The system's converter for one code page, asked while the tables are built.
class SystemConverter {
  public:
    virtual ~SystemConverter() = default;

    // The one UTF-16 code unit that `bytes` (one byte, or a lead and a trail
    // byte) stand for; nothing when the converter rejects them or gives
    // anything else.
    virtual std::optional<char16_t> Decode(std::string_view bytes) = 0;

    // The bytes that the converter gives for `unit`: its own, a best-fit
    // character's, or its default character's; empty when it gives none.
    virtual std::string Encode(char16_t unit) = 0;
};

// The system's converter for `codePage`. Throws CodePageError, naming the code
// page and what to install, when the system has none. One per OS.
std::unique_ptr<SystemConverter> OpenSystemConverter(unsigned codePage);

class CodePage {
  public:
    explicit CodePage(SystemConverter& converter);

    bool IsDoubleByte() const { return doubleByte_; }

    // Whether a line break in the text is a line break in the bytes: CR and
    // LF are the bytes 0x0D and 0x0A both ways, no other byte or pair stands
    // for them, and no pair has one as its trail byte. Then text can be cut
    // into lines and converted line by line, with the same result as at once.
    bool KeepsBreaksAsBytes() const { return keepsBreaksAsBytes_; }

    // Whether every ASCII character is its own byte, both ways.
    bool KeepsAscii() const { return keepsAscii_; }

    // The bytes that `unit` is stored as: a character that the code page
    // lacks becomes the system's best fit for it, else "?".
    const AnsiChar& AnsiOf(char16_t unit) const { return wideToAnsi_[unit]; }

    // Whether `unit` comes back as itself once stored and read again.
    bool Holds(char16_t unit) const;

    void AppendAnsi(std::u16string_view text, std::string& out) const;
    // Each byte is taken XOR `mask`: 0xFF reads complemented bytes as the
    // plain ones they stand for.
    void AppendWide(std::string_view bytes, std::u16string& out, std::uint8_t mask = 0) const;

  private:
    bool ComputeKeepsBreaksAsBytes() const;
    // Writes the text of `bytes` from `next` on; the end of what it wrote.
    char16_t* WriteWide(std::string_view bytes, char16_t* next, std::uint8_t mask) const;
    char16_t PairToWide(unsigned char lead, unsigned char trail) const {
        return pairToWide_[lead << 8 | trail];
    }

    bool doubleByte_ = false;
    bool keepsBreaksAsBytes_ = false;
    bool keepsAscii_ = false;
    std::array<bool, 256> leadByte_{};
    std::array<char16_t, 256> byteToWide_{};
    // Lead byte and trail byte to their character; 0 where the pair is none.
    std::array<char16_t, 0x10000> pairToWide_{};
    std::array<AnsiChar, 0x10000> wideToAnsi_{};
};

// The tables of `codePage`, built at its first use and kept for the run.
// Throws CodePageError when the system has no converter for it.
const CodePage& CodePageFor(unsigned codePage);

// Both take explicit lengths (NUL passes through), reject nothing and
// substitute silently. Every byte sequence comes back as itself after a
// conversion there and back, except where the code page gives two sequences
// one character: the system's own choice of the two is written then.
std::string WideToAnsi(std::u16string_view text, unsigned codePage);
std::u16string AnsiToWide(std::string_view bytes, unsigned codePage);

}  // namespace codepage
