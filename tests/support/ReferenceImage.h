// Editor pictures against committed reference pictures (builds with libpng).
#pragma once

#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace plug::test {

// The RGB pixels of a PNG file, empty when it cannot be read.
inline std::vector<unsigned char> readRgb(const std::string& path, png_uint_32& width, png_uint_32& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    return pixels;
}

// Pixels of `render` with no pixel within one pixel of the same place in
// `reference` that matches it: FreeType versions shade glyph edges
// differently and may move an edge by a pixel, while a knob frame, a needle
// or a text that changed leaves pixels that match nothing near them.
inline size_t unmatchedPixels(const std::vector<unsigned char>& render, const std::vector<unsigned char>& reference,
                              int width, int height) {
    constexpr int kChannelTolerance = 48;
    auto near = [&](size_t a, size_t b) {
        for (size_t c = 0; c < 3; ++c) {
            if (std::abs(render[a * 3 + c] - reference[b * 3 + c]) > kChannelTolerance) return false;
        }
        return true;
    };
    size_t unmatched = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t here = static_cast<size_t>(y) * width + x;
            bool matched = false;
            for (int dy = -1; dy <= 1 && !matched; ++dy) {
                for (int dx = -1; dx <= 1 && !matched; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                    matched = near(here, static_cast<size_t>(ny) * width + nx);
                }
            }
            if (!matched) ++unmatched;
        }
    }
    return unmatched;
}

}  // namespace plug::test
