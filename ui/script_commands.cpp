#include "ui/script_commands.h"

#include <array>
#include <exception>
#include <filesystem>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "config/config_file.h"

namespace {

constexpr char16_t kQuote = u'"';

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

std::u16string_view Trimmed(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A setting's line cut into its parts: everything before the value, the
// value with its quotes, and everything after it.
struct SettingParts {
    std::u16string_view name;
    std::u16string_view beforeValue;  // the name, "=" and the blanks after it
    std::u16string_view value;        // without its quotes
    bool quoted = false;
    // What follows the closing quote, or else the blanks at the end.
    std::u16string_view afterValue;
};

std::optional<SettingParts> PartsOf(std::u16string_view line) {
    const std::size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos) return std::nullopt;
    SettingParts parts;
    parts.name = Trimmed(line.substr(0, equals));
    std::size_t start = equals + 1;
    while (start < line.size() && IsBlank(line[start])) ++start;
    std::size_t end = line.size();
    while (end > start && IsBlank(line[end - 1])) --end;
    parts.beforeValue = line.substr(0, start);
    std::u16string_view value = line.substr(start, end - start);
    parts.afterValue = line.substr(end);
    if (!value.empty() && value.front() == kQuote) {
        parts.quoted = true;
        value.remove_prefix(1);
        // What follows the closing quote, if there is one, stays as it is.
        const std::size_t closing = value.find(kQuote);
        if (closing != std::u16string_view::npos) {
            parts.afterValue = line.substr(start + 1 + closing + 1);
            value = value.substr(0, closing);
        }
    }
    parts.value = value;
    return parts;
}

// A message on the error stream: the program's name first, as command-line
// programs do, and "\n" between and after its lines where the window's
// boxes take CR LF.
void PrintMessage(const Printer& print, std::u16string_view program, std::u16string_view text) {
    std::u16string message(program);
    message += u": ";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        message += text[i];
    }
    message += u'\n';
    print(message, OutputStream::Errors);
}

std::u16string InQuotes(std::u16string_view text) {
    return u"\"" + std::u16string(text) + u"\"";
}

// The most that --encode reads: more than any text whose bytes a save would
// take, in any encoding, so that only a text the writer would refuse anyway
// is refused here.
constexpr std::size_t kMaxInputSize = 4 * kMaxConfigFileSize + 4;

constexpr std::u16string_view kUtf8ByteOrderMark = u"\uFEFF";

class ScriptCommand {
  public:
    ScriptCommand(const CommandLine& line, std::u16string_view program, const Printer& print,
                  ScriptStreams& streams, const ClientProbe& isClientRunning)
        : line_(line),
          program_(program),
          print_(print),
          streams_(streams),
          isClientRunning_(isClientRunning) {}

    int Run() {
        // The reader's and the writer's notices, printed as this program's.
        SetNoticePresenter([print = print_, program = std::u16string(program_)](
                               std::u16string_view text) { PrintMessage(print, program, text); });
        try {
            path_ = FullPath(line_.files.front());
            switch (line_.action) {
                case CommandLine::Action::Decode:
                    return Decode();
                case CommandLine::Action::Encode:
                    return Encode();
                case CommandLine::Action::Set:
                    return Set();
                case CommandLine::Action::Get:
                    return Get();
                default:
                    break;
            }
            return kCommandLineErrorExitCode;
        } catch (const std::exception& error) {
            // The reader's FileError and CodePageError, and the streams'.
            Say(FromUtf8(error.what()));
            return kCommandFailedExitCode;
        }
    }

  private:
    // As the window takes a name from the command line: from the current
    // folder, without following links.
    static std::u16string FullPath(const std::u16string& name) {
        if (name.empty()) return name;
        return std::filesystem::absolute(std::filesystem::path(name))
            .lexically_normal()
            .u16string();
    }

    void Say(std::u16string_view text) const { PrintMessage(print_, program_, text); }

    std::string InOutputEncoding(std::u16string_view text) const {
        return line_.options.utf8 ? ToUtf8(text) : ToAnsiText(text);
    }

