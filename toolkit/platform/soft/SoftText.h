// Text for the soft backend: FreeType with Liberation Sans standing in for
// "Arial" (same metrics) and a face with Greek letters for "Symbol".
#pragma once

#include <cstdint>

#include "toolkit/Color.h"
#include "toolkit/Rect.h"
#include "toolkit/platform/Surface.h"
#include "toolkit/platform/soft/SoftImage.h"

namespace plug::platform {

struct TextMetrics {
    int32_t width = 0;
    int32_t height = 0;  // ascent + descent, the line height
    int32_t ascent = 0;
};

// True when the font files could be opened (text draws nothing otherwise).
bool softTextAvailable();

TextMetrics measureSoftText(const FontRequest& font, const char* text, int32_t length);

// Draws one line of anti-aliased text with its baseline at `baseline`,
// starting at `x`, inside `clip` (right and bottom excluded).
void drawSoftText(SoftImage& image, const FontRequest& font, const char* text, int32_t length, int32_t x,
                  int32_t baseline, Color color, const Rect& clip);

}  // namespace plug::platform
