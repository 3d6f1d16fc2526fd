#include "platform/PngFile.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/FileReplace.h"
#include "platform/FileSystem.h"

#ifdef PLUG_HAVE_PNG
#include <png.h>
#endif

namespace plug::platform {

namespace {

uint32_t crc32(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void putBig32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void putChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    putBig32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBig32(out, crc32(out.data() + start, out.size() - start));
}

bool validSize(int32_t width, int32_t height) {
    return width > 0 && height > 0 && width <= kMaxPngSide && height <= kMaxPngSide;
}

}  // namespace

std::vector<uint8_t> encodeStoredPng(int32_t width, int32_t height, const uint8_t* rgb) {
    if (!rgb || !validSize(width, height)) return {};
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // The filtered image: each row is filter type 0 (none), then its pixels.
    const size_t rawSize = (rowBytes + 1) * static_cast<size_t>(height);
    // It goes into a zlib stream of stored deflate blocks of at most 65535
    // bytes, each after a 5-byte block header, between the 2-byte stream
    // header and the Adler-32 of the filtered image.
    constexpr size_t kBlock = 65535;
    const size_t blocks = (rawSize + kBlock - 1) / kBlock;
    const size_t zSize = 2 + blocks * 5 + rawSize + 4;

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBig32(header, static_cast<uint32_t>(width));
    putBig32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, not interlaced
    putChunk(out, "IHDR", header);

    out.reserve(out.size() + 12 + zSize + 12);
    putBig32(out, static_cast<uint32_t>(zSize));
    const size_t chunkStart = out.size();
    out.insert(out.end(), {'I', 'D', 'A', 'T', 0x78, 0x01});
    uint32_t a = 1;
    uint32_t b = 0;
    // Where the next byte of the filtered image comes from: row y, and the
    // column within it counting the filter byte as 0.
    size_t y = 0;
    size_t column = 0;
    size_t left = rawSize;
    while (left > 0) {
        const size_t n = std::min(kBlock, left);
        left -= n;
        out.push_back(left == 0 ? 1 : 0);
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(~n));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        for (size_t blockLeft = n; blockLeft > 0;) {
            if (column == 0) {
                out.push_back(0);
                b = (b + a) % 65521u;  // a filter byte of 0 leaves a as it is
                column = 1;
                --blockLeft;
                continue;
            }
            const size_t take = std::min(blockLeft, rowBytes + 1 - column);
            const uint8_t* source = rgb + rowBytes * y + (column - 1);
            out.insert(out.end(), source, source + take);
            for (size_t i = 0; i < take; ++i) {
                a = (a + source[i]) % 65521u;
                b = (b + a) % 65521u;
            }
            blockLeft -= take;
            column += take;
            if (column == rowBytes + 1) {
                column = 0;
                ++y;
            }
        }
    }
    putBig32(out, b << 16 | a);
    putBig32(out, crc32(out.data() + chunkStart, out.size() - chunkStart));
    putChunk(out, "IEND", {});
    return out;
}

bool writePngFile(const std::string& path, int32_t width, int32_t height, const uint8_t* rgb, std::string& error) {
    if (!rgb || !validSize(width, height)) {
        error = "cannot write " + path + ": no picture";
        return false;
    }
    return writeReplacing(path, [&](std::FILE* file, std::string& failure) {
#ifdef PLUG_HAVE_PNG
        // libpng writes to the opened file: its own opening takes names in the
        // system code page only.
        png_image png;
        std::memset(&png, 0, sizeof png);
        png.version = PNG_IMAGE_VERSION;
        png.width = static_cast<png_uint_32>(width);
        png.height = static_cast<png_uint_32>(height);
        png.format = PNG_FORMAT_RGB;
        const bool encoded = png_image_write_to_stdio(&png, file, 0, rgb, 0, nullptr) != 0;
        if (!encoded) failure = "cannot write " + path + ": " + png.message;
        png_image_free(&png);
        return encoded;
#else
        const std::vector<uint8_t> bytes = encodeStoredPng(width, height, rgb);
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            failure = "cannot write " + path + ": " + lastErrorText();
            return false;
        }
        return true;
#endif
    }, error);
}

}  // namespace plug::platform
