#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ferrotone/OutputLimiter.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

constexpr int kRate = 44100;
constexpr int kWindow = 88;  // two milliseconds
// Gain of the limiter below its threshold: input scale, the held gain limit,
// make-up, and the two output trims.
constexpr double kPassGain = 0.5012 * 0.9999 * 1.995262 * 0.999 * 0.99974;

struct Trace {
    std::vector<float> out;
    std::vector<float> gain;
};

Trace runTraced(OutputLimiter& limiter, const std::vector<float>& x) {
    Trace t{std::vector<float>(x.size()), std::vector<float>(x.size())};
    for (std::size_t i = 0; i < x.size(); ++i) {
        const float* in = &x[i];
        float* out = &t.out[i];
        limiter.process(&in, &out, 1);
        t.gain[i] = limiter.gain();
    }
    return t;
}

std::vector<float> burst(int length, int start, int end, float level, float rest) {
    std::vector<float> x(static_cast<std::size_t>(length), rest);
    for (int i = start; i < end; ++i) x[static_cast<std::size_t>(i)] = level;
    return x;
}

TEST(OutputLimiter, BelowThresholdDelaysByTheWindowLessOne) {
    OutputLimiter limiter(2, kRate);
    ASSERT_EQ(limiter.windowLength(), kWindow);
    ASSERT_EQ(limiter.delay(), kWindow - 1);
    const std::vector<float> a = test::noise(2000, 0.95, 1), b = test::noise(2000, 0.5, 2);
    test::GuardedBuffer y(2, 2000);
    for (int pos = 0; pos < 2000; pos += 500) {
        const float* in[2] = {a.data() + pos, b.data() + pos};
        float* out[2] = {y.channel(0) + pos, y.channel(1) + pos};
        limiter.process(in, out, 500);
    }
    EXPECT_EQ(y.damagedGuard(), "");
    for (int i = 0; i < 2000; ++i) {
        const int j = i - (kWindow - 1);
        const double expectedA = j >= 0 ? kPassGain * a[static_cast<std::size_t>(j)] : 0.0;
        const double expectedB = j >= 0 ? kPassGain * b[static_cast<std::size_t>(j)] : 0.0;
        EXPECT_NEAR(y.at(0, i), expectedA, 1e-6) << i;  // float products
        EXPECT_NEAR(y.at(1, i), expectedB, 1e-6) << i;
    }
}

TEST(OutputLimiter, OverloadRampsDownBeforeItArrivesAndHoldsWhileItLasts) {
    // The overload comes out at the threshold with make-up and trims,
    // 0.501187 x 1.995262 x 0.999 x 0.99974 = 0.99874. The tolerance is a
    // ramp step (rounding may extend the ramp by one) and, for the huge
    // overload, the float resolution of a gain of 0.0005 reached from 1.
    struct Case {
        float level;
        double tolerance;
    };
    const Case cases[] = {{1.2f, 0.003}, {2.0f, 0.003}, {4.0f, 0.003}, {1000.0f, 0.015}};
    for (const Case& c : cases) {
        OutputLimiter limiter(1, kRate);
        const std::vector<float> x = burst(6000, 100, 4000, c.level, 0.3f);
        const Trace t = runTraced(limiter, x);
        // The gain falls on every sample of the window before the overload
        // leaves the delay.
        for (int i = 100; i < 100 + kWindow - 2; ++i)
            EXPECT_LT(t.gain[static_cast<std::size_t>(i + 1)], t.gain[static_cast<std::size_t>(i)]) << c.level << " " << i;
        // A sustained overload keeps its level: the gain holds, it does not
        // keep falling.
        for (int i = 100 + kWindow - 1; i < 4000 + kWindow - 1; ++i)
            EXPECT_NEAR(t.out[static_cast<std::size_t>(i)], 0.99874, c.tolerance) << c.level << " " << i;
        EXPECT_LE(test::peakOf(t.out), 0.9997f) << c.level;
    }
}

TEST(OutputLimiter, AfterTheOverloadTheGainHoldsThenRisesToUnity) {
    OutputLimiter limiter(1, kRate);
    const std::vector<float> x = burst(8000, 100, 200, 2.0f, 0.3f);
    const Trace t = runTraced(limiter, x);
    const int rampEnd = 100 + kWindow - 1;
    const float held = t.gain[static_cast<std::size_t>(rampEnd)];
    EXPECT_NEAR(held, 0.501187 / (2.0 * 0.5012), 1e-5);  // float ramp of 87 steps
    // Held until a window after the last loud sample.
    for (int i = rampEnd; i < 199 + kWindow - 1; ++i) EXPECT_EQ(t.gain[static_cast<std::size_t>(i)], held) << i;
    // Then it only rises, linearly at first and exponentially at the end.
    for (int i = 199 + kWindow; i < 8000; ++i)
        EXPECT_GE(t.gain[static_cast<std::size_t>(i)], t.gain[static_cast<std::size_t>(i - 1)]) << i;
    const double slopeEarly = t.gain[600] - t.gain[500];
    const double slopeLater = t.gain[1100] - t.gain[1000];
    EXPECT_GT(slopeEarly, 0.0);
    EXPECT_NEAR(slopeLater, slopeEarly, 0.05 * slopeEarly);  // linear stretch
    EXPECT_FLOAT_EQ(t.gain[7999], 0.9999f);
}

TEST(OutputLimiter, ReleaseFromZeroGainUsesTheLowestMemoryBin) {
    struct Case {
        float scaledGain;
        int bin;
    };
    const Case cases[] = {{-0.01f, 0}, {0.0f, 0}, {0.99f, 0}, {1.0f, 1}, {19.99f, 19}, {20.0f, 19}, {1e9f, 19},
                          {-1e9f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) EXPECT_EQ(OutputLimiter::memoryBin(c.scaledGain), c.bin) << c.scaledGain;

    // A huge overload drives the gain to the bottom bin; the release starts
    // from there and recovers.
    OutputLimiter limiter(1, kRate);
    const Trace t = runTraced(limiter, burst(30000, 100, 300, 1e6f, 0.1f));
    EXPECT_LT(t.gain[250], 1e-5f);
    EXPECT_FLOAT_EQ(t.gain.back(), 0.9999f);
    for (float y : t.out) ASSERT_TRUE(std::isfinite(y));
    EXPECT_LE(test::peakOf(t.out), 0.9997f);
}

}  // namespace
}  // namespace plug
