/*
 * Counts CR bytes and, once three are seen, complements every later byte except CR and LF, either
 * in place or on a copy.
 */
#include "tests/support/stored_bytes.h"

void FlipStoredBytes(std::string& bytes) {
    int crs = 0;
    for (char& byte : bytes) {
        if (crs == 3 && byte != '\r' && byte != '\n') byte = static_cast<char>(~byte);
        if (byte == '\r' && crs < 3) ++crs;
    }
}

std::string StoredBytes(std::string_view plain) {
    std::string stored(plain);
    FlipStoredBytes(stored);
    return stored;
}
