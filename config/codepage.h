// Conversions between UTF-16 and a Windows ANSI code page, driven by tables
// so that every system converts alike. A code page's tables are built once
// from the system's own converter (iconv on POSIX, MultiByteToWideChar and
// WideCharToMultiByte on Windows), one character at a time; the conversions
// themselves never ask the system again. The tables for reading come at the
// code page's first use; the table for storing every UTF-16 unit, 65,536
// questions to the converter, only when something is first stored, so that a
// command that only reads never pays for it.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>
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
    explicit CodePage(std::unique_ptr<SystemConverter> converter);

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
    const AnsiChar& AnsiOf(char16_t unit) const {
        if (!read_.test(unit) && !storesEveryUnit_.load(std::memory_order_acquire))
            CompleteStoringTable();
        return wideToAnsi_[unit];
    }

    // Whether `unit` comes back as itself once stored and read again.
    bool Holds(char16_t unit) const;

    void AppendAnsi(std::u16string_view text, std::string& out) const;
    // Each byte is taken XOR `mask`: 0xFF reads complemented bytes as the
    // plain ones they stand for.
    void AppendWide(std::string_view bytes, std::u16string& out, std::uint8_t mask = 0) const;

  private:
    // What the converter stores `unit` as, where the code page can read it
    // back as one character; else the default character.
    AnsiChar ConverterAnsiOf(char16_t unit) const;
    // The stored bytes of every unit that no byte or pair is read as.
    void CompleteStoringTable() const;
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
    // The units that some byte or pair is read as: only they can come back as
    // themselves, and a text read from a file holds no other, so theirs is
    // the part of wideToAnsi_ that is built at once.
    std::bitset<0x10000> read_;
    mutable std::array<AnsiChar, 0x10000> wideToAnsi_{};
    // Asked once more, for the rest of wideToAnsi_, then let go.
    mutable std::unique_ptr<SystemConverter> converter_;
    mutable std::mutex completing_;
    mutable std::atomic<bool> storesEveryUnit_ = false;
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
