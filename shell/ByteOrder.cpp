/*
 * Decodes hexadecimal text into bytes, two digits per byte.
 */
#include "shell/ByteOrder.h"

namespace plug {

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::size_t decodeHex(const char* text, uint8_t* out, std::size_t capacity) {
    if (!text || !out) return 0;
    std::size_t n = 0;
    while (n < capacity) {
        // The low digit is read only after a valid high one, so a terminator stops the loop;
        // "0aFz" yields one byte, 10.
        const int hi = hexDigit(text[2 * n]);
        if (hi < 0) break;
        const int lo = hexDigit(text[2 * n + 1]);
        if (lo < 0) break;
        out[n++] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return n;
}

}  // namespace plug
