// The loops that take sixteen bytes or eight UTF-16 units a step: the
// codec's, the checks' before a save and the check that decoded text comes
// back as it is. With SSE2 where the processor has it (every x86-64 does).
// Each works from where it is told for as long as whole steps go and returns
// how far it came; its caller goes on from there one byte or unit at a time,
// by the same rule in plain code. Without SSE2 they come no way at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "config/stored_format.h"

namespace byte_kernels {

#if defined(__SSE2__)
namespace sse2 {

inline __m128i Load(const void* from) {
    return _mm_loadu_si128(static_cast<const __m128i*>(from));
}

inline __m128i Repeated(unsigned char byte) {
    return _mm_set1_epi8(static_cast<char>(byte));
}

// The body's rule on sixteen bytes: CR and LF stay, the rest is complemented.
inline __m128i FlipBody(__m128i bytes) {
    const __m128i keep = _mm_or_si128(_mm_cmpeq_epi8(bytes, Repeated(stored_format::kCr)),
                                      _mm_cmpeq_epi8(bytes, Repeated(stored_format::kLf)));
    return _mm_xor_si128(bytes, _mm_andnot_si128(keep, _mm_set1_epi8(-1)));
}

// Each of the eight units below 0x80, as all ones.
inline __m128i AsciiUnits(__m128i units) {
    return _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))),
                           _mm_setzero_si128());
}

}  // namespace sse2
#endif

// Flips the body bytes `in` into `out` by sixteen, writing past the caches as
// a large memcpy does: a cache would only read each line of the result before
// it is overwritten. `out` lies on a multiple of 16. How many it flipped.
inline std::size_t StreamFlippedBody(const char* in, char* out, std::size_t size) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), sse2::FlipBody(sse2::Load(in + i)));
    _mm_sfence();
#else
    (void)in;
    (void)out;
    (void)size;
#endif
    return i;
}

// Stores the leading ASCII units of `units` into `out` as body bytes, one
// byte each, flipped; for a code page that keeps ASCII as it is. How many.
inline std::size_t PutAsciiAsBody(std::u16string_view units, char* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= units.size(); i += 8) {
        const __m128i eight = sse2::Load(units.data() + i);
        if (_mm_movemask_epi8(sse2::AsciiUnits(eight)) != 0xFFFF) break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i),
                         sse2::FlipBody(_mm_packus_epi16(eight, eight)));
    }
#else
    (void)units;
    (void)out;
#endif
    return i;
}

// How many of the leading units are ASCII other than CR and LF, counted by
// eight.
inline std::size_t CountPlainAscii(std::u16string_view units) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16(stored_format::kCr);
    const __m128i lf = _mm_set1_epi16(stored_format::kLf);
    for (; i + 8 <= units.size(); i += 8) {
        const __m128i eight = sse2::Load(units.data() + i);
        const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi16(eight, cr), _mm_cmpeq_epi16(eight, lf));
        if (_mm_movemask_epi8(_mm_andnot_si128(breaks, sse2::AsciiUnits(eight))) != 0xFFFF) break;
    }
#else
    (void)units;
#endif
    return i;
}

// From `from` on, by sixteen: the first of `breaks` in `bytes`, or where it
// stopped looking.
inline std::size_t FindLineBreak(std::string_view bytes, std::size_t from,
                                 const stored_format::LineBreakBytes& breaks) {
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i cr = sse2::Repeated(breaks.cr);
    const __m128i lf = sse2::Repeated(breaks.lf);
    const __m128i crFlipped = sse2::Repeated(breaks.crFlipped);
    const __m128i lfFlipped = sse2::Repeated(breaks.lfFlipped);
    for (; i + 16 <= bytes.size(); i += 16) {
        const __m128i b = sse2::Load(bytes.data() + i);
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf)),
                         _mm_or_si128(_mm_cmpeq_epi8(b, crFlipped), _mm_cmpeq_epi8(b, lfFlipped)));
        if (const int mask = _mm_movemask_epi8(hits))
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#else
    (void)bytes;
    (void)breaks;
#endif
    return i;
}

// Widens the leading ASCII bytes of `bytes`, each taken XOR `mask` first,
// into `out`, by sixteen. How many.
inline std::size_t WidenAscii(std::string_view bytes, char16_t* out, std::uint8_t mask) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i flip = sse2::Repeated(mask);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= bytes.size(); i += 16) {
        const __m128i plain = _mm_xor_si128(sse2::Load(bytes.data() + i), flip);
        if (_mm_movemask_epi8(plain) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(plain, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(plain, zero));
    }
#else
    (void)bytes;
    (void)out;
    (void)mask;
#endif
    return i;
}

// What ScanLineEnds found in the bytes it went over.
struct LineEndScan {
    std::size_t scanned = 0;
    // A CR not followed by LF, or an LF not after a CR, among them.
    bool strayBreak = false;
    // A byte of 0x80 or above among them.
    bool highByte = false;
};

// Goes over the leading bytes of `bytes` by sixteen, each compared with the
// one after it, so that it stops at least one byte before the end.
inline LineEndScan ScanLineEnds(std::string_view bytes) {
    LineEndScan scan;
#if defined(__SSE2__)
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const __m128i cr = sse2::Repeated(stored_format::kCr);
    const __m128i lf = sse2::Repeated(stored_format::kLf);
    __m128i stray = _mm_setzero_si128();
    __m128i high = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 17 <= bytes.size(); i += 16) {
        const __m128i here = sse2::Load(data + i);
        const __m128i next = sse2::Load(data + i + 1);
        stray =
            _mm_or_si128(stray, _mm_xor_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(next, lf)));
        high = _mm_or_si128(high, here);
    }
    scan.scanned = i;
    scan.strayBreak = _mm_movemask_epi8(stray) != 0;
    scan.highByte = _mm_movemask_epi8(high) != 0;
#else
    (void)bytes;
#endif
    return scan;
}

}  // namespace byte_kernels
