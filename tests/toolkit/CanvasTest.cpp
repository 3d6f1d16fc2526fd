/*
 * Checks Canvas drawing pixel by pixel on a 40 by 30 software image filled with a paper colour, so
 * any pixel that differs from the paper is ink put down by the call under test. Each fixture
 * builds the image, wraps it in a SoftSurface and hands that surface to a Canvas; the members are
 * initialised in declaration order, so the image has to stay declared before the surface and the
 * surface before the canvas. The later tests run input through a headless window and check the
 * Rect and Color helpers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "toolkit/Canvas.h"
#include "toolkit/FontTable.h"
#include "toolkit/platform/soft/SoftSurface.h"
#include "toolkit/platform/soft/SoftText.h"
#include "toolkit/platform/System.h"
#include "toolkit/platform/soft/TestDriver.h"

namespace plug {
namespace {

using platform::SoftImage;
using platform::SoftSurface;

constexpr Color kPaper{10, 20, 30};

class CanvasTest : public ::testing::Test {
protected:
    CanvasTest() : image(40, 30, kPaper), surface(image), canvas(nullptr, &surface, nullptr) {}
    Color at(int32_t x, int32_t y) const { return platform::unpackPixel(image.row(y)[x]); }
    // Pixels of the image that differ from the paper.
    int32_t inkCount() const {
        // Counts every non-paper pixel; a 10 by 10 fill with no outline gives 81, its 9 by 9
        // interior.
        int32_t n = 0;
        for (int32_t y = 0; y < image.height(); ++y) {
            for (int32_t x = 0; x < image.width(); ++x) n += at(x, y) != kPaper;
        }
        return n;
    }

    SoftImage image;
    SoftSurface surface;
    Canvas canvas;
};

TEST_F(CanvasTest, FillAndOutlineMeetWithoutOverlap) {
    canvas.setFillColor(kRed);
    canvas.fillRect(Rect(0, 0, 10, 10));
    canvas.setFrameColor(kBlue);
    canvas.drawRect(Rect(0, 0, 10, 10));
    // The loop runs to 11, one pixel past the outline, to check that nothing spills beyond it.
    for (int32_t y = 0; y <= 11; ++y) {
        for (int32_t x = 0; x <= 11; ++x) {
            Color expected = kPaper;
            // The outline of Rect(0, 0, 10, 10) includes both edges, so each side spans 11 pixels,
            // from 0 to 10, while the fill covers only 1 to 9 inside it.
            const bool onOutline = ((x == 0 || x == 10) && y <= 10) || ((y == 0 || y == 10) && x <= 10);
            if (x >= 1 && x <= 9 && y >= 1 && y <= 9) expected = kRed;
            if (onOutline) expected = kBlue;
            EXPECT_EQ(at(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(CanvasTest, FillWithoutOutlineLeavesTheOutlinePixels) {
    canvas.setFillColor(kRed);
    canvas.fillRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(at(0, 5), kPaper);
    EXPECT_EQ(at(10, 5), kPaper);
    EXPECT_EQ(at(5, 0), kPaper);
    EXPECT_EQ(at(1, 1), kRed);
    EXPECT_EQ(at(9, 9), kRed);
    EXPECT_EQ(inkCount(), 81);
}

TEST_F(CanvasTest, LinesLeaveOutTheirEndPixelAndFollowTheOffset) {
    canvas.setOffset(Point(5, 3));
    canvas.setFrameColor(kYellow);
    canvas.moveTo(Point(0, 0));
    // With offset (5, 3), the line from (0, 0) to (4, 0) lands on x 5 to 8: four pixels, with the
    // end pixel (9, 3) left out.
    canvas.lineTo(Point(4, 0));
    EXPECT_EQ(at(5, 3), kYellow);
    EXPECT_EQ(at(8, 3), kYellow);
    EXPECT_EQ(at(9, 3), kPaper);
    EXPECT_EQ(inkCount(), 4);
}

TEST_F(CanvasTest, DottedPenDrawsThreeOnThreeOff) {
    canvas.setFrameColor(kWhite);
    canvas.setLineStyle(1);
    canvas.moveTo(Point(0, 0));
    canvas.lineTo(Point(12, 0));
    // Style 1 draws three pixels, skips three and repeats, so over 12 pixels x 0 to 2 and 6 to 8
    // are lit.
    const bool expected[12] = {true, true, true, false, false, false, true, true, true, false, false, false};
    for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(at(x, 0) == kWhite, expected[x]) << x;
    // Any setter yields a pen with all three current values.
    canvas.setLineWidth(1);
    canvas.setFrameColor(kRed);
    canvas.moveTo(Point(0, 2));
    canvas.lineTo(Point(6, 2));
    EXPECT_EQ(at(2, 2), kRed);
    EXPECT_EQ(at(3, 2), kPaper);
}

TEST_F(CanvasTest, PolylineThroughHeapBufferMatchesTheLocalOne) {
    std::vector<Point> points;
    // The points zigzag between y = 2 and y = 7, giving 29 sloped segments and so more than 29 ink
    // pixels.
    for (int32_t i = 0; i < 30; ++i) points.emplace_back(i, (i % 2) * 5 + 2);
    canvas.setOffset(Point(2, 1));
    canvas.setFrameColor(kGreen);
    canvas.polyline(points.data(), 30);
    // The first result is copied before the image is reset, so the 31-point call can be compared
    // with it.
    SoftImage local = image;

    image = SoftImage(40, 30, kPaper);
    points.push_back(points.back());  // a 31st point that adds no pixel
    canvas.polyline(points.data(), 31);
    for (int32_t y = 0; y < image.height(); ++y) {
        for (int32_t x = 0; x < image.width(); ++x) ASSERT_EQ(image.row(y)[x], local.row(y)[x]) << x << "," << y;
    }
    EXPECT_GT(inkCount(), 29);
}

TEST_F(CanvasTest, FilledEllipseAndPolygonStayInsideTheOutline) {
    canvas.setFillColor(kCyan);
    canvas.fillEllipse(Rect(0, 0, 10, 10));
    EXPECT_EQ(at(5, 5), kCyan);
    EXPECT_EQ(at(5, 1), kCyan);
    // Only pixels strictly inside the bounding rectangle are filled: the top edge (5, 0), the
    // right edge (10, 5) and the corner (1, 1) stay paper.
    EXPECT_EQ(at(5, 0), kPaper);
    EXPECT_EQ(at(10, 5), kPaper);
    EXPECT_EQ(at(1, 1), kPaper);

    const Point square[4] = {{20, 0}, {30, 0}, {30, 10}, {20, 10}};
    // The square from 20 to 30 fills x 20 to 29 and y 0 to 9, leaving its right and bottom edges
    // out.
    canvas.fillPolygon(square, 4);
    EXPECT_EQ(at(20, 0), kCyan);
    EXPECT_EQ(at(29, 9), kCyan);
    EXPECT_EQ(at(30, 5), kPaper);
    EXPECT_EQ(at(25, 10), kPaper);
}

TEST_F(CanvasTest, ArcRunsCounterClockwiseFromStartToEnd) {
    canvas.setFrameColor(kWhite);
    // Upper half of the circle in (0, 0)-(20, 20): from the right to the left.
    canvas.drawArc(Rect(0, 0, 20, 20), Point(20, 10), Point(0, 10));
    // Going counter-clockwise from (20, 10) to (0, 10) passes the top point (10, 0) and never the
    // bottom point (10, 20).
    EXPECT_EQ(at(10, 0), kWhite);
    EXPECT_EQ(at(10, 20), kPaper);
    EXPECT_EQ(at(20, 10), kWhite);
    EXPECT_EQ(at(0, 10), kWhite);
}

TEST_F(CanvasTest, FontOutsideTheTableFallsBackToFontZero) {
    // Id 9 lies outside the table, so font 0 is used at its size of 12; a size of 0 takes the
    // table size (font 6 gives 9), while an explicit 20 is kept.
    canvas.setFont(9, 0, 0);
    EXPECT_EQ(canvas.fontId(), 0);
    EXPECT_EQ(canvas.fontSize(), 12);
    canvas.setFont(6, 0, 0);
    EXPECT_EQ(canvas.fontSize(), 9);
    canvas.setFont(7, 20, 0);
    EXPECT_EQ(canvas.fontSize(), 20);
    EXPECT_TRUE(fontEntry(0).alwaysBold);
    EXPECT_TRUE(fontEntry(kSymbolFont).symbol);
}

TEST_F(CanvasTest, LeftAlignedTextStartsOnePixelInside) {
    if (!platform::softTextAvailable()) GTEST_SKIP() << "no font files";
    canvas.setFont(1, 0, 0);
    canvas.setFontColor(kWhite);
    // The expected image is drawn directly at x = 5 with font 1 at 18 pixels, so the canvas must
    // start the text one pixel inside x = 4 and turn size 0 into 18.
    canvas.drawString("Hg", Rect(4, 0, 40, 30), false, 0);
    SoftImage viaCanvas = image;

    image = SoftImage(40, 30, kPaper);
    platform::FontRequest font;
    font.id = 1;
    font.heightPixels = 18;
    surface.setFont(font);
    surface.setTextColor(kWhite);
    surface.drawText("Hg", 2, Rect(5, 0, 40, 30), platform::kAlignLeft, false);
    int32_t differences = 0;
    for (int32_t y = 0; y < image.height(); ++y) {
        for (int32_t x = 0; x < image.width(); ++x) differences += image.row(y)[x] != viaCanvas.row(y)[x];
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(inkCount(), 20);
}

TEST_F(CanvasTest, OpaqueTextPaintsTheFillColourBehindIt) {
    if (!platform::softTextAvailable()) GTEST_SKIP() << "no font files";
    canvas.setFont(3, 0, 0);
    canvas.setFillColor(kBlue);
    canvas.setFontColor(kWhite);
    canvas.drawString("MM", Rect(0, 0, 40, 30), true, 1);
    int32_t blue = 0;
    for (int32_t x = 0; x < 40; ++x) blue += at(x, 15) == kBlue;
    EXPECT_GT(blue, 0);
    // Back to transparent afterwards: the next text leaves the paper.
    image = SoftImage(40, 30, kPaper);
    canvas.drawString("MM", Rect(0, 0, 40, 30), false, 1);
    for (int32_t x = 0; x < 40; ++x) EXPECT_NE(at(x, 15), kBlue);
    // A null string with opaque set has no assertion; the call only has to return.
    canvas.drawString(nullptr, Rect(0, 0, 40, 30), true, 1);
}

TEST(CanvasInput, SwappedButtonsReportThePhysicalRightAsLeft) {
    platform::testing::useFakeClock(500);
    platform::testing::setHeadlessOrigin(Point(100, 50));
    platform::testing::HeadlessHost host;
    auto window = platform::createChildWindow(host.parent(), 50, 40, nullptr);
    ASSERT_TRUE(window);
    Canvas canvas(nullptr, window->acquireSurface(), window.get());
    // The scripted event is at screen (112, 57); with the headless origin at (100, 50) the canvas
    // should report (12, 7).
    platform::testing::setInputScript({{0, Point(112, 57), platform::kPhysicalRight | platform::kInputShift}});

    setMouseButtonsSwapped(false);
    EXPECT_EQ(canvas.mouseButtons(), kButtonRight | kKeyShift);
    setMouseButtonsSwapped(true);
    EXPECT_EQ(canvas.mouseButtons(), kButtonLeft | kKeyShift);
    // Swapping and the origin are process-wide, so both are reset for the tests that follow.
    setMouseButtonsSwapped(false);

    Point where;
    canvas.mouseLocation(where);
    EXPECT_EQ(where, Point(12, 7));
    platform::testing::clearInputScript();
    platform::testing::setHeadlessOrigin(Point());
}

TEST(Geometry, RectHelpersIncludeBothEdges) {
    const Rect r(10, 20, 30, 40);
    // Both edges are inside: x = 30 is contained, x = 31 is not.
    EXPECT_TRUE(r.contains(Point(30, 40)));
    EXPECT_FALSE(r.contains(Point(31, 40)));
    EXPECT_TRUE(r.overlaps(Rect(30, 40, 50, 50)));
    EXPECT_FALSE(r.overlaps(Rect(31, 0, 50, 50)));
    EXPECT_EQ(clampPoint(Point(0, 100), r), Point(10, 40));
    // 33 is 3 past the right edge 30, within the margin of 3; 34 is not.
    EXPECT_TRUE(nearRect(Point(33, 43), r, 3));
    EXPECT_FALSE(nearRect(Point(34, 43), r, 3));
    EXPECT_EQ(addPoint(Point(1, 2), Point(3, 4)), Point(4, 6));
    // The native value packs red into the low byte and leaves out alpha 99, giving 0x030201.
    EXPECT_EQ(Color(1, 2, 3, 99).nativeValue(), 0x030201u);
}

}  // namespace
}  // namespace plug
