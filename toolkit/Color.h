// Four-byte colour (red, green, blue, unused) and the named colours.
#pragma once

#include <cstdint>

namespace plug {

struct Color {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t unused = 0;

    constexpr Color() = default;
    constexpr Color(uint8_t r, uint8_t g, uint8_t b, uint8_t u = 0) : red(r), green(g), blue(b), unused(u) {}

    // The native colour value: red | green << 8 | blue << 16; the fourth byte is ignored.
    constexpr uint32_t nativeValue() const {
        return static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue) << 16;
    }
    // Colours compare by red, green and blue only.
    constexpr bool sameAs(const Color& o) const { return red == o.red && green == o.green && blue == o.blue; }
    constexpr bool operator==(const Color& o) const { return sameAs(o); }
    constexpr bool operator!=(const Color& o) const { return !sameAs(o); }
};

constexpr Color kBlack{0, 0, 0};
constexpr Color kWhite{255, 255, 255};
// Default transparent colour of pictures (the same value as kWhite).
constexpr Color kTransparentWhite{255, 255, 255};
constexpr Color kGrey{127, 127, 127};
constexpr Color kRed{255, 0, 0};
constexpr Color kGreen{0, 255, 0};
constexpr Color kBlue{0, 0, 255};
constexpr Color kYellow{255, 255, 0};
constexpr Color kMagenta{255, 0, 255};
constexpr Color kCyan{0, 255, 255};

}  // namespace plug
