// Windows ANSI code pages on a system that has none: the locale picks the
// code page, and the system's own converter (iconv) gives its characters, so
// that no code page is typed in by hand.
#include "config/codepage_posix.h"

#include <iconv.h>
#include <locale.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "config/codepage.h"
#include "config/config_file.h"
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

}  // namespace platform

namespace codepage {

namespace {

// Converts a whole input in one go, flushing any shift state and any
// character that a composing converter (1255, 1258) holds back; false when
// the converter rejects any of it.
class Iconv {
  public:
    Iconv(const std::string& to, const std::string& from)
        : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    bool Convert(std::string_view in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[64];
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return false;
        if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return false;
        out.assign(buffer, outPtr);
        return true;
    }

  private:
    iconv_t cd_;
};

// iconv finds the close characters that it transliterates to in the calling
// thread's locale, and the C locale has none: a program that never set its
// locale, or a user with LANG=C, would store "?" where Windows stores a best
// fit. A UTF-8 locale of glibc's own gives every run the same choice.
class TransliterationLocale {
  public:
    TransliterationLocale() : locale_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {}
    ~TransliterationLocale() {
        if (locale_ != locale_t{}) ::freelocale(locale_);
    }
    TransliterationLocale(const TransliterationLocale&) = delete;
    TransliterationLocale& operator=(const TransliterationLocale&) = delete;

    // The thread's own locale where glibc has no C.UTF-8 (before 2.35).
    locale_t get() const { return locale_ != locale_t{} ? locale_ : LC_GLOBAL_LOCALE; }

  private:
    locale_t locale_;
};

class IconvConverter : public codepage::SystemConverter {
  public:
    explicit IconvConverter(const std::string& name)
        : decode_("UTF-16LE", name), encode_(name + "//TRANSLIT", "UTF-16LE") {}

    bool ok() const { return decode_.ok() && encode_.ok(); }

    std::optional<char16_t> Decode(std::string_view bytes) override {
        std::string wide;
        if (!decode_.Convert(bytes, wide) || wide.size() != 2) return std::nullopt;
        return static_cast<char16_t>(static_cast<unsigned char>(wide[0]) |
                                     static_cast<unsigned char>(wide[1]) << 8);
    }

    // A character without even a transliteration takes the code page's
    // default character, "?", from the tables.
    std::string Encode(char16_t unit) override {
        const char utf16[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        std::string ansi;
        const locale_t previous = ::uselocale(transliteration_.get());
        const bool converted = encode_.Convert({utf16, 2}, ansi);
        ::uselocale(previous);
        return converted ? ansi : std::string();
    }

  private:
    Iconv decode_;
    Iconv encode_;
    TransliterationLocale transliteration_;
};

}  // namespace

std::unique_ptr<SystemConverter> OpenSystemConverter(unsigned codePage) {
    const std::string name = "CP" + std::to_string(codePage);
    auto converter = std::make_unique<IconvConverter>(name);
    if (!converter->ok()) {
        throw CodePageError(
            "Cannot convert the text of code page " + std::to_string(codePage) +
            ": this system's iconv has no converter for " + name +
            ". Install the iconv converters for it (the package glibc-gconv-extra on Fedora "
            "and Red Hat systems; they come with libc6 on Debian and Ubuntu), then start the "
            "editor again");
    }
    return converter;
}

}  // namespace codepage