    // Reads the file as Load does; false after the reader's notice.
    bool Read(ConfigLines& lines, std::string& storedBytes) const {
        return ReadConfigFile(path_, lines, &storedBytes);
    }

    int Decode() {
        std::string storedBytes;
        if (!ReadStoredConfigFile(path_, storedBytes)) return kCommandFailedExitCode;
        streams_.WriteOutput(DecodedFileText(std::move(storedBytes), line_.options.utf8));
        return kCommandDoneExitCode;
    }

    int Get() {
        const std::u16string& name = line_.settings.front();
        if (!IsPlainName(name)) return NotAPlainName(name);
        ConfigLines lines;
        std::string storedBytes;
        if (!Read(lines, storedBytes)) return kCommandFailedExitCode;
        const std::optional<std::u16string> value = SettingValue(lines, name);
        if (!value) return kSettingNotFoundExitCode;
        streams_.WriteOutput(InOutputEncoding(*value) + std::string(streams_.LineBreak()));
        return kCommandDoneExitCode;
    }

    int Set() {
        std::vector<std::pair<std::u16string_view, std::u16string_view>> settings;
        for (const std::u16string& setting : line_.settings) {
            const std::size_t equals = setting.find(u'=');
            if (equals == std::u16string::npos) {
                Say(InQuotes(setting) + u" is not NAME=VALUE.");
                return kCommandFailedExitCode;
            }
            const std::u16string_view name = std::u16string_view(setting).substr(0, equals);
            const std::u16string_view value = std::u16string_view(setting).substr(equals + 1);
            if (!IsPlainName(name)) return NotAPlainName(name);
            if (value.find_first_of(u"\r\n") != std::u16string_view::npos) {
                Say(u"The value of " + std::u16string(name) +
                    u" holds a line break, which would end its line.");
                return kCommandFailedExitCode;
            }
            if (value.find(kQuote) != std::u16string_view::npos) {
                Say(u"The value of " + std::u16string(name) +
                    u" holds a double quote, which would end a quoted value early.");
                return kCommandFailedExitCode;
            }
            settings.emplace_back(name, value);
        }
        ConfigLines file;
        std::string storedBytes;
        if (!Read(file, storedBytes)) return kCommandFailedExitCode;
        ConfigLines lines = file;
        for (const auto& [name, value] : settings) SetSetting(lines, name, value);
        return Save(lines, file, std::move(storedBytes));
    }

    int Encode() {
        if (streams_.InputIsTerminal()) {
            Say(u"--encode saves the text on standard input, which is a terminal here: give it "
                u"the text from a file or a pipe.");
            return kCommandFailedExitCode;
        }
        const std::string input = streams_.ReadInput(kMaxInputSize);
        if (input.size() > kMaxInputSize) {
            Say(u"The text on standard input is larger than a system.cfg can be. Nothing was "
                u"saved.");
            return kCommandFailedExitCode;
        }
        // What a command that failed, or was killed, leaves in a pipe: an
        // empty file is never what a script means to save.
        if (input.empty()) {
            Say(u"Standard input is empty. Nothing was saved.");
            return kCommandFailedExitCode;
        }
        if (input.back() != '\n' && input.back() != '\r') {
            Say(u"The text on standard input does not end with a line break, so it may have been "
                u"cut short. Nothing was saved.");
            return kCommandFailedExitCode;
        }
        std::u16string text = line_.options.utf8 ? FromUtf8(input) : FromAnsiText(input);
        if (line_.options.utf8 && text.starts_with(kUtf8ByteOrderMark))
            text.erase(0, kUtf8ByteOrderMark.size());
        ConfigLines lines;
        SplitConfigText(text, lines);

        // Read once the text has come, so that the checks see the file as it
        // is then.
        ConfigLines file;
        std::string storedBytes;
        if (!Read(file, storedBytes)) return kCommandFailedExitCode;
        return Save(lines, file, std::move(storedBytes));
    }

