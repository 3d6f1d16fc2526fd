/*
 * Draws a splash picture and, while it is shown, writes one line of version text over it. The text
 * is built once, in the constructor, from a packed version word through formatVersion. draw paints
 * the splash, then the stored text centred in textRect() with the fixed font and the current text
 * colour.
 */
#include "padrack/VersionSplash.h"

#include <cstdio>

#include "toolkit/Canvas.h"

namespace plug {

namespace {
// Centred, as the canvas aligns text.
constexpr int32_t kCentred = 1;
}  // namespace

VersionSplash::VersionSplash(const Rect& size, ValueListener* listener, int32_t tag, Picture* picture,
                             const Rect& splash, uint32_t versionWord, Point textOrigin)
    : SplashView(size, listener, tag, picture, splash, Point()), textOrigin_(textOrigin) {
    // The text is formatted here only, so the version word cannot change after construction.
    formatVersion(versionWord, text_, sizeof text_);
}

// A null buffer or zero capacity leaves the text untouched, and snprintf cuts text that is too
// long at capacity.
void VersionSplash::formatVersion(uint32_t word, char* text, size_t capacity) {
    if (!text || capacity == 0) return;
    // Major takes bits 16 and up, minor bits 4 to 11 and patch bits 0 to 3, below the suffix bits
    // 12 to 14.
    const unsigned major = word >> 16;
    const unsigned minor = (word >> 4) & 0xFFu;
    const unsigned patch = word & 0xFu;
    // When several suffix bits are set, alpha wins over beta and beta over RC; with none, the line
    // still ends in a space.
    const char* suffix = (word & kAlphaBit) ? "alpha" : (word & kBetaBit) ? "beta" : (word & kCandidateBit) ? "RC" : "";
    // For example, 0x00021053 gives major 2, minor 5, patch 3 and the alpha bit, so "Version 2.5.3
    // alpha".
    if (patch != 0) {
        std::snprintf(text, capacity, "Version %u.%u.%u %s", major, minor, patch, suffix);
    } else {
        std::snprintf(text, capacity, "Version %u.%u %s", major, minor, suffix);
    }
}

Rect VersionSplash::textRect() const {
    const Rect& splash = splashRect();
    const int32_t top = splash.top + textOrigin_.v;
    // The line is moved in by textOrigin_ from the splash's top-left corner, runs to the splash's
    // right edge and is kLineHeight tall.
    return Rect(splash.left + textOrigin_.h, top, splash.right, top + kLineHeight);
}

void VersionSplash::draw(Canvas* canvas) {
    if (canvas) {
        drawSplash(canvas);
        if (shown()) {
            canvas->setFont(kFont);
            canvas->setFontColor(textColor_);
            canvas->drawString(text_, textRect(), false, kCentred);
        }
    }
    // This runs whether or not a canvas was given.
    markForRedraw(false);
}

}  // namespace plug
