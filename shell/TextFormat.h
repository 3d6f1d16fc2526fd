// Number texts for parameter displays: at most 8 characters and a terminator.
#pragma once

#include <cstddef>

namespace plug {

constexpr std::size_t kFormattedTextSize = 9;

// Writes at most 8 characters, truncating (never rounding) the fraction.
void formatFloat(float value, char* text);
void formatInteger(int value, char* text);
void formatDecibels(float gain, char* text);
void formatHertz(float periodSamples, float sampleRate, char* text);
void formatMilliseconds(float samples, float sampleRate, char* text);

// Copies at most `maxChars` characters of `source` and a terminator into
// `dest`; a null `dest` is ignored, a null `source` writes an empty text.
void copyText(char* dest, const char* source, std::size_t maxChars);

// Reads the number a typed text begins with (after spaces, an optional sign,
// then a digit, or a decimal point and a digit; a comma counts as a decimal
// point), ignoring what follows it ("-6 dB" reads -6). False, leaving `value`
// as it was, for text that does not begin with a number and for a number too
// large for a float.
bool readTypedNumber(const char* text, float& value);

}  // namespace plug
