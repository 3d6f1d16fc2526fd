// An RGBA pixel buffer: the soft backend's bitmap and the store behind its surfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/Color.h"
#include "toolkit/platform/Surface.h"

namespace plug::platform {

// Pixels are 32-bit words with red in the low byte: r | g << 8 | b << 16 | 255 << 24.
inline uint32_t packPixel(Color c) {
    return static_cast<uint32_t>(c.red) | static_cast<uint32_t>(c.green) << 8 |
           static_cast<uint32_t>(c.blue) << 16 | 0xFF000000u;
}
inline Color unpackPixel(uint32_t p) {
    return Color(static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p >> 16));
}

class SoftImage : public Image {
public:
    // Largest side accepted anywhere (a guard against absurd sizes).
    static constexpr int32_t kMaxSide = 16384;

    // A width or height outside 0...kMaxSide gives an empty image.
    SoftImage(int32_t width, int32_t height, Color fill = kWhite);

    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    uint32_t* row(int32_t y) { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
    const uint32_t* row(int32_t y) const {
        return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
    }
    bool inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    void resize(int32_t width, int32_t height, Color fill);

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<uint32_t> pixels_;
};

// Decodes an uncompressed 24- or 32-bit Windows bitmap file; null when malformed.
std::unique_ptr<SoftImage> decodeBmp(const unsigned char* data, size_t size);

}  // namespace plug::platform
