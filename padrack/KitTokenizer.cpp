/*
 * Splits kit file bytes into comma-terminated values. Each read resets fieldBytes_, so the
 * kMaxFieldBytes cap counts bytes per value, and nextByte sets atEnd_ once either the file or that
 * cap runs out.
 */
#include "padrack/KitTokenizer.h"

#include <cstdint>

#include "padrack/FileStream.h"

namespace plug {

namespace {
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

int KitTokenizer::nextByte() {
    uint8_t b = 0;
    if (++fieldBytes_ > kMaxFieldBytes || stream_.read(&b, 1) != 1) {
        atEnd_ = true;
        return -1;
    }
    return b;
}

bool KitTokenizer::readText(std::size_t maxLength, std::string& text) {
    text.clear();
    fieldBytes_ = 0;
    if (maxLength == 0) return false;
    for (;;) {
        const int c = nextByte();
        if (c < 0) return false;
        if (c == ',') break;
        if (c == ' ') {
            // A space is kept only after some kept character, so "  Kick 1," reads as "Kick 1".
            if (!text.empty()) text += ' ';
        } else if (isLetter(c) || isDigit(c) || c == '.' || c == ':' || c == '\\') {
            text += static_cast<char>(c);
        } else {
            continue;
        }
        if (text.size() >= maxLength) break;
    }
    return !text.empty();
}

int32_t KitTokenizer::readInteger() {
    fieldBytes_ = 0;
    int digits = 0;
    int64_t value = 0;
    for (;;) {
        const int c = nextByte();
        // A '-' returns at once, leaving the rest of the value up to its comma unread.
        if (c < 0 || c == '-') return -1;
        if (c == ',') break;
        if (!isDigit(c)) continue;
        // Counting continues past the limit so that the whole value is consumed up to its comma.
        if (++digits <= kMaxDigits) value = value * 10 + (c - '0');
    }
    // Ten digits reach at most 9999999999, which int64_t holds, so the INT32_MAX check sees the
    // true value. Example: "1a2b3," gives 123.
    if (digits == 0 || digits > kMaxDigits || value > INT32_MAX) return -1;
    return static_cast<int32_t>(value);
}

double KitTokenizer::readDecimal() {
    fieldBytes_ = 0;
    int characters = 0;
    int digits = 0;
    int dots = 0;
    double whole = 0.0;
    double fraction = 0.0;
    double scale = 1.0;
    for (;;) {
        const int c = nextByte();
        if (c < 0 || c == '-') return -1.0;
        if (c == ',') break;
        if (!isDigit(c) && c != '.') continue;
        // Digits and points both count toward kMaxDigits; past it they are skipped but still
        // counted, so the check below refuses the value.
        if (++characters > kMaxDigits) continue;
        // Like a "%f" conversion, reading stops at a second decimal point.
        if (c == '.') {
            ++dots;
        } else if (dots == 0) {
            whole = whole * 10.0 + (c - '0');
            ++digits;
        } else if (dots == 1) {
            // Each fractional digit weighs a tenth of the one before: "2.25," adds 0.2 and then
            // 0.05 to 2.
            scale *= 0.1;
            fraction += (c - '0') * scale;
            ++digits;
        }
    }
    if (digits == 0 || characters > kMaxDigits) return -1.0;
    return whole + fraction;
}

}  // namespace plug
