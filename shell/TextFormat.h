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

}  // namespace plug
