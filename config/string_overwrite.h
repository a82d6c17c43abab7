// std::basic_string::resize_and_overwrite where the library has it (C++23),
// and the same result, with the string zeroed first, where it has not (the
// Windows build's C++20).
#pragma once

#include <cstddef>
#include <string>

// Makes `text` `count` units long, keeping what it holds, lets `fill(buffer)`
// write into it from its first unit on, and cuts it to the length that
// `fill` returns, at most `count`.
template <typename Char, typename Fill>
void ResizeAndOverwrite(std::basic_string<Char>& text, std::size_t count, Fill fill) {
#if defined(__cpp_lib_string_resize_and_overwrite)
    text.resize_and_overwrite(count, [&fill](Char* buffer, std::size_t) { return fill(buffer); });
#else
    text.resize(count);
    text.resize(fill(text.data()));
#endif
}
