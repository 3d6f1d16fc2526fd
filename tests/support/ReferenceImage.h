// Editor pictures against committed reference pictures (builds with libpng).
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/EditorSnapshot.h"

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

// A picture rendered for a test beside its committed reference picture.
struct RenderedPicture {
    std::vector<unsigned char> render;
    std::vector<unsigned char> reference;
    bool valid() const { return !render.empty() && !reference.empty(); }
};

// Renders the editor of `record` into `tempName` in the test's temporary
// folder, as plughost's --png does, and reads it and the reference picture
// `golden`, both of which must be `width` x `height`. With PLUG_UPDATE_GOLDEN=1
// the render is also written over the reference first. Failures are reported
// to the running test, and the answer is then not valid.
inline RenderedPicture renderBesideReference(PluginRecord* record, const std::string& golden,
                                             const std::string& tempName, png_uint_32 width, png_uint_32 height) {
    RenderedPicture picture;
    const std::string path = ::testing::TempDir() + tempName;
    std::string error;
    const bool rendered = renderEditorToPng(record, path, 2, error);
    EXPECT_TRUE(rendered) << error;
    if (!rendered) return picture;
    const char* update = std::getenv("PLUG_UPDATE_GOLDEN");
    if (update && update[0] == '1') {
        const bool written = renderEditorToPng(record, golden, 2, error);
        EXPECT_TRUE(written) << error;
        if (!written) return picture;
    }
    png_uint_32 w = 0, h = 0, goldenWidth = 0, goldenHeight = 0;
    picture.render = readRgb(path, w, h);
    picture.reference = readRgb(golden, goldenWidth, goldenHeight);
    EXPECT_FALSE(picture.render.empty());
    EXPECT_FALSE(picture.reference.empty()) << "missing reference image " << golden;
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_EQ(goldenWidth, width);
    EXPECT_EQ(goldenHeight, height);
    if (w != width || h != height || goldenWidth != width || goldenHeight != height) picture = RenderedPicture{};
    return picture;
}

}  // namespace plug::test
