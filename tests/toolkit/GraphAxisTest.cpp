/*
 * Checks tick generation on graph axes in linear, logarithmic and decibel modes, the pixel each
 * tick lands on, the flag word and the label offsets. It then draws axes, a grid and floating
 * labels on a 420 by 300 off-screen canvas and inspects the pixels. Each axis computes its ticks
 * in updateTicks, and the tests read them back through tickCount, tickValue, isMajorTick,
 * tickPosition and majorPositions. Widgets are held in unique_ptr with a deleter that releases the
 * reference instead of deleting. Tests that need text are skipped when the soft renderer lacks
 * FreeType.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "toolkit/FloatingLabel.h"
#include "toolkit/GraphAxis.h"
#include "toolkit/GraphGrid.h"
#include "toolkit/OffscreenCanvas.h"
#include "toolkit/platform/Surface.h"

namespace plug {
namespace {

struct ReleaseWidget {
    // Widgets are reference counted, and releasing the test's only reference destroys them.
    void operator()(Widget* widget) const { widget->releaseRef(); }
};
template <typename W>
using Owned = std::unique_ptr<W, ReleaseWidget>;

Owned<GraphAxis> makeAxis(const Rect& strip, float min, float max) {
    // Takes the strip rectangle and the value range; the last argument is null.
    return Owned<GraphAxis>(new GraphAxis(strip, min, max, nullptr));
}

struct Tick {
    double value;
    bool major;
};

std::vector<Tick> ticksOf(const GraphAxis& axis) {
    std::vector<Tick> ticks;
    for (int32_t i = 0; i < axis.tickCount(); ++i) ticks.push_back({axis.tickValue(i), axis.isMajorTick(i)});
    return ticks;
}

// Every multiple of the minor step inside [min, max], computed in double: a
// major where the multiple is one of the major step.
std::vector<Tick> expectedLinearTicks(double min, double max, double majorStep, int32_t intervals) {
    // For -20 ... 20 with major step 5 and 5 intervals, the minor step is 1, k runs from -20 to
    // 20, and 41 ticks result, 9 of them majors.
    const double minorStep = majorStep / intervals;
    const double slack = (max - min) * 1e-4;
    std::vector<Tick> ticks;
    // The slack, a ten-thousandth of the span, keeps ends that land slightly off a multiple: 1.0 /
    // 0.02 may fall just below 50, but floor((1.0 + 0.0001) / 0.02) still gives 50.
    const auto first = static_cast<int64_t>(std::ceil((min - slack) / minorStep));
    const auto last = static_cast<int64_t>(std::floor((max + slack) / minorStep));
    // Adding intervals before the second modulo handles negative k: with 5 intervals, k = -3 gives
    // -3 % 5 = -3, then 2, a minor; k = -20 gives 0, a major.
    for (int64_t k = first; k <= last; ++k) ticks.push_back({k * minorStep, (k % intervals + intervals) % intervals == 0});
    return ticks;
}

void expectTicks(const std::vector<Tick>& actual, const std::vector<Tick>& expected, double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(actual[i].value, expected[i].value, tolerance);
        EXPECT_EQ(actual[i].major, expected[i].major);
    }
}

// Counts majors by scanning the ticks, independently of majorCount.
int32_t majorsOf(const GraphAxis& axis) {
    int32_t majors = 0;
    for (int32_t i = 0; i < axis.tickCount(); ++i) majors += axis.isMajorTick(i) ? 1 : 0;
    return majors;
}

TEST(GraphAxis, LinearTicksAreRoundMultiplesInsideTheRange) {
    struct Case {
        float min;
        float max;
        double majorStep;
        int32_t intervals;
        int32_t majors;
    };
    // Each row gives a range, the major step and minor intervals the axis should pick, and the
    // major count. For example, 20 ... 20000 steps by 2000 with minors every 500, so the first
    // tick is the minor 500, and the 10 majors run from 2000 to 20000.
    const Case cases[] = {
        {-20.0f, 20.0f, 5.0, 5, 9},   // the gain axis of the band displays
        {0.0f, 1.0f, 0.1, 5, 11},     // both ends kept by the tolerance
        {0.0f, 1.5f, 0.2, 4, 8},      // a span of 1.x steps by 0.2
        {-3.7f, -1.2f, 0.5, 5, 5},    // minors before the first major in range
        {20.0f, 20000.0f, 2000.0, 4, 10},
        {0.5f, 0.53f, 0.005, 5, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + " ... " + std::to_string(c.max));
        Owned<GraphAxis> axis = makeAxis(Rect(0, 0, 400, 20), c.min, c.max);
        axis->updateTicks();
        // Generated in single precision: a few float steps from the exact multiples.
        const double tolerance = (c.max - c.min) * 1e-5;
        expectTicks(ticksOf(*axis), expectedLinearTicks(c.min, c.max, c.majorStep, c.intervals), tolerance);
        EXPECT_EQ(majorsOf(*axis), c.majors);
        // Tick values strictly increase.
        for (int32_t i = 1; i < axis->tickCount(); ++i) EXPECT_LT(axis->tickValue(i - 1), axis->tickValue(i));

        // Without minors only the majors remain, the same count as before.
        axis->setMinorTicks(false);
        axis->updateTicks();
        EXPECT_EQ(axis->tickCount(), c.majors);
        EXPECT_EQ(majorsOf(*axis), c.majors);
    }
}

TEST(GraphAxis, EmptyOrUnusableRangesGiveNoTicks) {
    // Equal ends, reversed ends, an infinite end, a NaN end, and a span of 6e38, which overflows a
    // float, whose largest value is about 3.4e38.
    const float ranges[][2] = {{1.0f, 1.0f}, {2.0f, 1.0f}, {0.0f, INFINITY}, {NAN, 1.0f}, {-3e38f, 3e38f}};
    for (const auto& range : ranges) {
        SCOPED_TRACE(std::to_string(range[0]) + " ... " + std::to_string(range[1]));
        Owned<GraphAxis> linear = makeAxis(Rect(0, 0, 200, 20), range[0], range[1]);
        linear->updateTicks();
        EXPECT_EQ(linear->tickCount(), 0);
        EXPECT_EQ(linear->majorCount(), 0);
    }
    // Logarithmic axes need a positive lower end.
    for (float lower : {0.0f, -1.0f, NAN}) {
        Owned<GraphAxis> log = makeAxis(Rect(0, 0, 200, 20), lower, 10.0f);
        log->setLogarithmic(true);
        log->updateTicks();
        EXPECT_EQ(log->tickCount(), 0);
    }
}

TEST(GraphAxis, OctaveTicksDoubleWithThreeMinorsEachOctave) {
    Owned<GraphAxis> axis = makeAxis(Rect(0, 0, 400, 20), 0.025f, 22.05f);
    axis->setLogBase(2);
    axis->setLogarithmic(true);
    axis->setMinorTicks(false);  // logarithmic axes keep their minors
    axis->updateTicks();
    std::vector<Tick> expected;
    // Majors double from 0.025 up to 12.8, ten of them. Each octave adds minors at 1.25, 1.5 and
    // 1.75 times its major, as long as those stay within 22.05.
    for (double major = 0.025; major <= 22.05; major *= 2) {
        expected.push_back({major, true});
        for (double factor : {1.25, 1.5, 1.75}) {
            if (major * factor <= 22.05) expected.push_back({major * factor, false});
        }
    }
    ASSERT_EQ(expected.size(), 10u + 9u * 3u + 2u);  // 12.8: 16 and 19.2, not 22.4
    const std::vector<Tick> actual = ticksOf(*axis);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        // The tolerance is relative, since the values span three orders of magnitude.
        EXPECT_NEAR(actual[i].value, expected[i].value, expected[i].value * 1e-6);
        EXPECT_EQ(actual[i].major, expected[i].major);
    }
    EXPECT_EQ(axis->majorCount(), 10);
}

TEST(GraphAxis, OctaveTicksStartAtTheNextRoundValue) {
    struct Case {
        float lower;
        float upper;
        double first;
    };
    // Each row gives a range and its expected first tick, which must also be a major.
    const Case cases[] = {
        {0.025f, 22.05f, 0.025},  // a round lower end is itself the first tick
        {2.0f, 100.0f, 2.0},
        {0.0301f, 1.0f, 0.04},
        {7.6f, 100.0f, 8.0},
        {9.5f, 100.0f, 10.0},  // past the last mantissa: the next decade
        {950.0f, 5000.0f, 1000.0},
        {1.0f, 10.0f, 1.25},  // the mantissas start above 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lower);
        Owned<GraphAxis> axis = makeAxis(Rect(0, 0, 400, 20), c.lower, c.upper);
        axis->setLogarithmic(true);
        axis->updateTicks();
        ASSERT_GT(axis->tickCount(), 0);
        EXPECT_NEAR(axis->tickValue(0), c.first, c.first * 1e-6);
        EXPECT_TRUE(axis->isMajorTick(0));
    }
    // A range narrower than the step to its first round value has no tick.
    Owned<GraphAxis> narrow = makeAxis(Rect(0, 0, 400, 20), 1.1f, 1.2f);
    narrow->setLogarithmic(true);
    narrow->updateTicks();
    EXPECT_EQ(narrow->tickCount(), 0);
}

TEST(GraphAxis, NoAxisStoresMoreThan64Ticks) {
    // Nearly thirty octaves with three minors each would be over 100 ticks.
    Owned<GraphAxis> axis = makeAxis(Rect(0, 0, 400, 20), 0.002f, 1.0e6f);
    axis->setLogarithmic(true);
    axis->updateTicks();
    // Four ticks an octave, a major and three minors, so 64 ticks cover 16 octaves: 16 majors, and
    // the last tick is the 1.75 minor of the octave starting at 0.002 × 2^15.
    ASSERT_EQ(axis->tickCount(), GraphAxis::kMaxTicks);
    EXPECT_EQ(axis->majorCount(), 16);
    EXPECT_FALSE(axis->isMajorTick(63));
    EXPECT_NEAR(axis->tickValue(63), 0.002 * std::pow(2.0, 15) * 1.75, 1e-3);

    // Counts are clamped into 0 ... kMaxTicks.
    axis->setTickCount(100);
    EXPECT_EQ(axis->tickCount(), GraphAxis::kMaxTicks);
    axis->setTickCount(-1);
    EXPECT_EQ(axis->tickCount(), 0);
}

TEST(GraphAxis, DecibelTicksMarkLevelsOnAnAmplitudeAxis) {
    // The strip is 210 wide, so the extent runs from pixel 5 to 204.
    Owned<GraphAxis> axis = makeAxis(Rect(0, 0, 210, 24), 0.0f, 120.0f);
    axis->setLogBase(10);
    axis->setDecibelTicks(true);
    axis->updateTicks();
    // Tick values are decibels, falling from 0 as the index grows.
    ASSERT_EQ(axis->tickCount(), 23);
    const double majors[] = {0, -1, -2, -3, -4, -5, -8, -11, -18, -90};
    ASSERT_EQ(axis->majorCount(), 10);
    int32_t m = 0;
    for (int32_t i = 0; i < axis->tickCount(); ++i) {
        if (i > 0) {
            EXPECT_LT(axis->tickValue(i), axis->tickValue(i - 1));  // each level once, downwards
        }
        if (axis->isMajorTick(i)) {
            EXPECT_EQ(axis->tickValue(i), majors[m++]);
        }
        // Full scale at the far end of the extent (5 ... 204), silence at its start.
        const double amplitude = std::pow(10.0, axis->tickValue(i) / 20.0);
        // For the major at -1 dB the amplitude is about 0.891, which puts it near 5 + 177 = 182.
        EXPECT_NEAR(axis->tickPosition(i), 5 + amplitude * 199, 1.0);
    }
    // Tick 0 is 0 dB, full scale, at the far end of the extent.
    EXPECT_EQ(axis->tickPosition(0), 204);

    axis->setDecibelTicks(false);
    axis->updateTicks();
    // As a plain linear axis over 0 ... 120, the majors fall every 20.
    EXPECT_EQ(axis->majorCount(), 7);  // 0, 20, ... 120
}

TEST(GraphAxis, FlagWordDecidesWhichTicksAreGeneratedAndLabelled) {
    struct Case {
        const char* what;
        void (*configure)(GraphAxis&);
        int32_t flags;
        bool minors;
        bool minorsLabelled;
    };
    // Each row lists setter calls in order, the flag word they leave, and whether minors are
    // generated and labelled. Order matters: turning label-all on after minors off brings the
    // minors back with the word 0x64, while the reverse order restores the default 0x65.
    const Case cases[] = {
        {"default", [](GraphAxis&) {}, 0x65, true, true},
        {"label all off", [](GraphAxis& a) { a.setLabelAllTicks(false); }, 0x01, true, false},
        {"minors off", [](GraphAxis& a) { a.setMinorTicks(false); }, 0x00, false, false},
        {"minors off, label all on",
         [](GraphAxis& a) {
             a.setMinorTicks(false);
             a.setLabelAllTicks(true);
         },
         0x64, true, true},
        {"label all off, minors on",
         [](GraphAxis& a) {
             a.setLabelAllTicks(false);
             a.setMinorTicks(true);
         },
         0x65, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owned<GraphAxis> axis = makeAxis(Rect(0, 0, 400, 20), -20.0f, 20.0f);
        c.configure(*axis);
        axis->updateTicks();
        EXPECT_EQ(axis->flags(), c.flags);
        // -20 ... 20 gives 9 majors every 5, or 41 ticks with minors every 1.
        EXPECT_EQ(axis->tickCount(), c.minors ? 41 : 9);
        for (int32_t i = 0; i < axis->tickCount(); ++i) {
            // A major is always labelled; a minor is labelled only when the row says so.
            EXPECT_EQ(axis->tickLabelled(i), axis->isMajorTick(i) || c.minorsLabelled) << axis->tickValue(i);
        }
    }
}

TEST(GraphAxis, PositionsRunAlongTheExtentFromTheMinimum) {
    struct Case {
        const char* what;
        Rect strip;
        int32_t orientation;
        float min;
        float max;
        float value;
        int32_t position;
    };
    // Extent 5 pixels inside the strip; 190 pixels long, so 189 pixels per range.
    const Case cases[] = {
        {"horizontal minimum", Rect(10, 100, 210, 120), kAxisTicksDown, 0.0f, 1.0f, 0.0f, 5},
        {"horizontal middle", Rect(10, 100, 210, 120), kAxisTicksDown, 0.0f, 1.0f, 0.5f, 5 + 94},
        {"horizontal maximum", Rect(10, 100, 210, 120), kAxisTicksDown, 0.0f, 1.0f, 1.0f, 5 + 189},
        {"ticks up, same places", Rect(10, 100, 210, 120), kAxisTicksUp, 0.0f, 1.0f, 0.5f, 5 + 94},
        {"vertical minimum at the bottom", Rect(300, 40, 324, 240), kAxisTicksRight, -20.0f, 20.0f, -20.0f, 194},
        {"vertical middle", Rect(300, 40, 324, 240), kAxisTicksRight, -20.0f, 20.0f, 0.0f, 194 - 94},
        {"vertical maximum at the top", Rect(300, 40, 324, 240), kAxisTicksRight, -20.0f, 20.0f, 20.0f, 5},
        {"ticks left, same places", Rect(300, 40, 324, 240), kAxisTicksLeft, -20.0f, 20.0f, 5.0f, 194 - 118},
    };
    // Positions count from the strip's own corner: a strip left edge of 10 still puts the minimum
    // at 5, and 0.5 of 189 is 94.5, truncated to 94. Vertical axes run upwards from 194, so 5 in
    // -20 ... 20 is 25/40 × 189 = 118.1 above that, at 76.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owned<GraphAxis> axis = makeAxis(c.strip, c.min, c.max);
        axis->setOrientation(c.orientation);
        // The extent is the strip's long side less 5 pixels at each end, 200 - 10 = 190, whatever
        // orientation is chosen.
        EXPECT_EQ(axis->length(), 190);
        axis->updateTicks();
        int32_t found = -1;
        for (int32_t i = 0; i < axis->tickCount(); ++i) {
            // Tick values are floats, so the match uses a small tolerance.
            if (std::fabs(axis->tickValue(i) - c.value) < 1e-5f) found = i;
        }
        ASSERT_GE(found, 0);
        EXPECT_EQ(axis->tickPosition(found), c.position);
    }
}

TEST(GraphAxis, MajorPositionsFollowRangeAndLayoutChanges) {
    Owned<GraphAxis> axis = makeAxis(Rect(0, 0, 24, 200), -20.0f, 20.0f);
    axis->setOrientation(kAxisTicksRight);
    axis->updateTicks();
    ASSERT_EQ(axis->majorCount(), 9);
    // 189 pixels over 40 dB, upwards from pixel 194.
    for (int32_t m = 0; m < 9; ++m) {
        // For m = 1 the value is 5 dB above the minimum: 5 × 189 / 40 = 23.6, truncated to 23, so
        // that major is at 171.
        EXPECT_EQ(axis->majorPositions()[m], 194 - static_cast<int32_t>((m * 5.0f) * (189.0f / 40.0f))) << m;
    }
    EXPECT_TRUE(axis->ticksValid());

    axis->setRange(-15.0f, 15.0f);
    // Changing the range marks the ticks out of date until the next updateTicks.
    EXPECT_FALSE(axis->ticksValid());
    axis->updateTicks();
    ASSERT_EQ(axis->majorCount(), 7);  // every 5 dB again
    EXPECT_EQ(axis->majorPositions()[0], 194);
    EXPECT_EQ(axis->majorPositions()[6], 5);

    // A new extent from 50 to 150 puts the minimum at 149 and the maximum at 50.
    axis->layoutAxis(50, 150);
    axis->updateTicks();
    EXPECT_EQ(axis->majorPositions()[0], 149);
    EXPECT_EQ(axis->majorPositions()[6], 50);
}

TEST(GraphAxis, LogarithmicPositionsAreProportionalToOctaves) {
    Owned<GraphAxis> axis = makeAxis(Rect(0, 130, 400, 150), 0.025f, 22.05f);
    axis->setLogBase(2);
    axis->setLogarithmic(true);
    axis->updateTicks();
    const double octaves = std::log2(22.05 / 0.025);
    for (int32_t i = 0; i < axis->tickCount(); ++i) {
        // 389 is the extent of 390 less one; each tick sits in proportion to its octaves from
        // 0.025, out of log2(882), about 9.78, octaves in the range.
        const double expected = 5 + std::log2(axis->tickValue(i) / 0.025) / octaves * 389;
        EXPECT_NEAR(axis->tickPosition(i), expected, 1.0) << axis->tickValue(i);
    }
    // Base 10 gives the same places: only the ratio of logarithms counts.
    std::vector<int32_t> base2(axis->majorPositions(), axis->majorPositions() + axis->majorCount());
    axis->setLogBase(10);
    axis->updateTicks();
    ASSERT_EQ(axis->majorCount(), static_cast<int32_t>(base2.size()));
    for (size_t m = 0; m < base2.size(); ++m) EXPECT_NEAR(axis->majorPositions()[m], base2[m], 1);  // float rounding
}

TEST(GraphAxis, ConstructionDefaultsAndLabelOffsets) {
    Owned<GraphAxis> axis = makeAxis(Rect(0, 130, 400, 150), 0.0f, 1.0f);
    EXPECT_EQ(axis->textColor(), Color(51, 131, 169));
    EXPECT_EQ(axis->orientation(), kAxisTicksDown);
    EXPECT_EQ(axis->flags(), 0x65);
    EXPECT_EQ(axis->majorTickLength(), 9);
    EXPECT_EQ(axis->minorTickLength(), 4);
    EXPECT_EQ(axis->horizontalLabelOffset(), 9);
    EXPECT_FALSE(axis->unitShown());
    EXPECT_EQ(axis->origin(), 5);
    // A 400-wide strip gives origin 5 and length 390.
    EXPECT_EQ(axis->length(), 390);

    axis->setHorizontalLabelFactor(1.4f);
    EXPECT_EQ(axis->horizontalLabelOffset(), 12);  // 12.6 truncated
    // Tick lengths follow the font height: 9 gives 9 and 4, and 15 gives 15 and 7. The second call
    // sets the height back to 9 for the cases below.
    axis->setTickFont(6, 15);
    EXPECT_EQ(axis->majorTickLength(), 15);
    EXPECT_EQ(axis->minorTickLength(), 7);
    axis->setTickFont(6, 9);

    struct Case {
        int32_t orientation;
        int32_t horizontalOffset;
        int32_t verticalOffset;
    };
    // Switching orientation re-applies the factor of the new direction only.
    const Case cases[] = {
        {kAxisTicksUp, 0, 0},
        {kAxisTicksDown, 12, 0},
        {kAxisTicksRight, 12, 10},  // 9 x 1.2
        {kAxisTicksLeft, 12, 0},
    };
    for (const Case& c : cases) {
        // kAxisTicksUp gives 0 for both offsets; the other orientations keep the horizontal 12
        // from the 1.4 factor, and only kAxisTicksRight has a vertical offset.
        axis->setOrientation(c.orientation);
        EXPECT_EQ(axis->horizontalLabelOffset(), c.horizontalOffset) << c.orientation;
        EXPECT_EQ(axis->verticalLabelOffset(), c.verticalOffset) << c.orientation;
    }
    axis->setOrientation(7);
    EXPECT_EQ(axis->orientation(), kAxisTicksLeft);
}

// The offsets are relative to where the strip is drawn, wherever the strip lies.
TEST(GraphAxis, UnitLabelSitsAtTheEndOfTheStrip) {
    // The strip is 224 wide. The unit sits 13 pixels in from its right end and 12 down, the
    // horizontal label offset for the factor 1.4.
    Owned<GraphAxis> horizontal = makeAxis(Rect(30, 130, 254, 150), 0.025f, 22.05f);
    horizontal->setHorizontalLabelFactor(1.4f);
    horizontal->setUnitLabel("kHz");
    EXPECT_TRUE(horizontal->unitShown());
    EXPECT_EQ(horizontal->unitText(), "kHz");
    EXPECT_EQ(horizontal->unitOffset(), Point(224 - 13, 12));

    Owned<GraphAxis> vertical = makeAxis(Rect(224, 20, 248, 150), -20.0f, 20.0f);
    vertical->setOrientation(kAxisTicksRight);
    vertical->setUnitLabel("dB");
    // The strip is 130 high. The unit sits 10 across, the vertical offset 9 × 1.2 truncated, and
    // 130 down, just under the strip.
    EXPECT_EQ(vertical->unitOffset(), Point(10, 130));

    std::string text = "dB";
    // An explicit offset replaces the computed one.
    vertical->setUnitLabelAt(text.c_str(), 3, 4);
    text = "xx";  // the axis keeps its own copy
    EXPECT_EQ(vertical->unitText(), "dB");
    EXPECT_EQ(vertical->unitOffset(), Point(3, 4));
}

class GraphDrawing : public ::testing::Test {
protected:
    // Paper is the axes' background; inked ignores it as well as black.
    static constexpr Color kPaper{0, 25, 48};
    static constexpr Color kText{255, 255, 255};
    static constexpr Color kGridColour{6, 62, 87};

    // The canvas starts black.
    GraphDrawing() : canvas(nullptr, 420, 300, kBlack) {}
    Color at(int32_t x, int32_t y) const { return canvas.surface()->pixel(Point(x, y)); }
    // Pixels in the rectangle (edges excluded at right and bottom) with the colour.
    int32_t count(const Rect& r, Color colour) const {
        int32_t n = 0;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            for (int32_t x = r.left; x < r.right; ++x) n += at(x, y) == colour ? 1 : 0;
        }
        return n;
    }
    // Pixels that are neither the paper nor black: drawn text, antialiased included.
    int32_t inked(const Rect& r) const {
        int32_t n = 0;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            for (int32_t x = r.left; x < r.right; ++x) n += (at(x, y) != kPaper && at(x, y) != kBlack) ? 1 : 0;
        }
        return n;
    }
    Owned<GraphAxis> styledAxis(const Rect& strip, float min, float max, int32_t orientation) {
        Owned<GraphAxis> axis = makeAxis(strip, min, max);
        axis->setOrientation(orientation);
        axis->setBackColor(kPaper);
        axis->setTextColor(kText);
        axis->updateTicks();
        return axis;
    }
    int32_t tickNear(const GraphAxis& axis, float value) const {
        for (int32_t i = 0; i < axis.tickCount(); ++i) {
            if (std::fabs(axis.tickValue(i) - value) < 1e-4f) return i;
        }
        // A missing tick is reported, and index 0 is returned so the test can carry on.
        ADD_FAILURE() << "no tick at " << value;
        return 0;
    }

    OffscreenCanvas canvas;
};

TEST_F(GraphDrawing, TicksHangOrRiseOrPointInFromTheirEdge) {
    ASSERT_TRUE(canvas.valid());
    struct Case {
        int32_t orientation;
        Rect strip;
        Point drawnAt;
    };
    // The strip is drawn where its owner says, not where its rectangle is.
    const Case cases[] = {
        {kAxisTicksDown, Rect(0, 0, 400, 24), Point(10, 30)},
        {kAxisTicksUp, Rect(0, 0, 400, 24), Point(10, 30)},
        {kAxisTicksRight, Rect(0, 0, 30, 200), Point(300, 60)},
        {kAxisTicksLeft, Rect(0, 0, 30, 200), Point(300, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        Owned<GraphAxis> axis = styledAxis(c.strip, 0.0f, 2.0f, c.orientation);
        axis->setLabelAllTicks(false);
        // Filling from -1 to the canvas size blackens every pixel, clearing the previous case.
        canvas.setFillColor(kBlack);
        canvas.fillRect(Rect(-1, -1, 420, 300));
        axis->drawAxis(&canvas, c.drawnAt.h, c.drawnAt.v);
        const int32_t w = c.strip.width();
        const int32_t h = c.strip.height();
        // The strip's paper reaches its last row, and the pixel diagonally past its corner stays
        // black.
        EXPECT_EQ(at(c.drawnAt.h + w / 2, c.drawnAt.v + h - 1), kPaper);
        EXPECT_EQ(at(c.drawnAt.h + w, c.drawnAt.v + h), kBlack);
        // A major and an unlabelled minor; the pixel past the minor's end is clear.
        for (auto [value, length, past] : {std::tuple{1.0f, 9, 0}, std::tuple{1.1f, 4, 1}}) {
            const int32_t along = axis->tickPosition(tickNear(*axis, value));
            for (int32_t d = 0; d < length + past; ++d) {
                Point p;
                // Down ticks hang from the top edge, up ticks rise from the bottom row, right
                // ticks point in from the left edge, and left ticks from the right edge.
                switch (c.orientation) {
                    case kAxisTicksDown: p = Point(c.drawnAt.h + along, c.drawnAt.v + d); break;
                    case kAxisTicksUp: p = Point(c.drawnAt.h + along, c.drawnAt.v + h - 1 - d); break;
                    case kAxisTicksRight: p = Point(c.drawnAt.h + d, c.drawnAt.v + along); break;
                    default: p = Point(c.drawnAt.h + w - 1 - d, c.drawnAt.v + along); break;
                }
                const bool onTick = d < length;
                EXPECT_EQ(at(p.h, p.v) == kText, onTick) << value << " at " << d;
            }
        }
    }
}

TEST_F(GraphDrawing, LabelsAppearUnderTheTicksTheFlagsChoose) {
#ifndef PLUG_HAVE_FREETYPE
    GTEST_SKIP() << "the soft renderer draws no text without FreeType";
#endif
    // Ticks every 0.05 over 390 pixels; the minor at 0.1 is two ticks (19
    // pixels) from the majors 0 and 0.2, whose labels stay clear of it.
    const Rect strip(0, 0, 400, 24);
    for (bool labelAll : {true, false}) {
        SCOPED_TRACE(labelAll);
        // No clearing is needed between passes: drawing the strip repaints its paper over the
        // first pass's labels.
        Owned<GraphAxis> axis = styledAxis(strip, 0.0f, 2.0f, kAxisTicksDown);
        axis->setLabelAllTicks(labelAll);
        axis->drawAxis(&canvas, 10, 30);
        // A tick's canvas x is the strip's drawn left edge, 10, plus its position.
        const int32_t major = 10 + axis->tickPosition(tickNear(*axis, 0.2f));
        const int32_t minor = 10 + axis->tickPosition(tickNear(*axis, 0.1f));
        // Labels start at the label offset (the major tick's length) below the top.
        EXPECT_GT(inked(Rect(major - 6, 39, major + 7, 48)), 0);
        EXPECT_EQ(inked(Rect(major - 6, 30, major + 7, 39)) - 9, 0);  // only the tick above the label
        // The minor's label appears only when every tick is labelled.
        EXPECT_EQ(inked(Rect(minor - 3, 39, minor + 4, 48)) > 0, labelAll);
    }

    // A vertical axis: labels right-aligned beside the ticks, the unit under the strip.
    Owned<GraphAxis> vertical = styledAxis(Rect(0, 0, 30, 200), -20.0f, 20.0f, kAxisTicksRight);
    vertical->setLabelAllTicks(false);
    vertical->setUnitLabel("dB");
    vertical->drawAxis(&canvas, 300, 60);
    const int32_t zero = 60 + vertical->tickPosition(tickNear(*vertical, 0.0f));
    // -2 is a minor, so it is unlabelled with label-all off.
    const int32_t minor = 60 + vertical->tickPosition(tickNear(*vertical, -2.0f));
    EXPECT_GT(inked(Rect(310, zero - 5, 322, zero + 5)), 0);
    EXPECT_EQ(inked(Rect(310, minor - 2, 322, minor + 3)), 0);
    // The strip is drawn at y 60 with height 200, so the unit goes from y 260.
    EXPECT_GT(inked(Rect(310, 260, 330, 269)), 0);
}

TEST_F(GraphDrawing, EndLabelsStayWholeAndCrowdedLabelsGiveWay) {
#ifndef PLUG_HAVE_FREETYPE
    GTEST_SKIP() << "the soft renderer draws no text without FreeType";
#endif
    // The band displays' frequency strip: octaves from 0.025 kHz over 230
    // pixels (22 pixels an octave, less than "0.025" and "0.05" need), its first tick 5 pixels in, where a centred "0.025" would reach
    // past the strip's left edge; and a decibel strip running from -90 whose
    // ticks come from the right end.
    struct Case {
        float min;
        float max;
        bool octaves;
    };
    // The second case gets its ticks from the decibel mode over 0 ... 120.
    for (const Case& c : {Case{0.025f, 22.05f, true}, Case{0.0f, 120.0f, false}}) {
        SCOPED_TRACE(c.octaves);
        Owned<GraphAxis> axis = makeAxis(Rect(0, 0, 230, 24), c.min, c.max);
        axis->setBackColor(kPaper);
        axis->setTextColor(kText);
        if (c.octaves) {
            axis->setLogBase(2);
            axis->setLogarithmic(true);
        } else {
            axis->setDecibelTicks(true);
        }
        axis->setLabelAllTicks(false);
        axis->updateTicks();
        canvas.setFillColor(kBlack);
        canvas.fillRect(Rect(-1, -1, 420, 300));
        axis->drawAxis(&canvas, 60, 30);
        // Nothing is drawn beside the strip, and the first label begins at its edge.
        EXPECT_EQ(inked(Rect(0, 39, 60, 60)), 0);
        EXPECT_EQ(inked(Rect(290, 39, 420, 60)), 0);
        EXPECT_GT(inked(Rect(60, 39, 66, 48)), 0);
        // Labels never touch: every column of the label row that holds ink is
        // part of a run no wider than the widest label.
        int32_t run = 0;
        int32_t widest = 0;
        for (int32_t x = 60; x < 290; ++x) {
            // A column extends the run if it has ink, or if a run is going and the next column has
            // ink. One blank column between glyphs keeps a label whole, while two blank columns
            // end it; for example, ink, blank, ink gives a run of 3.
            run = inked(Rect(x, 39, x + 1, 48)) > 0 || (run > 0 && inked(Rect(x + 1, 39, x + 2, 48)) > 0) ? run + 1 : 0;
            widest = std::max(widest, run);
        }
        // Two labels merged into one run would exceed 30.
        EXPECT_LE(widest, 30);
    }
}

TEST_F(GraphDrawing, GridDrawsItsLinesAndOutlineInItsColour) {
    ASSERT_TRUE(canvas.valid());
    int32_t xs[] = {40, 100};
    int32_t ys[] = {50};
    // Two vertical lines at x 40 and 100 and one horizontal line at y 50, inside the rectangle
    // (20, 30) to (220, 130).
    Owned<GraphGrid> grid(new GraphGrid(Rect(20, 30, 220, 130), 2, 1, xs, ys, kGridColour));
    xs[0] = 60;  // the grid keeps its own copy
    grid->drawGrid(&canvas);
    // The vertical lines stay at 40 and 100 despite the change to xs, running over 31, 80 and 129,
    // and nothing is drawn at 60.
    for (int32_t y : {31, 80, 129}) {
        EXPECT_EQ(at(40, y), kGridColour) << y;
        EXPECT_EQ(at(100, y), kGridColour) << y;
        EXPECT_EQ(at(60, y), kBlack) << y;
    }
    for (int32_t x : {21, 150, 219}) EXPECT_EQ(at(x, 50), kGridColour) << x;
    const Rect outline(20, 30, 220, 130);
    // The outline includes the right and bottom coordinates: row 30 from x 20 to 220 is 201
    // pixels, and column 20 from y 30 to 130 is 101.
    EXPECT_EQ(count(Rect(20, 30, 221, 31), kGridColour), 201);
    EXPECT_EQ(count(Rect(20, 130, 221, 131), kGridColour), 201);
    EXPECT_EQ(count(Rect(20, 30, 21, 131), kGridColour), 101);
    EXPECT_EQ(count(Rect(220, 30, 221, 131), kGridColour), 101);
    EXPECT_EQ(at(outline.right + 1, 80), kBlack);
    EXPECT_EQ(at(70, 90), kBlack);

    // An axis's majors become the grid lines; no positions leave only the outline.
    Owned<GraphAxis> axis = styledAxis(Rect(0, 130, 240, 150), -20.0f, 20.0f, kAxisTicksDown);
    // The axis's 9 major positions become the vertical lines, with no horizontal lines this time.
    grid->setLines(axis->majorCount(), 0, axis->majorPositions(), nullptr);
    grid->setGridColor(kRed);
    grid->drawGrid(&canvas);
    ASSERT_EQ(grid->xPositions().size(), 9u);
    for (int32_t x : grid->xPositions()) EXPECT_EQ(at(x, 100), kRed) << x;
    // With no horizontal lines now, row 50 is not redrawn and keeps the first drawing's colour.
    EXPECT_EQ(at(150, 50), kGridColour);
    // A negative count leaves no vertical lines.
    grid->setLines(-1, 0, xs, ys);
    EXPECT_TRUE(grid->xPositions().empty());
}

TEST(FloatingLabel, AboveThePointAndKeptInsideTheOwner) {
    const Rect owner(10, 20, 210, 120);
    // The box is 40 wide and 10 high, placed above the point, with white text on black.
    Owned<FloatingLabel> label(new FloatingLabel(owner, 40, 10, kLabelAbove, kWhite, kBlack));
    struct Case {
        const char* what;
        Point point;
        Rect box;
    };
    // At (100, 80) the box is centred across, 80 to 120, and sits above, 60 to 70. At 23 there is
    // no room above, so the box goes below, 43 to 53; at the sides it is pushed back inside the
    // owner's 10 to 210.
    const Case cases[] = {
        {"above", Point(100, 80), Rect(80, 60, 120, 70)},
        {"3 pixels below the top: flips below", Point(100, 23), Rect(80, 43, 120, 53)},
        {"at the left edge", Point(12, 80), Rect(10, 60, 50, 70)},
        {"at the right edge", Point(205, 80), Rect(170, 60, 210, 70)},
        {"just room above", Point(100, 40), Rect(80, 20, 120, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Width -1, height 0 and placement -1 keep the constructed values.
        label->showAt("x", c.point.h, c.point.v, -1, 0, -1);
        EXPECT_EQ(label->box(), c.box);
    }
}

TEST(FloatingLabel, CornerPlacementPointsTowardsTheOwnersCentre) {
    Owned<FloatingLabel> label(new FloatingLabel(Rect(10, 20, 211, 121), 70, 33, kLabelCorner, kWhite, kBlack));
    // The centre is truncated: (10 + 211) / 2 = 110 and (20 + 121) / 2 = 70.
    ASSERT_EQ(label->ownerCentre(), Point(110, 70));
    struct Case {
        Point point;
        Rect box;
    };
    // Each row gives the box for a point in one quarter about the centre. (50, 40) is upper left,
    // so the 70 by 33 box lies to its lower right, from (65, 55).
    const Case cases[] = {
        {Point(50, 40), Rect(65, 55, 135, 88)},     // upper left: below right of the point
        {Point(110, 70), Rect(125, 85, 195, 118)},  // the centre counts as upper left
        {Point(150, 40), Rect(80, 55, 150, 88)},    // upper right: below left
        {Point(50, 100), Rect(55, 62, 125, 95)},    // lower left: above right
        {Point(150, 100), Rect(75, 62, 145, 95)},   // lower right: above left
    };
    for (const Case& c : cases) {
        label->showAt("x", c.point.h, c.point.v, -1, 0, -1);
        EXPECT_EQ(label->box(), c.box) << c.point.h << ", " << c.point.v;
    }
    // A given size and placement replace the defaults; -1 keeps the placement.
    label->showAt("x", 100, 80, 20, 6, kLabelAbove);
    EXPECT_EQ(label->placement(), kLabelAbove);
    EXPECT_EQ(label->box(), Rect(90, 68, 110, 74));
    // The width 20 does not carry over: -1 gives 70 again.
    label->showAt("x", 100, 100, -1, 99, -1);
    EXPECT_EQ(label->box(), Rect(65, 35, 135, 67));  // 100 - 49 = 51, and 33 / 2 = 16 either side
}

TEST(FloatingLabel, TextSplitsIntoAtMostSixLinesOfRows) {
    Owned<FloatingLabel> label(new FloatingLabel(Rect(0, 0, 300, 200), 70, 33, kLabelCorner, kWhite, kBlack));
    // Three lines; the corner box for the point (20, 20) starts at (35, 35), 15 pixels down and to
    // the right.
    label->showAt(" In:   -12.0\n Out:  -6.0\n Gain:  6.0", 20, 20, -1, 0, -1);
    ASSERT_EQ(label->box(), Rect(35, 35, 105, 68));
    ASSERT_EQ(label->lineCount(), 3);
    EXPECT_STREQ(label->line(1), " Out:  -6.0");
    // Rows of 9 x 1.2 = 10.8 pixels, truncated, one pixel down.
    EXPECT_EQ(label->lineRect(0), Rect(35, 36, 105, 46));
    EXPECT_EQ(label->lineRect(1), Rect(35, 46, 105, 57));
    EXPECT_EQ(label->lineRect(2), Rect(35, 57, 105, 68));

    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // At most six lines are kept. Empty lines count, a trailing newline adds an empty last line, a
    // line is cut to 31 characters, and empty text gives one empty line.
    const Case cases[] = {
        {"1\n2\n3\n4\n5\n6\n7\n8", {"1", "2", "3", "4", "5", "6"}},
        {"one", {"one"}},
        {"a\n\nb\n", {"a", "", "b", ""}},
        {"0123456789012345678901234567890123456789\nx", {"0123456789012345678901234567890", "x"}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        label->showAt(c.text, 20, 20, -1, 0, -1);
        ASSERT_EQ(label->lineCount(), static_cast<int32_t>(c.lines.size()));
        for (int32_t i = 0; i < label->lineCount(); ++i) EXPECT_EQ(label->line(i), c.lines[i]);
    }
    // Null text gives no lines.
    label->showAt(nullptr, 20, 20, -1, 0, -1);
    EXPECT_EQ(label->lineCount(), 0);
}

TEST(FloatingLabel, UnitColumnIsRightAlignedOnTheSameRows) {
    Owned<FloatingLabel> label(new FloatingLabel(Rect(0, 0, 300, 200), 70, 33, kLabelCorner, kWhite, kBlack));
    EXPECT_FALSE(label->unitColumnShown());
    label->setUnitColumn("dB", 3);
    label->showAt("a\nb\nc", 20, 20, -1, 0, -1);
    ASSERT_TRUE(label->unitColumnShown());
    ASSERT_EQ(label->unitCount(), 3);
    // 2 characters x 9 x 0.8 = 14.4 pixels.
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(label->unit(i), "dB");
        // The column is 14 pixels wide, right-aligned to the box's right edge at 105, on each
        // line's rows.
        EXPECT_EQ(label->unitRect(i), Rect(105 - 14, label->lineRect(i).top, 105, label->lineRect(i).bottom));
    }
    label->setUnitColumn("verylongunit", 10);
    // Rows are capped at six, the line limit, and the unit text is cut to 7 characters.
    EXPECT_EQ(label->unitCount(), 6);
    EXPECT_STREQ(label->unit(5), "verylon");
}

TEST(FloatingLabel, DrawsAFilledOutlinedBoxWithItsLines) {
    OffscreenCanvas canvas(nullptr, 200, 120, kBlue);
    ASSERT_TRUE(canvas.valid());
    const Color text(97, 200, 255);
    Owned<FloatingLabel> label(new FloatingLabel(Rect(0, 0, 200, 120), 40, 10, kLabelAbove, text, kBlack));
    // A 60 by 14 box above (100, 60): 70 to 130 across and 32 to 46 down.
    label->showAt(" 1.2 kHz", 100, 60, 60, 14, -1);
    ASSERT_EQ(label->box(), Rect(70, 32, 130, 46));
    label->draw(&canvas);
    auto at = [&canvas](int32_t x, int32_t y) { return canvas.surface()->pixel(Point(x, y)); };
    // The outline is drawn in the text colour and includes the right and bottom coordinates, like
    // the grid's.
    for (Point corner : {Point(70, 32), Point(130, 32), Point(70, 46), Point(130, 46)}) {
        EXPECT_EQ(at(corner.h, corner.v), text) << corner.h << ", " << corner.v;
    }
    // Inside the outline the box is filled black, and outside it the canvas keeps its blue.
    EXPECT_EQ(at(71, 45), kBlack);
    EXPECT_EQ(at(131, 40), kBlue);
    EXPECT_EQ(at(100, 31), kBlue);
#ifdef PLUG_HAVE_FREETYPE
    int32_t inked = 0;
    for (int32_t y = 33; y < 46; ++y) {
        for (int32_t x = 71; x < 130; ++x) inked += at(x, y) != kBlack ? 1 : 0;
    }
    // Some text was drawn inside the box; the low threshold allows for the renderer's glyph
    // shapes.
    EXPECT_GT(inked, 10);
#endif
}

}  // namespace
}  // namespace plug
