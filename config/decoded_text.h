// The text that --decode writes for a file: the lines that the window shows,
// each ended by CR LF, in the code page's bytes or in UTF-8.
#pragma once

#include <string>

// What --decode writes for a file's stored bytes. A file whose decoded bytes
// already are that text (every line ended by CR LF, every byte a character
// of its own) is written as those bytes, without a detour through UTF-16.
std::string DecodedFileText(std::string storedBytes, bool utf8);
