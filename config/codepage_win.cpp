// The system's own converter for a Windows code page, asked one character at
// a time while the shared tables are built, and the system's own code page.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "config/codepage.h"
#include "config/config_file.h"
#include "config/platform.h"

namespace codepage {

namespace {

class Win32Converter : public SystemConverter {
  public:
    explicit Win32Converter(unsigned codePage) : codePage_(codePage) {}

    // MB_ERR_INVALID_CHARS tells a byte that the code page leaves undefined
    // from one it maps, which flags 0 would hide behind a default character.
    std::optional<char16_t> Decode(std::string_view bytes) override {
        wchar_t wide[2] = {};
        const int n = MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes.data(),
                                          static_cast<int>(bytes.size()), wide, 2);
        if (n != 1) return std::nullopt;
        return static_cast<char16_t>(wide[0]);
    }

    // Flags 0: the system's best fit for a character the code page lacks, else
    // its default character, as the conversion of a whole text would give.
    std::string Encode(char16_t unit) override {
        const wchar_t wide = static_cast<wchar_t>(unit);
        char ansi[8] = {};
        const int n =
            WideCharToMultiByte(codePage_, 0, &wide, 1, ansi, sizeof ansi, nullptr, nullptr);
        return n > 0 ? std::string(ansi, static_cast<std::size_t>(n)) : std::string();
    }

  private:
    unsigned codePage_;
};

}  // namespace

std::unique_ptr<SystemConverter> OpenSystemConverter(unsigned codePage) {
    if (!IsValidCodePage(codePage)) {
        throw CodePageError(
            "Cannot convert the text of code page " + std::to_string(codePage) +
            ": this Windows has no converter for it. Install the language support that uses "
            "it (Settings, Time & Language, Language & region, or the Regional and Language "
            "Options of the Control Panel), then start the editor again");
    }
    return std::make_unique<Win32Converter>(codePage);
}

}  // namespace codepage

namespace platform {

unsigned SystemAnsiCodePage() {
    return GetACP();
}

}  // namespace platform
