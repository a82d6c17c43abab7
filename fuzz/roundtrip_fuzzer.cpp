// A file loaded and saved again, against the rules of its encoding, in the
// code page that the locale gives (scripts/fuzz runs it for 1252, 932, 950).
//
// The load and the save, which work line by line, agree with the steps they
// stand for: flip, convert, split, and join, convert, flip.
//
// Whatever the bytes, the load splits them where the plain bytes hold CR or
// LF, since no character of these code pages has a CR or LF byte. Where
// every line's bytes come back as themselves from a conversion there and
// back (always in a single-byte code page), the save writes exactly the
// file's bytes with its line breaks made CR LF; and unless a line from the
// fourth on holds a character stored as 0xF2 or 0xF5 (which the body keeps
// as CR and LF, so line breaks), loading that gives the same lines again.
// Where a double-byte code page gives two byte sequences one character, the
// system's choice of the two is saved, and the bytes around it may then read
// otherwise: that is the code page's own way, on Windows too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/codepage.h"
#include "config/config_file.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// The rule of the format, byte by byte: after the third CR every byte but CR
// and LF is complemented.
void CheckFlip(std::string_view stored, std::string_view plain) {
    Require(plain.size() == stored.size());
    int crs = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const auto byte = static_cast<unsigned char>(stored[i]);
        if (byte == '\r') ++crs;
        const bool kept = crs < 3 || byte == '\r' || byte == '\n';
        Require(static_cast<unsigned char>(plain[i]) ==
                (kept ? byte : static_cast<unsigned char>(~byte)));
    }
}

// The plain bytes split the way the load splits text: CR LF, a lone CR or a
// lone LF ends a line; a break at the very end starts none.
std::vector<std::string> SplitBytes(std::string_view plain) {
    std::vector<std::string> lines;
    std::size_t p = 0;
    while (p < plain.size()) {
        const std::size_t start = p;
        while (p < plain.size() && plain[p] != '\r' && plain[p] != '\n') ++p;
        lines.emplace_back(plain.substr(start, p - start));
        if (p < plain.size() && plain[p] == '\r') ++p;
        if (p < plain.size() && plain[p] == '\n') ++p;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view stored(reinterpret_cast<const char*>(data), size);
    const std::string plain = FlipConfigBytes(stored);
    CheckFlip(stored, plain);

    ConfigLines lines;
    DecodeConfigBytes(stored, lines);
    // The load reads line by line what the three steps give at once.
    ConfigLines composed;
    SplitConfigText(FromAnsiText(plain), composed);
    Require(lines == composed);
    const std::vector<std::string> byteLines = SplitBytes(plain);
    Require(lines.size() == byteLines.size());
    for (const std::u16string& line : lines)
        Require(line.find_first_of(u"\r\n") == std::u16string::npos);

    const std::string saved = EncodeConfigLines(lines);
    Require(saved == FlipConfigBytes(ToAnsiText(JoinConfigLines(lines))));
    std::string expected;
    bool bytesComeBack = true;
    bool bodyHoldsBreaks = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string ansi = ToAnsiText(lines[i]);
        bytesComeBack = bytesComeBack && ansi == byteLines[i];
        bodyHoldsBreaks =
            bodyHoldsBreaks || (i >= 3 && ansi.find_first_of("\xF2\xF5") != std::string::npos);
        expected += byteLines[i] + "\r\n";
    }
    Require(bytesComeBack || codepage::CodePageFor(AnsiCodePage()).IsDoubleByte());
    if (!bytesComeBack) return 0;
    Require(saved == FlipConfigBytes(expected));
    if (!bodyHoldsBreaks) {
        ConfigLines reloaded;
        DecodeConfigBytes(saved, reloaded);
        Require(reloaded == lines);
    }
    return 0;
}