    // Saves `lines` over the file, which held `file` as `storedBytes` when it
    // was read, through the window's checks and writer.
    int Save(const ConfigLines& lines, const ConfigLines& file, std::string storedBytes) {
        if (EncodeConfigLines(lines) == storedBytes) return kCommandDoneExitCode;
        const std::optional<SaveRequest> request = CheckBeforeSave(
            path_, lines, FileAsReadOf(file, std::move(storedBytes)), isClientRunning_,
            [this](const SaveRiskFound& found) { return Allows(found); });
        if (!request) return kCommandFailedExitCode;
        streams_.LeaveTerminal();
        const SaveOutcome outcome = WriteConfigFile(path_, lines, *request);
        // Another save or the game wrote the file after it was read: its
        // change stands, and this one is refused.
        if (outcome.changedMeanwhile) Allows({SaveRisk::kChangedOnDisk, {}});
        return outcome.saved ? kCommandDoneExitCode : kCommandFailedExitCode;
    }

    // The options answer the window's questions; without its option, a risk
    // refuses the save with why and what allows it.
    bool Allows(const SaveRiskFound& found) const {
        const CommandOptions& options = line_.options;
        switch (found.risk) {
            case SaveRisk::kUnstorableCharacters:
                if (options.lossy) return true;
                Say(UnstorableCharactersText(found.characters, AnsiCodePage()) +
                    u"\r\nNothing was saved: --lossy saves them as the code page can.");
                return false;
            case SaveRisk::kHeaderChanged:
                if (options.header) return true;
                Say(u"The first three lines are not those of the file, which keeps them as plain "
                    u"text; a line added or removed among them moves the start of the encoded "
                    u"part.\r\nNothing was saved: --header allows the change.");
                return false;
            case SaveRisk::kClientRunning:
                if (options.whileRunning) {
                    Say(u"Aion client is running: when it exits, the game writes its settings "
                        u"over system.cfg, and what it writes then replaces what is saved now.");
                    return true;
                }
                Say(u"Aion client is running, and the game writes its settings over system.cfg "
                    u"when it exits.\r\nNothing was saved: close the game first, or "
                    u"--while-running saves anyway.");
                return false;
            case SaveRisk::kMarkedReadOnly:
                if (options.keepReadOnly) return true;
                Say(u"system.cfg is marked read-only, which keeps the game from changing it.\r\n"
                    u"Nothing was saved: --keep-read-only saves it and marks it read-only again.");
                return false;
            case SaveRisk::kChangedOnDisk:
                break;
        }
        // The file was read moments ago: another program is writing it now.
        Say(u"The file was changed by another program while this command ran:\r\n" + path_ +
            u"\r\nNothing was saved.");
        return false;
    }

    int NotAPlainName(std::u16string_view name) const {
        Say(InQuotes(name) +
            u" is not a name of a setting: letters, digits, \"_\" and \".\" only.");
        return kCommandFailedExitCode;
    }

    const CommandLine& line_;
    std::u16string_view program_;
    const Printer& print_;
    ScriptStreams& streams_;
    const ClientProbe& isClientRunning_;
    // The file the command works on, as a full path.
    std::u16string path_;
};

// Which bytes of the code page stand for one character on their own, which
// the code page gives back as the same byte; in UTF-8, the ASCII ones among
// them that stand for themselves.
struct SingleBytes {
    std::array<bool, 256> inCodePage{};
    std::array<bool, 256> inUtf8{};
    bool asciiInCodePage = true;
    bool asciiInUtf8 = true;
};

const SingleBytes& SingleBytesOfCodePage() {
    static const SingleBytes bytes = [] {
        SingleBytes found;
        for (unsigned b = 0; b < 256; ++b) {
            const std::string alone(1, static_cast<char>(b));
            const std::u16string text = FromAnsiText(alone);
            // A lead byte of a pair takes the byte after it along.
            found.inCodePage[b] = text.size() == 1 && ToAnsiText(text) == alone &&
                                  FromAnsiText(alone + "A") == text + u"A";
            found.inUtf8[b] = found.inCodePage[b] && b < 0x80 && text[0] == b;
            if (b < 0x80) {
                found.asciiInCodePage = found.asciiInCodePage && found.inCodePage[b];
                found.asciiInUtf8 = found.asciiInUtf8 && found.inUtf8[b];
            }
        }
        return found;
    }();
    return bytes;
}

