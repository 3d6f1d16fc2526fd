// Big-endian fields of program images and state blocks, and the hexadecimal
// text in which factory banks are compiled in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plug {

inline uint32_t readBigEndian32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void writeBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline float readBigEndianFloat(const uint8_t* p) {
    const uint32_t bits = readBigEndian32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline void writeBigEndianFloat(uint8_t* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    writeBigEndian32(p, bits);
}

inline uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

inline float floatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Decodes hexadecimal text, two digits a byte, into `out` (at most `capacity`
// bytes). Answers the number of bytes written; stops at the first character
// pair that is not hexadecimal.
std::size_t decodeHex(const char* text, uint8_t* out, std::size_t capacity);

}  // namespace plug
