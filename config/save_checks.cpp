// What a save is checked for before the writer runs, by the window's Save
// and the command line alike: characters that the file cannot hold, the
// header, the game, the read-only mark and the file's bytes as they are now.
#include "config/save_checks.h"

#include <algorithm>
#include <cstdio>
#include <utility>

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

// "U+0442": how a character is named beside itself, so that one which shows
// as nothing, or as a blank, can still be told.
std::u16string CodePointName(std::u16string_view character) {
    char32_t code = character[0];
    if (character.size() == 2) code = 0x10000 + ((code - 0xD800) << 10) + (character[1] - 0xDC00);
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
    return FromUtf8(name);
}

std::u16string Number(std::size_t n) {
    return FromUtf8(std::to_string(n));
}

bool SameHeader(const ConfigLines& a, const ConfigLines& b) {
    const auto headerEnd = [](const ConfigLines& lines) {
        return lines.begin() +
               static_cast<std::ptrdiff_t>(std::min(lines.size(), kHeaderLineCount));
    };
    return std::equal(a.begin(), headerEnd(a), b.begin(), headerEnd(b));
}

std::u16string Quoted(std::u16string_view text) {
    std::u16string quoted;
    quoted.reserve(text.size() + 2);
    quoted += u'"';
    quoted += text;
    quoted += u'"';
    return quoted;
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

std::u16string UnstorableCharactersText(const std::vector<UnstorableCharacter>& found,
                                        unsigned codePage) {
    std::u16string text =
        u"Some characters cannot be saved as they are (the file is written in code page " +
        Number(codePage) + u"):";
    for (std::size_t i = 0; i < found.size() && i < kMaxNamedCharacters; ++i) {
        const UnstorableCharacter& c = found[i];
        text += u"\r\nLine " + Number(c.line + 1) + u", character " + Number(c.column + 1) + u": " +
                Quoted(c.character) + u" (" + CodePointName(c.character) + u") would become " +
                (c.breaksLine ? u"a line break" : Quoted(c.readBack)) + u".";
    }
    if (found.size() > kMaxNamedCharacters)
        text += u"\r\nAnd " + Number(found.size() - kMaxNamedCharacters) + u" more.";
    return text;
}

FileAsRead FileAsReadOf(const ConfigLines& lines, std::string storedBytes) {
    const auto headerEnd =
        lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), kHeaderLineCount));
    return {ConfigLines(lines.begin(), headerEnd), std::move(storedBytes)};
}

std::optional<SaveRequest> CheckBeforeSave(
    std::u16string_view path, const ConfigLines& lines, const FileAsRead& file,
    const ClientProbe& isClientRunning, const std::function<bool(const SaveRiskFound&)>& accept) {
    const auto accepted = [&accept](SaveRisk risk) { return accept({risk, {}}); };
    if (std::vector<UnstorableCharacter> found = FindUnstorableCharacters(lines);
        !found.empty() && !accept({SaveRisk::kUnstorableCharacters, std::move(found)}))
        return std::nullopt;
    if (!SameHeader(lines, file.header) && !accepted(SaveRisk::kHeaderChanged)) return std::nullopt;
    // The game writes its own settings over the file when it exits.
    if (isClientRunning() && !accepted(SaveRisk::kClientRunning)) return std::nullopt;
    SaveRequest request{MarkedReadOnly::kRefuse, file.storedBytes};
    if (IsMarkedReadOnly(path)) {
        if (!accepted(SaveRisk::kMarkedReadOnly)) return std::nullopt;
        request.markedReadOnly = MarkedReadOnly::kSaveAndMarkAgain;
    }
    // A question now spares the user a write that would only find it out.
    // The writer looks again under its lock, which decides: a file that
    // cannot be read now (another program holds it) is never taken as
    // unchanged there.
    if (std::optional<std::string> now = ReadConfigFileBytes(path);
        now && *now != file.storedBytes) {
        if (!accepted(SaveRisk::kChangedOnDisk)) return std::nullopt;
        request.expectedBytes = std::move(now);
    }
    return request;
}
