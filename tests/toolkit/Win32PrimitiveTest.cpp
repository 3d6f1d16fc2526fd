// The shared primitive scene on the win32 backend (run under Wine): a GDI
// memory context over a 32-bit bitmap, so no display depth rounds a colour,
// must give every pixel of the table the soft backend is held to.
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/toolkit/PrimitiveScene.h"
#include "toolkit/platform/win32/Win32Surface.h"

namespace plug {
namespace {

namespace scene = primitive_scene;

// A top-down 32-bit DIB section; `bits` receives its pixels (blue, green, red, unused).
HBITMAP makeDib(int32_t width, int32_t height, uint32_t** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    *bits = static_cast<uint32_t*>(pixels);
    return bitmap;
}

uint32_t dibPixel(Color c) {
    return static_cast<uint32_t>(c.blue) | static_cast<uint32_t>(c.green) << 8 | static_cast<uint32_t>(c.red) << 16;
}

TEST(Win32PrimitiveScene, EveryPixelMatchesTheSharedTable) {
    uint32_t* source = nullptr;
    HBITMAP sourceBitmap = makeDib(scene::kBitmapWidth, scene::kBitmapHeight, &source);
    ASSERT_NE(sourceBitmap, nullptr);
    ASSERT_NE(source, nullptr);
    for (int32_t y = 0; y < scene::kBitmapHeight; ++y) {
        for (int32_t x = 0; x < scene::kBitmapWidth; ++x) {
            source[y * scene::kBitmapWidth + x] = dibPixel(scene::colorOf(scene::kBitmap[y][x]));
        }
    }
    platform::Win32Image bitmap(sourceBitmap);  // owns the bitmap from here
    ASSERT_EQ(bitmap.width(), scene::kBitmapWidth);
    ASSERT_EQ(bitmap.height(), scene::kBitmapHeight);

    uint32_t* target = nullptr;
    HBITMAP targetBitmap = makeDib(scene::kWidth, scene::kHeight, &target);
    ASSERT_NE(targetBitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    {
        platform::Win32Surface surface(dc, platform::Win32Surface::Kind::Memory, nullptr, targetBitmap, scene::kWidth,
                                       scene::kHeight);
        scene::draw(surface, bitmap);
        GdiFlush();
        EXPECT_EQ(scene::render(surface), scene::expected());
    }
    // The transparent blits left the source bitmap as it was.
    GdiFlush();
    for (int32_t y = 0; y < scene::kBitmapHeight; ++y) {
        for (int32_t x = 0; x < scene::kBitmapWidth; ++x) {
            EXPECT_EQ(source[y * scene::kBitmapWidth + x] & 0xFFFFFFu,
                      dibPixel(scene::colorOf(scene::kBitmap[y][x])));
        }
    }
}

TEST(Win32PrimitiveScene, LinesOfEverySlopeMatchTheSharedTable) {
    uint32_t* target = nullptr;
    HBITMAP targetBitmap = makeDib(scene::kLinesWidth, scene::kLinesHeight, &target);
    ASSERT_NE(targetBitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    platform::Win32Surface surface(dc, platform::Win32Surface::Kind::Memory, nullptr, targetBitmap, scene::kLinesWidth,
                                   scene::kLinesHeight);
    scene::drawLines(surface);
    GdiFlush();
    EXPECT_EQ(scene::render(surface), scene::expectedLines());
}

}  // namespace
}  // namespace plug