// Whether the window's lines of `text`, joined again with CR LF and stored
// in the code page, give `text` itself: every line ends in CR LF, no CR or LF
// stands alone, and every byte is one of `single`, a character on its own.
// One pass over the text, sixteen bytes at a time where the processor can:
// most files are ASCII throughout, whose bytes need no look-up.
bool ComesBackAsItIs(std::string_view text, const std::array<bool, 256>& single,
                     bool asciiIsSingle) {
    if (text.empty()) return true;
    if (!text.ends_with("\r\n") || text.front() == '\n') return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    bool highBits = false;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    __m128i stray = _mm_setzero_si128();
    __m128i high = _mm_setzero_si128();
    for (; i + 17 <= size; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
        stray =
            _mm_or_si128(stray, _mm_xor_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(next, lf)));
        high = _mm_or_si128(high, here);
    }
    if (_mm_movemask_epi8(stray) != 0) return false;
    highBits = _mm_movemask_epi8(high) != 0;
#endif
    unsigned char strayTail = 0;
    unsigned char highTail = bytes[size - 1];
    for (; i + 1 < size; ++i) {
        strayTail |= static_cast<unsigned char>((bytes[i] == '\r') ^ (bytes[i + 1] == '\n'));
        highTail |= bytes[i];
    }
    if (strayTail != 0) return false;
    if (!highBits && (highTail & 0x80) == 0 && asciiIsSingle) return true;
    for (i = 0; i < size; ++i) {
        if (!single[bytes[i]]) return false;
    }
    return true;
}

}  // namespace

std::string DecodedFileText(std::string storedBytes, bool utf8) {
    std::string plain = std::move(storedBytes);
    FlipConfigBytesInPlace(plain);
    const SingleBytes& single = SingleBytesOfCodePage();
    if (utf8 ? ComesBackAsItIs(plain, single.inUtf8, single.asciiInUtf8)
             : ComesBackAsItIs(plain, single.inCodePage, single.asciiInCodePage))
        return plain;
    ConfigLines lines;
    SplitConfigText(FromAnsiText(plain), lines);
    const std::u16string text = JoinConfigLines(lines);
    return utf8 ? ToUtf8(text) : ToAnsiText(text);
}

int RunScriptCommand(const CommandLine& line, std::u16string_view program, const Printer& print,
                     ScriptStreams& streams, const ClientProbe& isClientRunning) {
    if (!IsScriptCommand(line.action) || line.files.size() != 1) return kCommandLineErrorExitCode;
    return ScriptCommand(line, program, print, streams, isClientRunning).Run();
}

bool IsPlainName(std::u16string_view name) {
    if (name.empty()) return false;
    for (const char16_t c : name) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u'_' || c == u'.';
        if (!plain) return false;
    }
    return true;
}

std::optional<std::u16string> SettingValue(const ConfigLines& lines, std::u16string_view name) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (const std::optional<SettingParts> parts = PartsOf(*line); parts && parts->name == name)
            return std::u16string(parts->value);
    }
    return std::nullopt;
}

void SetSetting(ConfigLines& lines, std::u16string_view name, std::u16string_view value) {
    bool found = false;
    for (std::u16string& line : lines) {
        const std::optional<SettingParts> parts = PartsOf(line);
        if (!parts || parts->name != name) continue;
        found = true;
        // A quote that was never closed is closed now.
        std::u16string changed(parts->beforeValue);
        if (parts->quoted) changed += kQuote;
        changed += value;
        if (parts->quoted) changed += kQuote;
        changed += parts->afterValue;
        line = std::move(changed);
    }
    if (!found) lines.push_back(std::u16string(name) + u" = \"" + std::u16string(value) + u"\"");
}
