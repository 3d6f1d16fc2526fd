// The editors' eight fonts: face and default character height in pixels.
#pragma once

#include <cstdint>

namespace plug {

constexpr int32_t kFontCount = 8;
constexpr int32_t kSymbolFont = 7;

enum FontStyle : int32_t {
    kFontBold = 1,
    kFontItalic = 2,
    kFontUnderline = 4,
};

struct FontEntry {
    const char* face;
    int32_t heightPixels;
    bool alwaysBold;
    bool symbol;
};

// Entry of the table; an identifier outside 0...7 answers entry 0.
const FontEntry& fontEntry(int32_t id);

}  // namespace plug
