// PNG files of 8-bit RGB pictures: through libpng where the build has it,
// otherwise with the built-in encoder's uncompressed (stored) deflate blocks,
// which every PNG reader takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plug::platform {

// Largest side of a picture the writers take.
constexpr int32_t kMaxPngSide = 16384;

// Writes `rgb` (rows top to bottom, three bytes a pixel) to `path`. Answers
// false with a one-line reason in `error`.
bool writePngFile(const std::string& path, int32_t width, int32_t height, const uint8_t* rgb, std::string& error);

// The whole file the built-in encoder makes for `rgb`; empty for a size
// outside 1..kMaxPngSide or a null picture.
std::vector<uint8_t> encodeStoredPng(int32_t width, int32_t height, const uint8_t* rgb);

}  // namespace plug::platform
