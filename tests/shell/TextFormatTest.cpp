/*
 * Tests the fixed-width text helpers: number formatters that write at most eight characters plus a
 * terminator, bounded string copying, and parsing of a typed number. Each formatter runs through
 * render, which surrounds the field with guard bytes. A case therefore fails on an overrun or a
 * missing terminator as well as on wrong text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/TextFormat.h"

namespace plug {
namespace {

enum class Kind { Float, Integer, Decibels, Hertz, Milliseconds };

struct Case {
    Kind kind;
    double input;
    const char* expected;
};

std::string render(const Case& c) {
    // Guard bytes after the 9-byte field catch writes past it.
    char text[16];
    // Filling with '#' rather than zero means a terminator is found only if the formatter wrote
    // one.
    std::memset(text, '#', sizeof text);
    // Hertz and milliseconds take a length in samples: at 48000 Hz, 48 samples give 1000 Hz and 1
    // ms, and 4800 samples give 100 ms.
    const float rate = 48000.0f;
    switch (c.kind) {
        case Kind::Float: formatFloat(static_cast<float>(c.input), text); break;
        case Kind::Integer: formatInteger(static_cast<int>(c.input), text); break;
        case Kind::Decibels: formatDecibels(static_cast<float>(c.input), text); break;
        case Kind::Hertz: formatHertz(static_cast<float>(c.input), rate, text); break;
        case Kind::Milliseconds: formatMilliseconds(static_cast<float>(c.input), rate, text); break;
    }
    for (std::size_t i = kFormattedTextSize; i < sizeof text; ++i) EXPECT_EQ(text[i], '#') << "wrote past 9 bytes";
    EXPECT_NE(std::memchr(text, '\0', kFormattedTextSize), nullptr) << "unterminated";
    // The string stops at the first terminator, so only the formatted text is compared.
    return text;
}

TEST(TextFormat, FormattersRenderAtMostEightCharacters) {
    // Fixed form is cut to eight characters. Floats from 1e8 up or from -1e7 down read Huge, but
    // integers read Huge only from 1e8 up, and negative integers take the exponent form instead.
    const Case cases[] = {
        {Kind::Float, 1.5, "1.500000"},
        {Kind::Float, 0.25, "0.250000"},
        {Kind::Float, -3.0, "-3.00000"},
        {Kind::Float, 1234567.5, "1234567."},
        {Kind::Float, 0.7, "0.699999"},  // digits are truncated, never rounded
        {Kind::Float, 0.0, "0.000000"},
        {Kind::Float, 1000000.0, "1000000."},
        {Kind::Float, 100.0, "100.0000"},
        {Kind::Float, -999999.0, "-999999."},
        {Kind::Float, 100000000.0, " Huge!  "},
        {Kind::Float, -10000000.0, " Huge!  "},
        // Widths beyond the budget below the Huge limit use the exponent form.
        {Kind::Float, 12345678.0, "1.23e+07"},
        {Kind::Float, 50000000.0, "5.00e+07"},
        {Kind::Float, -1000000.0, "-1.0e+06"},
        {Kind::Float, -9999999.0, "-1.0e+07"},
        {Kind::Integer, 5, "      5"},
        {Kind::Integer, -42, "    -42"},
        {Kind::Integer, 12345678, "12345678"},
        {Kind::Integer, 100000000, " Huge!  "},
        {Kind::Integer, -9999999, "-9999999"},
        {Kind::Integer, -10000000, "-1.0e+07"},
        {Kind::Integer, -2147483647, "-2.1e+09"},
        {Kind::Decibels, 1.0, "0.000000"},
        {Kind::Decibels, 10.0, "20.00000"},
        {Kind::Decibels, 0.0, "  -oo   "},
        {Kind::Decibels, -1.0, "  -oo   "},
        {Kind::Hertz, 0.0, "0.000000"},
        {Kind::Hertz, 48.0, "1000.000"},
        {Kind::Milliseconds, 48.0, "1.000000"},
        {Kind::Milliseconds, 4800.0, "100.0000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render(c), c.expected) << "input " << c.input;
    }
}

TEST(TextFormat, CopyTextIsBounded) {
    char text[8];
    std::memset(text, '#', sizeof text);
    // At most four characters are copied and then terminated, so byte 4 holds the terminator and
    // byte 5 keeps its guard.
    copyText(text, "abcdefghij", 4);
    EXPECT_STREQ(text, "abcd");
    EXPECT_EQ(text[5], '#');
    copyText(text, nullptr, 4);
    EXPECT_STREQ(text, "");
    copyText(nullptr, "abc", 4);  // ignored
}

TEST(TextFormat, TypedNumbersMustBeginTheText) {
    struct Typed {
        const char* text;
        bool read;
        float value;
    };
    // Accepted: leading spaces, a sign, a comma as the decimal point and trailing text after the
    // number; "0x10" reads only its leading 0. Rejected: text before the number, a lone sign or
    // point, nan, inf and a value beyond float range.
    const Typed cases[] = {
        {"-6", true, -6.0f},      {"2,5", true, 2.5f},     {" .5 dB", true, 0.5f},  {"+3dB", true, 3.0f},
        {"-,25", true, -0.25f},   {"1e2", true, 100.0f},   {"7e", true, 7.0f},      {"12.5.3", true, 12.5f},
        {"dB 3", false, 0.0f},    {"nan", false, 0.0f},    {"inf", false, 0.0f},    {"-", false, 0.0f},
        {".", false, 0.0f},       {"", false, 0.0f},       {"x1", false, 0.0f},     {"1e999", false, 0.0f},
        {"0x10", true, 0.0f},
    };
    for (const Typed& c : cases) {
        // 42 marks the value as untouched: a text that is not read must leave the value as it was.
        float value = 42.0f;
        EXPECT_EQ(readTypedNumber(c.text, value), c.read) << c.text;
        EXPECT_FLOAT_EQ(value, c.read ? c.value : 42.0f) << c.text;
    }
    float value = 1.0f;
    EXPECT_FALSE(readTypedNumber(nullptr, value));
}

}  // namespace
}  // namespace plug
