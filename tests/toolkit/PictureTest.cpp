/*
 * Tests for pictures loaded from embedded bitmap resources, the bitmap decoder, picture reference
 * counting, picture sets, offscreen canvases and the module text lookups. Bitmap files are built
 * in memory by makeBmp and makeBitFieldsBmp and registered once as a resource table. Each fixture
 * test then draws through a Canvas onto a 40 x 40 paper-coloured SoftImage and reads pixels back
 * with at(). Pictures are created with new and freed by release().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "toolkit/Canvas.h"
#include "toolkit/OffscreenCanvas.h"
#include "toolkit/Picture.h"
#include "toolkit/PictureSet.h"
#include "toolkit/platform/EmbeddedResources.h"
#include "toolkit/platform/System.h"
#include "toolkit/platform/soft/SoftSurface.h"

namespace plug {
namespace {

using platform::SoftImage;
using platform::SoftSurface;

constexpr Color kPaper{10, 20, 30};

// A 24-bit bottom-up bitmap file of w x h whose pixel (x, y) is colourAt(x, y).
std::vector<unsigned char> makeBmp(int32_t w, int32_t h, Color (*colourAt)(int32_t, int32_t)) {
    // Rows are padded to a multiple of 4 bytes: for w = 25, 75 + 3 = 78 masked with ~3 gives 76.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    // 54 bytes is the 14-byte file header plus the 40-byte info header, so the 25 x 32 file is 54
    // + 76 * 32 = 2486 bytes; the zero fill leaves compression at 0.
    std::vector<unsigned char> file(54 + stride * static_cast<size_t>(h), 0);
    auto put32 = [&file](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    // Pixel data starts right after the headers.
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    // One plane at offset 26 and 24 bits per pixel at offset 28.
    file[26] = 1;
    file[28] = 24;
    for (int32_t y = 0; y < h; ++y) {
        // A positive height means bottom-up storage, so picture row y lands at file row h - 1 - y.
        unsigned char* row = file.data() + 54 + stride * static_cast<size_t>(h - 1 - y);
        for (int32_t x = 0; x < w; ++x) {
            const Color c = colourAt(x, y);
            // Each pixel is stored in blue, green, red order.
            row[x * 3] = c.blue;
            row[x * 3 + 1] = c.green;
            row[x * 3 + 2] = c.red;
        }
    }
    return file;
}

// The top 16 rows are red and the bottom 16 blue.
Color halves(int32_t, int32_t y) { return y < 16 ? kRed : kBlue; }
// A 4 x 4 picture with a green one-pixel border around a white 2 x 2 middle.
Color ring(int32_t x, int32_t y) { return (x == 0 || y == 0 || x == 3 || y == 3) ? kGreen : kWhite; }

const std::vector<unsigned char> kHalvesBmp = makeBmp(25, 32, &halves);
const std::vector<unsigned char> kRingBmp = makeBmp(4, 4, &ring);
// 9004 keeps only 60 of the ring's 102 bytes: the headers and 6 pixel bytes of its 48.
const platform::EmbeddedResource kResources[] = {
    {9001, kHalvesBmp.data(), kHalvesBmp.size()},
    {9002, kRingBmp.data(), kRingBmp.size()},
    // 9003 is missing
    {9004, kRingBmp.data(), 60},  // cut short
};
// Three entries; the version and notice texts are read back by ModuleTexts.
const platform::EmbeddedResourceTable kTable = {kResources, 3, "9.8.7", "notice"};

class PictureTest : public ::testing::Test {
protected:
    // The static flag makes registration happen once per process, not once per suite run.
    static void SetUpTestSuite() {
        static bool registered = false;
        if (!registered) platform::registerEmbeddedResources(&kTable);
        registered = true;
    }
    // The surface draws straight into image, so at() sees every canvas draw.
    PictureTest() : image(40, 40, kPaper), surface(image), canvas(nullptr, &surface, nullptr) {}
    Color at(int32_t x, int32_t y) const { return platform::unpackPixel(image.row(y)[x]); }

    SoftImage image;
    SoftSurface surface;
    Canvas canvas;
};

// With offset (2, 3) and source origin (0, 16), the 25 x 16 blue half lands on image pixels (2, 3)
// to (26, 18); x = 27 and y = 19 are just past it.
TEST_F(PictureTest, SourceOffsetSelectsTheLowerHalf) {
    auto* picture = new Picture(9001);
    ASSERT_EQ(picture->width(), 25);
    ASSERT_EQ(picture->height(), 32);
    canvas.setOffset(Point(2, 3));
    picture->draw(&canvas, Rect(0, 0, 25, 16), Point(0, 16));
    EXPECT_EQ(at(2, 3), kBlue);
    EXPECT_EQ(at(26, 18), kBlue);
    EXPECT_EQ(at(27, 18), kPaper);
    EXPECT_EQ(at(2, 19), kPaper);
    picture->release();
}

// The ring's white middle is left out, so white is the key when none is set, while the green
// border is drawn.
TEST_F(PictureTest, TransparentDrawKeepsDestinationAndSource) {
    auto* picture = new Picture(9002);
    picture->drawTransparent(&canvas, Rect(0, 0, 4, 4), Point());
    EXPECT_EQ(at(0, 0), kGreen);
    EXPECT_EQ(at(1, 1), kPaper);
    EXPECT_EQ(at(2, 2), kPaper);
    EXPECT_EQ(at(3, 2), kGreen);

    // The shared picture is unchanged: an opaque draw still shows its white.
    picture->draw(&canvas, Rect(10, 10, 14, 14), Point());
    EXPECT_EQ(at(11, 11), kWhite);
    picture->release();
}

// A picture that is entirely key colour draws nothing and its own pixels stay equal to the copy it
// was made from.
TEST_F(PictureTest, AllTransparentPictureLeavesTheDestinationUntouched) {
    SoftImage white(6, 6, kWhite);
    auto* picture = new Picture(1, std::make_unique<SoftImage>(white));
    picture->drawTransparent(&canvas, Rect(0, 0, 6, 6), Point());
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(at(x, y), kPaper);
    }
    const auto* pixels = static_cast<const SoftImage*>(picture->image());
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(pixels->row(y)[x], white.row(y)[x]);
    }
    picture->release();
}

// Green is set before the first transparent draw, so the border vanishes and the white middle
// shows; setting white afterwards changes nothing, and the border at (10, 0) still shows paper.
TEST_F(PictureTest, TransparentColourIsFixedByTheFirstTransparentDraw) {
    auto* picture = new Picture(9002);
    picture->setTransparentColor(kGreen);
    picture->drawTransparent(&canvas, Rect(0, 0, 4, 4), Point());
    EXPECT_EQ(at(0, 0), kPaper);
    EXPECT_EQ(at(1, 1), kWhite);
    picture->setTransparentColor(kWhite);
    picture->drawTransparent(&canvas, Rect(10, 0, 14, 4), Point());
    EXPECT_EQ(at(10, 0), kPaper);
    picture->release();
}

// 9003 has no entry and 9004 is truncated; both give a 0 x 0 picture whose draws, even onto a null
// canvas, leave the paper alone.
TEST_F(PictureTest, MissingOrMalformedResourcesDrawNothing) {
    for (int32_t id : {9003, 9004}) {
        auto* picture = new Picture(id);
        EXPECT_EQ(picture->width(), 0);
        EXPECT_EQ(picture->height(), 0);
        picture->draw(&canvas, Rect(0, 0, 10, 10), Point());
        picture->drawTransparent(&canvas, Rect(0, 0, 10, 10), Point());
        picture->draw(nullptr, Rect(0, 0, 10, 10), Point());
        picture->release();
    }
    EXPECT_EQ(at(0, 0), kPaper);
}

// The full file decodes; one byte less, no data, a width of 0x7FFFFFFF, 8 bits per pixel, or a
// data offset of 0xFFF0 past a 2486-byte file each give nullptr.
TEST(BmpDecoder, RejectsBadHeaders) {
    std::vector<unsigned char> file = kHalvesBmp;
    EXPECT_NE(platform::decodeBmp(file.data(), file.size()), nullptr);
    EXPECT_EQ(platform::decodeBmp(file.data(), file.size() - 1), nullptr);
    EXPECT_EQ(platform::decodeBmp(nullptr, 0), nullptr);
    std::vector<unsigned char> huge = file;
    // Little-endian bytes FF FF FF 7F make the width 0x7FFFFFFF.
    huge[18] = 0xFF;
    huge[19] = 0xFF;
    huge[20] = 0xFF;
    huge[21] = 0x7F;
    EXPECT_EQ(platform::decodeBmp(huge.data(), huge.size()), nullptr);
    std::vector<unsigned char> paletted = file;
    paletted[28] = 8;
    EXPECT_EQ(platform::decodeBmp(paletted.data(), paletted.size()), nullptr);
    std::vector<unsigned char> badOffset = file;
    badOffset[10] = 0xF0;
    badOffset[11] = 0xFF;
    EXPECT_EQ(platform::decodeBmp(badOffset.data(), badOffset.size()), nullptr);
}

// A 32-bit 2 x 1 bitmap with colour masks (red, green, blue) after a 40-byte
// info header: pixel 0 is (10, 20, 30), pixel 1 is (40, 50, 60).
std::vector<unsigned char> makeBitFieldsBmp(uint32_t red, uint32_t green, uint32_t blue) {
    // 54 header bytes plus three 4-byte masks give the data offset 66, followed by two 4-byte
    // pixels.
    std::vector<unsigned char> file(66 + 8, 0);
    auto put32 = [&file](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 66);
    put32(14, 40);
    put32(18, 2);
    put32(22, 1);
    file[26] = 1;
    file[28] = 32;
    // Compression 3 at offset 30 marks the file as using the colour masks at offsets 54, 58 and
    // 62.
    put32(30, 3);
    put32(54, red);
    put32(58, green);
    put32(62, blue);
    // Each pixel is blue, green, red, then an unused byte, so the plain masks read (10, 20, 30)
    // and (40, 50, 60).
    const unsigned char pixels[8] = {30, 20, 10, 0, 60, 50, 40, 0};
    std::memcpy(file.data() + 66, pixels, sizeof pixels);
    return file;
}

TEST(BmpDecoder, ColourMasksAreReadAndOnlyThePlainLayoutIsTaken) {
    const std::vector<unsigned char> plain = makeBitFieldsBmp(0x00FF0000u, 0x0000FF00u, 0x000000FFu);
    const std::unique_ptr<SoftImage> image = platform::decodeBmp(plain.data(), plain.size());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(platform::unpackPixel(image->row(0)[0]), Color(10, 20, 30));
    EXPECT_EQ(platform::unpackPixel(image->row(0)[1]), Color(40, 50, 60));

    struct Case {
        const char* what;
        std::vector<unsigned char> file;
    };
    // The same masks and compression with 24 bits per pixel must be refused.
    std::vector<unsigned char> at24Bits = plain;
    at24Bits[28] = 24;
    // Swapped, empty or 16-bit masks, masks on 24 bits, and a 60-byte file that ends six bytes
    // into the masks must all give nullptr.
    const Case rejected[] = {
        {"red and blue swapped", makeBitFieldsBmp(0x000000FFu, 0x0000FF00u, 0x00FF0000u)},
        {"no masks", makeBitFieldsBmp(0, 0, 0)},
        {"16-bit style masks", makeBitFieldsBmp(0xF800u, 0x07E0u, 0x001Fu)},
        {"masks on a 24-bit picture", at24Bits},
        {"file ends inside the masks", std::vector<unsigned char>(plain.begin(), plain.begin() + 60)},
    };
    for (const Case& c : rejected) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::decodeBmp(c.file.data(), c.file.size()), nullptr);
    }
}

// The creator holds the first count, so two retains make 3 and each release lowers it by one until
// the last release deletes the picture.
TEST(PictureCount, SurvivesUntilTheLastHolderReleases) {
    auto* picture = new Picture(1, std::make_unique<SoftImage>(2, 2));
    // Two holders (as two widgets would) besides the creator.
    picture->retain();
    picture->retain();
    picture->release();  // the creator lets go
    EXPECT_EQ(picture->refCount(), 2);
    picture->release();  // first widget
    EXPECT_EQ(picture->refCount(), 1);
    EXPECT_EQ(picture->width(), 2);
    picture->release();  // second widget deletes it
}

// The set covers ids 9001 to 9003: 9003 answers an empty picture, and ids outside the range,
// including 9004, answer nullptr or a width of 0.
TEST_F(PictureTest, PictureSetAnswersOnlyInsideItsRange) {
    PictureSet set(9001, 3);
    EXPECT_EQ(set.count(), 3);
    ASSERT_NE(set.picture(9001), nullptr);
    EXPECT_EQ(set.width(9001), 25);
    EXPECT_EQ(set.height(9002), 4);
    EXPECT_NE(set.picture(9003), nullptr);  // present but empty
    EXPECT_EQ(set.width(9003), 0);
    EXPECT_EQ(set.picture(9001 + 3), nullptr);
    EXPECT_EQ(set.picture(9000), nullptr);
    EXPECT_EQ(set.width(9004), 0);
    // The background is the set's first picture, and nullptr when that picture is empty.
    EXPECT_EQ(set.background(), set.picture(9001));
    PictureSet emptyBackground(9003, 1);
    EXPECT_EQ(emptyBackground.background(), nullptr);
    PictureSet negative(5, -3);
    EXPECT_EQ(negative.count(), 0);
    // Here INT32_MIN minus the first id does not fit in int32, and the lookup must still answer
    // nullptr.
    PictureSet nearLimit(INT32_MAX - 1, 1);
    EXPECT_EQ(nearLimit.picture(INT32_MIN), nullptr);
}

// The red fill covers offscreen pixels 1 to 3, so after copying at offset (10, 10) it spans 11 to
// 13; (17, 15) is the last offscreen pixel and (18, 15) is paper.
TEST_F(PictureTest, OffscreenCanvasComposesAndCopies) {
    OffscreenCanvas offscreen(nullptr, 8, 6, kYellow);
    ASSERT_TRUE(offscreen.valid());
    EXPECT_EQ(offscreen.clipRect(), Rect(0, 0, 8, 6));
    offscreen.setFillColor(kRed);
    offscreen.fillRect(Rect(1, 1, 4, 4));
    canvas.setOffset(Point(10, 10));
    offscreen.copyTo(&canvas, Rect(0, 0, 8, 6), Point());
    EXPECT_EQ(at(10, 10), kYellow);
    EXPECT_EQ(at(12, 12), kRed);
    EXPECT_EQ(at(17, 15), kYellow);
    EXPECT_EQ(at(18, 15), kPaper);
    OffscreenCanvas negative(nullptr, -8, 6, kYellow);
    // A negative width is kept as it is in the clip rectangle, from -8 to 0.
    EXPECT_EQ(negative.clipRect(), Rect(-8, 0, 0, 6));
}

TEST(ModuleTexts, ComeFromTheEmbeddedTableAndAreBounded) {
    platform::registerEmbeddedResources(&kTable);
    char text[4];
    // A 4-byte buffer takes "9.8" and its terminator, cutting off the rest of "9.8.7".
    platform::moduleFileVersion(text, sizeof text);
    EXPECT_STREQ(text, "9.8");
    char notice[32];
    platform::moduleLegalNotice(notice, sizeof notice);
    EXPECT_STREQ(notice, "notice");
}

}  // namespace
}  // namespace plug
