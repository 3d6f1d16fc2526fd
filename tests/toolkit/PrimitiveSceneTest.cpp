// The shared primitive scene on the soft backend: every pixel must match the
// expected table that the win32 backend is held to under Wine.
#include <gtest/gtest.h>

#include "tests/toolkit/PrimitiveScene.h"
#include "toolkit/platform/soft/SoftImage.h"
#include "toolkit/platform/soft/SoftSurface.h"

namespace plug {
namespace {

namespace scene = primitive_scene;

TEST(SoftPrimitiveScene, EveryPixelMatchesTheSharedTable) {
    platform::SoftImage bitmap(scene::kBitmapWidth, scene::kBitmapHeight);
    for (int32_t y = 0; y < scene::kBitmapHeight; ++y) {
        for (int32_t x = 0; x < scene::kBitmapWidth; ++x) {
            bitmap.row(y)[x] = platform::packPixel(scene::colorOf(scene::kBitmap[y][x]));
        }
    }
    const platform::SoftImage original = bitmap;
    platform::SoftSurface surface(scene::kWidth, scene::kHeight);
    scene::draw(surface, bitmap);
    EXPECT_EQ(scene::render(surface), scene::expected());
    // The transparent blits left the source bitmap as it was.
    for (int32_t y = 0; y < scene::kBitmapHeight; ++y) {
        for (int32_t x = 0; x < scene::kBitmapWidth; ++x) EXPECT_EQ(bitmap.row(y)[x], original.row(y)[x]);
    }
}

TEST(SoftPrimitiveScene, LinesOfEverySlopeMatchTheSharedTable) {
    platform::SoftSurface surface(scene::kLinesWidth, scene::kLinesHeight);
    scene::drawLines(surface);
    EXPECT_EQ(scene::render(surface), scene::expectedLines());
}

}  // namespace
}  // namespace plug
