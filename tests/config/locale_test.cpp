// How a POSIX locale stands in for a Windows ANSI code page.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "config/codepage_posix.h"

namespace {

// One locale string as a POSIX system would give it, and the Windows ANSI code page it must map
// to.
struct LocaleCase {
    const char* locale;
    unsigned codePage;
};

// Prints only the quoted locale, so a failing case names it rather than showing the struct's raw
// bytes.
void PrintTo(const LocaleCase& c, std::ostream* out) {
    *out << '"' << c.locale << '"';
}

class LocaleTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleTest, MapsLikeWindows) {
    EXPECT_EQ(platform::CodePageForLocale(GetParam().locale), GetParam().codePage);
}

// The language code picks the page whatever the encoding suffix, except where the rest tells
// scripts or regions apart: sr_RS@latin is 1250 but sr_RS 1251, and zh_CN and zh_SG are 936 but
// zh_TW and zh_HK 950.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleTest,
    ::testing::Values(
        LocaleCase{"C", 1252}, LocaleCase{"POSIX", 1252}, LocaleCase{"", 1252},
        LocaleCase{"C.UTF-8", 1252}, LocaleCase{"en_US.UTF-8", 1252},
        LocaleCase{"de_DE@euro", 1252}, LocaleCase{"ru_RU.UTF-8", 1251}, LocaleCase{"ru", 1251},
        LocaleCase{"uk_UA", 1251}, LocaleCase{"pl_PL.UTF-8", 1250}, LocaleCase{"cs_CZ", 1250},
        LocaleCase{"hu_HU", 1250}, LocaleCase{"sr_RS@latin", 1250}, LocaleCase{"sr_RS", 1251},
        LocaleCase{"el_GR.UTF-8", 1253}, LocaleCase{"tr_TR", 1254}, LocaleCase{"he_IL", 1255},
        LocaleCase{"ar_EG", 1256}, LocaleCase{"lt_LT", 1257}, LocaleCase{"lv_LV", 1257},
        LocaleCase{"et_EE", 1257}, LocaleCase{"vi_VN", 1258}, LocaleCase{"th_TH.UTF-8", 874},
        LocaleCase{"ja_JP.UTF-8", 932}, LocaleCase{"zh_CN.UTF-8", 936}, LocaleCase{"zh_SG", 936},
        LocaleCase{"ko_KR.EUC-KR", 949}, LocaleCase{"zh_TW.UTF-8", 950}, LocaleCase{"zh_HK", 950},
        // Only whole language codes count: "rus" is not "ru".
        LocaleCase{"rus", 1252}, LocaleCase{"kok_IN", 1252}),
    [](const auto& info) {
        // Test names take only letters, digits and '_': the empty locale becomes Empty, and
        // "en_US.UTF-8" becomes en_US_UTF_8.
        std::string name = *info.param.locale ? info.param.locale : "Empty";
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace
