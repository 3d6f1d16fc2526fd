#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tierpress/CurveTable.h"

namespace plug {
namespace {

// Table level of entry k: the inverse of the position map.
float levelAt(int k) { return k * (1.0f - 1.0e-6f) / 255.0f + 1.0e-6f; }

void expectAllFinite(const CurveTable& t) {
    for (int k = 0; k < CurveTable::kSize; ++k) ASSERT_TRUE(std::isfinite(t.table()[k])) << k;
}

TEST(CurveTable, StartsAtUnity) {
    const CurveTable gain(CurveTable::kStoreGain);
    const CurveTable level(0);
    const CurveTable decibels(CurveTable::kStoreGain | CurveTable::kStoreDecibels);
    for (int k = 0; k < CurveTable::kSize; ++k) {
        EXPECT_EQ(gain.table()[k], 1.0f);
        EXPECT_NEAR(level.table()[k], levelAt(k), 1e-6f);  // float map arithmetic
        EXPECT_EQ(decibels.table()[k], 0.0f);
    }
}

TEST(CurveTable, StraightAndConstantGainCurves) {
    struct Case {
        float endY;
        float gain;
    };
    const Case cases[] = {{1.0f, 1.0f}, {0.5f, 0.5f}, {0.25f, 0.25f}};
    for (const Case& c : cases) {
        CurveTable t(CurveTable::kStoreGain);
        const float x[2] = {0.0f, 1.0f}, y[2] = {0.0f, c.endY};
        t.load(x, y, 2);
        // The 1e-6 floor of both axes shifts the ratio by about 1e-6 / level
        // at the lowest entries; float arithmetic adds a few ulps.
        for (int k = 1; k < CurveTable::kSize; ++k)
            EXPECT_NEAR(t.table()[k], c.gain, 1e-6f / levelAt(k) + 2e-6f) << k;
    }
    CurveTable dB(CurveTable::kStoreGain | CurveTable::kStoreDecibels);
    const float x[2] = {0.0f, 1.0f}, y[2] = {0.0f, 0.5f};
    dB.load(x, y, 2);
    EXPECT_NEAR(dB.table()[200], -6.0206f, 1e-3f);
}

TEST(CurveTable, OutputLevelTableFollowsTheCurveAndFillsBothEnds) {
    CurveTable t(0);
    // Curve starting at x = 0.2 and ending at x = 0.6: entries outside repeat.
    const float x[3] = {0.2f, 0.4f, 0.6f}, y[3] = {0.1f, 0.5f, 0.7f};
    t.load(x, y, 3);
    const int first = static_cast<int>(std::floor(0.2f * 255.0f + 0.5f));  // 51
    const int last = static_cast<int>(std::floor(0.6f * 255.0f + 0.5f));   // 153
    for (int k = 0; k <= first; ++k) EXPECT_NEAR(t.table()[k], 0.1f, 1e-5f) << k;
    for (int k = last; k < CurveTable::kSize; ++k) EXPECT_NEAR(t.table()[k], 0.7f, 1e-5f) << k;
    // Midway along the first segment (x = 0.3, position 76.5): about 0.3.
    EXPECT_NEAR(t.table()[77], 0.1f + (77 - first) * 0.4f / 51.0f, 1e-4f);
    EXPECT_EQ(t.pointCount(), 3);
}

TEST(CurveTable, InvalidCountsKeepThePreviousTable) {
    CurveTable t(CurveTable::kStoreGain);
    const float x[33] = {0.0f, 1.0f}, y[33] = {0.0f, 0.5f};
    t.load(x, y, 2);
    const float before = t.table()[100];
    for (int count : {-1, 0, 1, 33, 1000}) {
        const float y2[33] = {0.0f, 1.0f};
        t.load(x, y2, count);
        EXPECT_EQ(t.table()[100], before) << count;
    }
}

TEST(CurveTable, BadPointsGiveAFiniteTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float x[4], y[4];
        int count;
    };
    const Case cases[] = {
        {"zero-width segment", {0.0f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.2f, 0.8f, 1.0f}, 4},
        {"all points at one x", {0.3f, 0.3f, 0.3f, 0.0f}, {0.1f, 0.2f, 0.3f, 0.0f}, 3},
        {"falling x", {0.0f, 0.8f, 0.2f, 1.0f}, {0.0f, 0.5f, 0.6f, 1.0f}, 4},
        {"outside [0, 1] and NaN", {-3.0f, nan, 0.5f, 7.0f}, {nan, -1.0f, 9.0f, 1.0f}, 4},
        {"narrow segment", {0.0f, 0.5f, 0.5019f, 1.0f}, {0.0f, 0.1f, 0.9f, 1.0f}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CurveTable level(0);
        level.load(c.x, c.y, c.count);
        expectAllFinite(level);
        for (int k = 0; k < CurveTable::kSize; ++k) {
            EXPECT_GE(level.table()[k], 0.0f);
            EXPECT_LE(level.table()[k], 1.0f);
        }
        CurveTable gain(CurveTable::kStoreGain);
        gain.load(c.x, c.y, c.count);
        expectAllFinite(gain);
    }
    // The step sits at the shared x (entry 127 or 128, depending on float
    // rounding of position 127.5): below it the lower level, above it the upper.
    CurveTable step(0);
    step.load(cases[0].x, cases[0].y, 4);
    EXPECT_NEAR(step.table()[126], 0.2f, 3e-3f);
    EXPECT_NEAR(step.table()[128], 0.8f, 2e-3f);
    // A segment narrower than one entry does not overshoot its end point.
    CurveTable narrow(0);
    narrow.load(cases[4].x, cases[4].y, 4);
    for (int k = 0; k < CurveTable::kSize; ++k) EXPECT_LE(narrow.table()[k], 1.0f);
}

TEST(CurveTable, EvaluateLimitsToTheLoadedPoints) {
    CurveTable t(0);
    const float x[2] = {0.1f, 0.9f}, y[2] = {0.2f, 0.6f};
    t.load(x, y, 2);
    float nx = -1.0f, ny = -1.0f;
    EXPECT_EQ(t.evaluate(0.95f, &nx, &ny), 1);
    EXPECT_NEAR(nx, 0.9f, 1e-5f);
    EXPECT_EQ(t.evaluate(0.01f, &nx, &ny), -1);
    EXPECT_NEAR(nx, 0.1f, 1e-5f);
    EXPECT_EQ(t.evaluate(0.5f, &nx, &ny), 0);
    EXPECT_NEAR(nx, 0.5f, 1e-5f);
    // Read at 254 * 0.5 = 127: the level table there is about 0.4 (position
    // 127 of 255 is a little below x = 0.5).
    EXPECT_NEAR(ny, 0.2f + (127.0f / 255.0f - 0.1f) * 0.5f, 2e-3f);
}

}  // namespace
}  // namespace plug
