#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/SoftLimiter.h"

namespace plug {
namespace {

TEST(SoftLimiter, CurveValues) {
    struct Case {
        float in, out;
    };
    // 1.2738854 * a below the knee (a = x / 1.49619), 1.2738854 * (a - (a - 0.4)^3) above.
    const Case cases[] = {
        {0.0f, 0.0f},          {0.5f, 0.425710f},   {-0.5f, -0.425710f},
        {0.59f, 0.502338f},    {1.0f, 0.826799f},   {1.49619f, 0.998726f},
        {3.0f, 0.998726f},     {-100.0f, -0.998726f}, {std::numeric_limits<float>::infinity(), 0.998726f},
        {0.1f, 0.0851420f},
    };
    for (const Case& c : cases) EXPECT_NEAR(softLimit(c.in), c.out, 2e-6f) << c.in;  // float rounding
    EXPECT_EQ(softLimit(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

// The cubic bend peaks at a = 0.4 + 1/sqrt(3) (input about 1.462, output
// about 0.99987) and falls back slightly to 0.998726 at the ceiling.
TEST(SoftLimiter, IsMonotonicUpToItsPeakAndBounded) {
    float previous = 0.0f;
    float largest = 0.0f;
    for (int i = 0; i <= 4000; ++i) {
        const float x = i * 0.001f;
        const float v = softLimit(x);
        if (x <= 1.46f) {
            EXPECT_GE(v, previous) << x;
        }
        EXPECT_EQ(softLimit(-x), -v);
        largest = std::max(largest, v);
        previous = v;
    }
    EXPECT_NEAR(largest, 0.999873f, 2e-6f);  // float rounding, 0.001 input grid
}

TEST(SoftLimiter, ProcessesEveryChannelInPlaceOrCopying) {
    SoftLimiter limiter(2);
    float a[5] = {9.0f, 0.5f, 2.0f, -0.5f, 9.0f};
    float b[3] = {1.0f, 0.0f, -3.0f};
    float out[5] = {7.0f, 0.0f, 0.0f, 0.0f, 7.0f};
    const float* in[2] = {a + 1, b};
    float* outs[2] = {out + 1, b};
    limiter.process(in, outs, 3);
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_EQ(out[4], 7.0f);
    EXPECT_EQ(out[1], softLimit(0.5f));
    EXPECT_EQ(out[2], softLimit(2.0f));
    EXPECT_EQ(b[0], softLimit(1.0f));
    EXPECT_EQ(b[2], softLimit(-3.0f));
    EXPECT_NEAR(limiter.inputMap().forward(0.5f), 0.5f / 1.49619f, 1e-7f);
}

}  // namespace
}  // namespace plug
