// The bytes of system.cfg as the tests and the benchmarks build them: every
// byte after the third CR byte that is neither CR nor LF complemented. Written
// apart from the program's own encoding, so that the data a test or a
// benchmark starts from, or compares with, does not come from the code that
// it checks or measures.
#pragma once

#include <string>
#include <string_view>

// `plain` as the file stores it.
std::string StoredBytes(std::string_view plain);

// The same rule in place. It is its own inverse wherever the body holds no
// byte 0xF2 or 0xF5: stored bytes come back as the plain ones.
void FlipStoredBytes(std::string& bytes);
