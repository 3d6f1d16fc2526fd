/*
 * Checks ScaleMap, which maps x over [x0, x1] onto y over [y0, y1], either linearly or
 * geometrically when its last argument is true. The first test checks a midpoint forward, its
 * inverse, and both ends for several ranges. The second test checks that an empty x range or a log
 * range starting at zero still gives finite results.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/ScaleMap.h"

namespace plug {
namespace {

TEST(ScaleMap, LinearAndLogarithmicForwardAndInverse) {
    struct Case {
        bool log;
        float x0, x1, y0, y1, x, y;
    };
    const Case cases[] = {
        {false, 0.0f, 1.0f, 1.0e-6f, 1.0f, 0.5f, 0.5000005f},
        {false, 0.0f, 1.49619f, 0.0f, 1.0f, 0.5f, 0.3341822f},
        {false, 10.0f, 20.0f, 100.0f, -100.0f, 12.5f, 50.0f},
        {true, 0.0f, 1.0f, 20.0f, 20000.0f, 0.5f, 632.455532f},  // sqrt(20 * 20000)
        {true, 0.0f, 2.0f, 0.001f, 1000.0f, 0.5f, 0.0316227766f},
    };
    for (const Case& c : cases) {
        const ScaleMap m(c.x0, c.x1, c.y0, c.y1, c.log);
        // float arithmetic over a few operations (pow/log10 for the log kind)
        EXPECT_NEAR(m.forward(c.x), c.y, 2e-6f * (1.0f + std::fabs(c.y))) << c.x0 << " " << c.log;
        EXPECT_NEAR(m.inverse(c.y), c.x, 2e-5f) << c.x0 << " " << c.log;
        EXPECT_NEAR(m.forward(c.x0), c.y0, 1e-5f * (1.0f + std::fabs(c.y0)));
        EXPECT_NEAR(m.forward(c.x1), c.y1, 1e-5f * (1.0f + std::fabs(c.y1)));
    }
}

TEST(ScaleMap, DegenerateRangesStayFinite) {
    // With x0 equal to x1, forward returns y0 (2) whatever x is, and inverse returns x0 (1).
    const ScaleMap empty(1.0f, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(empty.forward(5.0f), 2.0f);
    EXPECT_EQ(empty.inverse(2.5f), 1.0f);
    ScaleMap log(0.0f, 1.0f, 0.0f, 1.0f, true);
    EXPECT_TRUE(std::isfinite(log.forward(0.0f)));
    EXPECT_TRUE(std::isfinite(log.inverse(-1.0f)));
    // After re-ranging to 1..100, x = 0.5 lands on the geometric midpoint, sqrt(1 * 100) = 10.
    log.setRanges(0.0f, 1.0f, 1.0f, 100.0f);
    EXPECT_NEAR(log.forward(0.5f), 10.0f, 1e-4f);  // float pow
    EXPECT_NEAR(log.y1(), 100.0f, 1e-3f);
}

}  // namespace
}  // namespace plug
