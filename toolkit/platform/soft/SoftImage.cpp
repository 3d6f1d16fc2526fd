/*
 * Sizes the backend's pixel buffer and reads uncompressed 24- or 32-bit BMP files into it. resize
 * turns any out-of-range size into an empty 0×0 image and fills every pixel with the packed fill
 * colour. decodeBmp checks the headers, and checks that every padded row lies within the given
 * bytes, before it allocates a SoftImage of the decoded size. It then copies each row, turning the
 * file's blue, green, red byte order into packed pixels.
 */
#include "toolkit/platform/soft/SoftImage.h"

namespace plug::platform {

SoftImage::SoftImage(int32_t width, int32_t height, Color fill) { resize(width, height, fill); }

void SoftImage::resize(int32_t width, int32_t height, Color fill) {
    // Any side outside 1...kMaxSide sets both sides to zero, so a width is never kept with a zero
    // height.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        width = 0;
        height = 0;
    }
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), packPixel(fill));
}

namespace {
uint32_t readLe32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t readLe16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
}  // namespace

std::unique_ptr<SoftImage> decodeBmp(const unsigned char* data, size_t size) {
    constexpr size_t kFileHeader = 14;
    constexpr size_t kInfoHeader = 40;
    // The 14-byte file header and the 40-byte info header must both be present before any field is
    // read at its fixed offset.
    if (!data || size < kFileHeader + kInfoHeader || data[0] != 'B' || data[1] != 'M') return nullptr;
    const uint32_t pixelOffset = readLe32(data + 10);
    const unsigned char* info = data + kFileHeader;
    const uint32_t infoSize = readLe32(info);
    const int32_t width = static_cast<int32_t>(readLe32(info + 4));
    const int32_t rawHeight = static_cast<int32_t>(readLe32(info + 8));
    const uint16_t planes = readLe16(info + 12);
    const uint16_t bits = readLe16(info + 14);
    const uint32_t compression = readLe32(info + 16);
    // Only one plane of 24 or 32 bits per pixel is accepted; a longer info header passes, and its
    // extra fields are not read.
    if (infoSize < kInfoHeader || planes != 1 || (bits != 24 && bits != 32)) return nullptr;
    constexpr uint32_t kRgb = 0;
    constexpr uint32_t kBitFields = 3;
    if (compression == kBitFields) {
        // Only the masks of the plain layout (blue, green, red, unused byte)
        // are read as such; they follow the first 40 bytes of the info header.
        constexpr size_t kMasks = kFileHeader + kInfoHeader;
        if (bits != 32 || size < kMasks + 12) return nullptr;
        if (readLe32(data + kMasks) != 0x00FF0000u || readLe32(data + kMasks + 4) != 0x0000FF00u ||
            readLe32(data + kMasks + 8) != 0x000000FFu) {
            return nullptr;
        }
    } else if (compression != kRgb) {
        return nullptr;
    }
    // INT32_MIN has no positive negation, so it is refused before a negative height is taken to
    // mean rows stored top-down.
    if (rawHeight == INT32_MIN) return nullptr;
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (width <= 0 || height <= 0 || width > SoftImage::kMaxSide || height > SoftImage::kMaxSide) return nullptr;
    const size_t bytesPerPixel = bits / 8;
    // Each file row is padded to a multiple of four bytes: a width of 3 at 24 bits needs 9 bytes,
    // rounded up to a stride of 12.
    const size_t stride = (static_cast<size_t>(width) * bytesPerPixel + 3) & ~static_cast<size_t>(3);
    // Testing pixelOffset against size first keeps size - pixelOffset from wrapping. The stride
    // times the height is at most 65536 × 16384, so the product cannot overflow.
    if (pixelOffset < kFileHeader + kInfoHeader || pixelOffset > size ||
        stride * static_cast<size_t>(height) > size - pixelOffset) {
        return nullptr;
    }
    auto image = std::make_unique<SoftImage>(width, height);
    for (int32_t y = 0; y < height; ++y) {
        // Bottom-up files store the last row first: with a height of 4, image row 0 is read from
        // file row 3.
        const int32_t fileRow = topDown ? y : height - 1 - y;
        const unsigned char* src = data + pixelOffset + stride * static_cast<size_t>(fileRow);
        uint32_t* dst = image->row(y);
        for (int32_t x = 0; x < width; ++x, src += bytesPerPixel) {
            // Each file pixel holds blue, green, red in that order. The fourth byte of a 32-bit
            // pixel is passed over by the step of 4.
            dst[x] = packPixel(Color(src[2], src[1], src[0]));
        }
    }
    return image;
}

}  // namespace plug::platform
