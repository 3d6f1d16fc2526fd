/*
 * Converts between UTF-8 and UTF-16 by hand, one code point at a time. The decoder checks each
 * lead byte, its continuation bytes, the overlong form and the range, and puts U+FFFD for each
 * byte it cannot use. The encoder joins surrogate pairs and writes any other unit, a lone
 * surrogate too, as a plain UTF-8 sequence.
 */
#include "platform/TextEncoding.h"

#include <cstdint>

namespace plug::platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Chooses 1 to 4 bytes by the value's size; a lone surrogate such as 0xD800 is below 0x10000 and
// takes three bytes.
void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        // Sequence length and the smallest value each length may carry (a
        // smaller one is an overlong form).
        std::size_t length = 0;
        uint32_t code = 0;
        uint32_t least = 0;
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, least = 0x10000;
        }
        std::size_t taken = 1;
        // Example: C3 A9 starts with code 0x03, then 0x03 << 6 | 0x29 = 0xE9, at least 0x80, so
        // U+00E9 results.
        while (length != 0 && taken < length && i + taken < utf8.size() &&
               isContinuation(static_cast<unsigned char>(utf8[i + taken]))) {
            code = code << 6 | (static_cast<unsigned char>(utf8[i + taken]) & 0x3F);
            ++taken;
        }
        // Only the lead byte is consumed on failure. So C0 80 yields two U+FFFD: C0 is overlong
        // (code 0 < 0x80), and 80 then matches no lead pattern. Leads F5 to F7 pass the four-byte
        // test but end above 0x10FFFF.
        if (length == 0 || taken < length || code < least || code > 0x10FFFF) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        i += length;
        if (code < 0x10000) {
            out.push_back(static_cast<char16_t>(code));
        } else {
            // Example: U+1F600 leaves 0xF600; its top ten bits give 0xD83D and its low ten give
            // 0xDE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 | (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (code & 0x3FF)));
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    // One unit gives at most three bytes and a pair of two gives four, so three bytes a unit
    // always suffice.
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const uint32_t unit = utf16[i];
        const bool high = unit >= 0xD800 && unit < 0xDC00;
        if (high && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace plug::platform
