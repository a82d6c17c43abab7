// FNV-1a over several pieces read as one: enough to tell a record that a kill
// or a power cut left torn from a whole one. Not a guard against anybody who
// writes a record on purpose: nobody but the user can reach the records.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

inline std::uint64_t Checksum(std::initializer_list<std::string_view> parts) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::string_view part : parts) {
        for (const char c : part) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
    }
    return hash;
}
