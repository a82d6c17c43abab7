// What the Save command looks at before it lets the writer run: characters
// that the file cannot hold, and the file's bytes as they are now.
#include "config/byte_kernels.h"
#include "config/codepage.h"
#include "config/config_file.h"
#include "config/platform.h"
#include "config/stored_format.h"

namespace {

using stored_format::kCr;
using stored_format::kLf;

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Walks the bytes of the text as EncodeConfigLines produces them, so that
// each byte is judged in the part of the file that it lands in.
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
                breaks = breaks || stored_format::LineBreaksIn(part_.Next(b)).Holds(b);
            }
        }
        return breaks;
    }

    void StoreLineBreak() {
        part_.Next(kCr);
        part_.Next(kLf);
    }

  private:
    const codepage::CodePage& codePage_;
    stored_format::PartOfBytes part_;
};

// ASCII without CR and LF.
bool IsPlainAscii(std::u16string_view text) {
    for (std::size_t i = byte_kernels::CountPlainAscii(text); i < text.size(); ++i) {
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
