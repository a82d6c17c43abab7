// Windows ANSI code pages on a system that has none, built from the tables of
// the system's own converter (iconv) so that no code page is typed in by hand.
#include "config/codepage_posix.h"

#include <iconv.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "config/platform.h"

namespace platform {

namespace {

struct LocaleRule {
    std::string_view language;  // "zh_TW" matches before "zh"
    unsigned codePage;
};

// The ANSI code page that Windows gives each language's locales.
constexpr LocaleRule kLocaleRules[] = {
    {"zh_TW", 950}, {"zh_HK", 950}, {"zh_MO", 950}, {"zh", 936},  {"ja", 932},  {"ko", 949},
    {"th", 874},    {"ru", 1251},   {"uk", 1251},   {"be", 1251}, {"bg", 1251}, {"mk", 1251},
    {"sr", 1251},   {"kk", 1251},   {"ky", 1251},   {"mn", 1251}, {"tt", 1251}, {"tg", 1251},
    {"ba", 1251},   {"pl", 1250},   {"cs", 1250},   {"sk", 1250}, {"hu", 1250}, {"sl", 1250},
    {"hr", 1250},   {"bs", 1250},   {"ro", 1250},   {"sq", 1250}, {"el", 1253}, {"tr", 1254},
    {"az", 1254},   {"uz", 1254},   {"he", 1255},   {"iw", 1255}, {"yi", 1255}, {"ar", 1256},
    {"fa", 1256},   {"ur", 1256},   {"ps", 1256},   {"ug", 1256}, {"lt", 1257}, {"lv", 1257},
    {"et", 1257},   {"vi", 1258},
};

bool IsSingleByte(unsigned codePage) {
    return codePage == 874 || (codePage >= 1250 && codePage <= 1258);
}

// A byte that the code page leaves undefined must still come back as itself
// after a load and a save. Single-byte code pages give it its own code point
// where that is free (0x81 in 1252 is U+0081, as on Windows); every other
// undefined byte travels as a lone low surrogate, which no real text holds.
constexpr char16_t kEscapeBase = 0xDC00;

struct AnsiChar {
    unsigned char length = 0;
    unsigned char bytes[2] = {};
};

struct Tables {
    bool singleByte = false;
    std::array<char16_t, 256> byteToWide{};  // single-byte code pages
    std::unique_ptr<std::array<AnsiChar, 0x10000>> wideToAnsi;
    std::string iconvName;
};

class Converter {
  public:
    Converter(const std::string& to, const std::string& from)
        : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts a whole input in one go, flushing any shift state; false when
    // the converter rejects any of it.
    bool Convert(const char* in, std::size_t inLength, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[64];
        char* inPtr = const_cast<char*>(in);
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        if (iconv(cd_, &inPtr, &inLength, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return false;
        if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return false;
        out.assign(buffer, outPtr);
        return true;
    }

    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

char16_t Utf16LeUnit(const std::string& bytes, std::size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<unsigned char>(bytes[i + 1]) << 8));
}

void FillByteToWide(Tables& t) {
    Converter decode("UTF-16LE", t.iconvName);
    std::array<bool, 256> defined{};
    std::array<bool, 0x10000> used{};
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        std::string wide;
        if (decode.ok() && decode.Convert(&byte, 1, wide) && wide.size() == 2) {
            t.byteToWide[b] = Utf16LeUnit(wide, 0);
            defined[b] = true;
            used[t.byteToWide[b]] = true;
        }
    }
    for (int b = 0; b < 256; ++b) {
        if (defined[b]) continue;
        t.byteToWide[b] =
            used[b] ? static_cast<char16_t>(kEscapeBase + b) : static_cast<char16_t>(b);
    }
}

// Characters the code page lacks take the converter's transliteration where
// it gives one character, else the code page's default character "?".
void FillWideToAnsi(Tables& t) {
    t.wideToAnsi = std::make_unique<std::array<AnsiChar, 0x10000>>();
    auto& table = *t.wideToAnsi;
    Converter encode(t.iconvName + "//TRANSLIT", "UTF-16LE");
    for (unsigned c = 0; c < 0x10000; ++c) {
        AnsiChar& entry = table[c];
        entry = {1, {'?', 0}};
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const char unit[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        std::string ansi;
        if (!encode.ok() || !encode.Convert(unit, 2, ansi)) continue;
        if (ansi.size() == 1 || (ansi.size() == 2 && !t.singleByte)) {
            entry.length = static_cast<unsigned char>(ansi.size());
            for (std::size_t i = 0; i < ansi.size(); ++i)
                entry.bytes[i] = static_cast<unsigned char>(ansi[i]);
        }
    }
    // Every byte comes back as itself, undefined ones included.
    if (t.singleByte) {
        for (int b = 0; b < 256; ++b)
            table[t.byteToWide[b]] = {1, {static_cast<unsigned char>(b), 0}};
    } else {
        for (int b = 0x80; b < 256; ++b)
            table[kEscapeBase + b] = {1, {static_cast<unsigned char>(b), 0}};
    }
}

const Tables& TablesFor(unsigned codePage) {
    static std::mutex mutex;
    static std::map<unsigned, std::unique_ptr<Tables>> cache;
    std::lock_guard lock(mutex);
    auto& slot = cache[codePage];
    if (!slot) {
        slot = std::make_unique<Tables>();
        slot->singleByte = IsSingleByte(codePage);
        slot->iconvName = "CP" + std::to_string(codePage);
        if (slot->singleByte) FillByteToWide(*slot);
        FillWideToAnsi(*slot);
    }
    return *slot;
}

// Double-byte code pages: the converter decodes what it can; each byte it
// rejects travels as an escape.
std::u16string DecodeMultiByte(std::string_view bytes, const Tables& t) {
    Converter decode("UTF-16LE", t.iconvName);
    std::u16string out;
    out.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::string buffer(4 * bytes.size() + 16, '\0');
    iconv(decode.get(), nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        const bool failed = !decode.ok() || iconv(decode.get(), &in, &inLeft, &outPtr, &outLeft) ==
                                                static_cast<std::size_t>(-1);
        const std::string produced(buffer.data(), outPtr);
        for (std::size_t i = 0; i + 1 < produced.size(); i += 2) out += Utf16LeUnit(produced, i);
        if (failed && inLeft > 0) {
            out += static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(*in));
            ++in;
            --inLeft;
            if (decode.ok()) iconv(decode.get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

}  // namespace

unsigned CodePageForLocale(std::string_view locale) {
    for (const auto& rule : kLocaleRules) {
        if (locale.substr(0, rule.language.size()) != rule.language) continue;
        const std::string_view rest = locale.substr(rule.language.size());
        if (rest.empty() || rest[0] == '_' || rest[0] == '.' || rest[0] == '@') {
            // Serbian and Uzbek in Latin script use the Central European and
            // Turkish code pages; their Cyrillic forms the Cyrillic one.
            if (rule.language == "sr" && locale.find("@latin") != std::string_view::npos)
                return 1250;
            if (rule.language == "uz" && locale.find("@cyrillic") != std::string_view::npos)
                return 1251;
            return rule.codePage;
        }
    }
    return 1252;
}

unsigned SystemAnsiCodePage() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return CodePageForLocale(value);
    }
    return 1252;
}

std::string WideToAnsi(std::u16string_view text, unsigned codePage) {
    const auto& table = *TablesFor(codePage).wideToAnsi;
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        const AnsiChar& entry = table[c];
        out.append(reinterpret_cast<const char*>(entry.bytes), entry.length);
    }
    return out;
}

std::u16string AnsiToWide(std::string_view bytes, unsigned codePage) {
    const Tables& t = TablesFor(codePage);
    if (!t.singleByte) return DecodeMultiByte(bytes, t);
    std::u16string out(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[i] = t.byteToWide[static_cast<unsigned char>(bytes[i])];
    return out;
}

}  // namespace platform
