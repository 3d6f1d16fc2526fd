/*
 * Formats numbers into texts of at most 8 characters plus a terminator, and reads a number back
 * from typed text. formatFloat builds its digits by hand: the integer part digit by digit with
 * fmod by 10, then as many truncated fraction digits as the 8-character room allows. Values with
 * too wide an integer part go to exponent form, and larger ones to fixed Huge or NaN texts. The
 * unit helpers convert their input and then pass the result to formatFloat. readTypedNumber copies
 * the leading number into a buffer in the form std::from_chars accepts.
 */
#include "shell/TextFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace plug {

namespace {

// Shown for values too large even for exponent form.
const char kHuge[] = " Huge!  ";

// Integer parts too wide for the 8-character budget but below the Huge
// limit are shown in exponent form ("1.23e+07"), which always fits.
void formatWide(double value, char* text) {
    char tmp[32];
    // 12345678 gives "1.23e+07", which is 8 characters, but -12345678 would give 9, so the second
    // call makes it "-1.2e+07".
    std::snprintf(tmp, sizeof tmp, "%.2e", value);
    if (std::strlen(tmp) > 8) std::snprintf(tmp, sizeof tmp, "%.1e", value);
    copyText(text, tmp, 8);
}

}  // namespace

void copyText(char* dest, const char* source, std::size_t maxChars) {
    if (!dest) return;
    std::size_t n = 0;
    if (source) {
        while (n < maxChars && source[n] != '\0') {
            dest[n] = source[n];
            ++n;
        }
    }
    // dest must hold maxChars + 1 characters, since the terminator comes after up to maxChars
    // copied ones.
    dest[n] = '\0';
}

void formatFloat(float value, char* text) {
    if (!text) return;
    const bool negative = value < 0.0f;
    const double v = std::fabs(static_cast<double>(value));
    // fabs keeps NaN as NaN. Infinity is not caught here and falls to the Huge test below.
    if (std::isnan(v)) {
        copyText(text, "  NaN   ", 8);
        return;
    }
    // A negative value has one character less for digits because the sign takes one.
    if ((!negative && v > 99999999.0) || (negative && v > 9999999.0)) {
        copyText(text, kHuge, 8);
        return;
    }
    // Widest integer part that leaves room for sign and decimal point.
    const double integerPart = std::floor(v);
    if ((!negative && integerPart >= 10000000.0) || (negative && integerPart >= 1000000.0)) {
        formatWide(static_cast<double>(value), text);
        return;
    }

    char digits[16];
    int digitCount = 0;
    // counter counts characters used. The first integer digit counts 2 so that room for the
    // decimal point is reserved.
    int counter = negative ? 1 : 0;
    double x = integerPart;
    if (x < 1.0) {
        digits[digitCount++] = '0';
        counter += 2;
    } else {
        bool first = true;
        // With the width checks above, a positive integer part has at most 7 digits, so 9999999
        // ends with counter 8 and prints "9999999." with no fraction. A negative one has at most 6
        // digits.
        while (x >= 1.0 && counter < 8) {
            digits[digitCount++] = static_cast<char>('0' + static_cast<int>(std::fmod(x, 10.0)));
            counter += first ? 2 : 1;
            first = false;
            x *= 0.1;
        }
    }

    int pos = 0;
    if (negative) text[pos++] = '-';
    for (int i = digitCount - 1; i >= 0; --i) text[pos++] = digits[i];
    text[pos++] = '.';

    // Traced for 12.5: the digits "12" and the point give counter 3, so n is 5. f is 0.5 * 100000
    // = 50000, whose digits read from the right are 0, 0, 0, 0, 5, so the text is "12.50000".
    if (counter < 8) {
        const int n = 8 - counter;
        double f = std::fmod(v, 1.0) * std::pow(10.0, n);
        char fraction[8];
        for (int i = n - 1; i >= 0; --i) {
            // Digits come from truncating casts, so the fraction is cut off, not rounded. A zero
            // fraction fills with '0'.
            fraction[i] = f <= 0.0 ? '0' : static_cast<char>('0' + static_cast<int>(std::fmod(f, 10.0)));
            f *= 0.1;
        }
        for (int i = 0; i < n; ++i) text[pos++] = fraction[i];
    }
    text[pos] = '\0';
}

void formatInteger(int value, char* text) {
    if (!text) return;
    if (value >= 100000000) {
        copyText(text, kHuge, 8);
        return;
    }
    if (value < -9999999) {
        // "%7d" would need 9 characters; the exponent form fits in 8.
        formatWide(static_cast<double>(value), text);
        return;
    }
    char tmp[16];
    // "%7d" pads to 7 columns, and an 8-digit positive value still fits the 8-character limit.
    std::snprintf(tmp, sizeof tmp, "%7d", value);
    copyText(text, tmp, 8);
}

void formatDecibels(float gain, char* text) {
    if (!text) return;
    if (gain > 0.0f) {
        // A gain of 1 gives 0 dB, shown as "0.000000".
        formatFloat(static_cast<float>(20.0 * std::log10(static_cast<double>(gain))), text);
    } else {
        // Zero or negative gain has no logarithm and shows minus infinity.
        copyText(text, "  -oo   ", 8);
    }
}

void formatHertz(float periodSamples, float sampleRate, char* text) {
    // A zero period shows 0 instead of dividing by zero.
    if (periodSamples == 0.0f) {
        formatFloat(0.0f, text);
    } else {
        formatFloat(sampleRate / periodSamples, text);
    }
}

void formatMilliseconds(float samples, float sampleRate, char* text) {
    // 441 samples at 44100 Hz gives 10 ms.
    formatFloat(static_cast<float>(static_cast<double>(samples) * 1000.0 / sampleRate), text);
}

bool readTypedNumber(const char* text, float& value) {
    if (!text) return false;
    while (*text == ' ' || *text == '\t') ++text;
    // The longest number text worth reading; the rest cannot change its start.
    char number[64];
    std::size_t n = 0;
    // from_chars takes a minus sign only.
    if (*text == '-') number[n++] = *text++;
    else if (*text == '+') ++text;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const bool point = *text == '.' || *text == ',';
    // Text must start with a digit, or with a point followed by a digit, so ".5" reads 0.5 but "."
    // or "dB" fail.
    if (!digit(*text) && !(point && digit(text[1]))) return false;
    bool seenPoint = false;
    bool seenExponent = false;
    for (; n + 1 < sizeof number; ++text) {
        const char c = *text;
        if (digit(c)) {
            number[n++] = c;
        } else if ((c == '.' || c == ',') && !seenPoint && !seenExponent) {
            number[n++] = '.';
            seenPoint = true;
        } else if ((c == 'e' || c == 'E') && !seenExponent &&
                   (digit(text[1]) || ((text[1] == '+' || text[1] == '-') && digit(text[2])))) {
            number[n++] = 'e';
            seenExponent = true;
            if (text[1] == '+' || text[1] == '-') number[n++] = *++text;
        } else {
            break;
        }
    }
    // from_chars reads with a decimal point whatever locale the host has set.
    double read = 0.0;
    if (std::from_chars(number, number + n, read).ec != std::errc()) return false;
    // Values beyond about the float maximum are refused, so the cast below cannot overflow.
    if (!std::isfinite(read) || std::fabs(read) > 3.4e38) return false;
    value = static_cast<float>(read);
    return true;
}

}  // namespace plug
