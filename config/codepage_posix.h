// How this system's locale stands in for a Windows ANSI code page.
#pragma once

#include <string_view>

namespace platform {

// The ANSI code page that Windows would use for a locale name such as
// "ru_RU.UTF-8" or "zh_TW"; 1252 for C, POSIX and anything unknown.
unsigned CodePageForLocale(std::string_view locale);

}  // namespace platform
