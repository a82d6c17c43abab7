// How system.cfg stores its bytes, in one place for everything that encodes,
// decodes or checks them:
//
//   header   every byte up to and including the third CR, stored as it is
//   body     every byte after it: CR and LF as they are, every other byte
//            complemented
//
// A load reads a line break wherever it reads a CR or LF, so in the body the
// complements of CR and LF (0xF2 and 0xF5) are line breaks as well: the flip
// turns them into CR and LF, and a character with such a byte cannot be
// stored there.
#pragma once

#include <cstddef>
#include <string_view>

namespace stored_format {

inline constexpr unsigned char kCr = 0x0D;
inline constexpr unsigned char kLf = 0x0A;

// The body's bytes that the flip makes CR and LF.
inline constexpr unsigned char kFlippedCr = kCr ^ 0xFF;  // 0xF2
inline constexpr unsigned char kFlippedLf = kLf ^ 0xFF;  // 0xF5

// Only CR counts: files written with CR LF have their third line's LF as the
// first body byte, kept as it is.
inline constexpr int kHeaderCrCount = 3;

enum class Part { kHeader, kBody };

// A body byte as it is stored, or as it is read: CR and LF stay, every other
// byte is complemented. One rule for both ways, without a branch.
constexpr unsigned char FlipBodyByte(unsigned char byte) {
    const auto keep = static_cast<unsigned char>((byte == kCr) | (byte == kLf));
    return static_cast<unsigned char>(byte ^ static_cast<unsigned char>(keep - 1));
}
inline char FlipBodyByte(char byte) {
    return static_cast<char>(FlipBodyByte(static_cast<unsigned char>(byte)));
}

// The bytes that a load reads as a line break in one part: CR and LF, and in
// the body also the two bytes that the flip makes CR and LF (in the header,
// CR and LF again). Plain and stored, the same bytes: the flip sends each of
// the four to CR or LF, and no other byte to either.
struct LineBreakBytes {
    unsigned char cr;
    unsigned char lf;
    unsigned char crFlipped;
    unsigned char lfFlipped;

    constexpr bool Holds(unsigned char byte) const {
        return byte == cr || byte == lf || byte == crFlipped || byte == lfFlipped;
    }
};

constexpr LineBreakBytes LineBreaksIn(Part part) {
    return part == Part::kBody ? LineBreakBytes{kCr, kLf, kFlippedCr, kFlippedLf}
                               : LineBreakBytes{kCr, kLf, kCr, kLf};
}

// Where the body starts: just after the third CR, or at the end.
inline std::size_t BodyStart(std::string_view bytes) {
    std::size_t start = 0;
    for (int crs = 0; crs < kHeaderCrCount; ++crs) {
        const std::size_t cr = bytes.find(static_cast<char>(kCr), start);
        if (cr == std::string_view::npos) return bytes.size();
        start = cr + 1;
    }
    return start;
}

// The same boundary for bytes that come one at a time, as they are stored.
class PartOfBytes {
  public:
    // The part that `byte`, the next byte of the file, lies in.
    Part Next(unsigned char byte) {
        if (crs_ == kHeaderCrCount) return Part::kBody;
        if (byte == kCr) ++crs_;
        return Part::kHeader;
    }
    Part Next(char byte) { return Next(static_cast<unsigned char>(byte)); }

    // Whether every later byte lies in the body.
    bool InBody() const { return crs_ == kHeaderCrCount; }

  private:
    int crs_ = 0;
};

}  // namespace stored_format
