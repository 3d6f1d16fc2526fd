#include "tests/support/Signals.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace plug::test {
namespace {

TEST(Signals, SineStartsAtZeroAndPeaksAQuarterPeriodLater) {
    const std::vector<float> x = sine(400, 441.0, 44100.0, 0.5);
    ASSERT_EQ(x.size(), 400u);
    EXPECT_EQ(x[0], 0.0f);
    // 100 samples a period: the crest at 25, the zero crossing at 50.
    EXPECT_FLOAT_EQ(x[25], 0.5f);
    EXPECT_NEAR(x[50], 0.0f, 1e-7f);  // float rounding of sin(pi)
    EXPECT_FLOAT_EQ(x[75], -0.5f);
}

TEST(Signals, NoiseIsRepeatableBoundedAndCentred) {
    const std::vector<float> a = noise(20000, 0.8), b = noise(20000, 0.8), c = noise(20000, 0.8, 7);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    double sum = 0.0;
    for (float v : a) {
        ASSERT_GE(v, -0.8f);
        ASSERT_LT(v, 0.8f);
        sum += v;
    }
    // Uniform noise of this level has a standard deviation of 0.46; the mean
    // of 20000 values lies within a few hundredths of it.
    EXPECT_NEAR(sum / 20000.0, 0.0, 0.02);
    EXPECT_NEAR(rmsOf(a), 0.8 / std::sqrt(3.0), 0.01);
}

TEST(Signals, NoiseWithAFloatAmplitudeEqualsTheProductTakenInFloat) {
    NoiseSource wide(99u), narrow(99u);
    for (int i = 0; i < 10000; ++i) {
        const float unit = static_cast<float>(narrow.nextUnit());
        ASSERT_EQ(wide.next(0.7f), unit * 0.7f) << i;
    }
}

TEST(Signals, AmplitudeAtRecoversASineBesideAnOffsetAndAnotherTone) {
    const double rate = 48000.0;
    std::vector<float> x = sine(30000, 997.0, rate, 0.3);
    const std::vector<float> other = sine(30000, 3100.0, rate, 0.2);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += other[i] + 0.1f;
    // Neither span holds whole periods of either tone. The fit leaves the
    // other tone's leakage, a few 1e-5 over this span.
    EXPECT_NEAR(amplitudeAt(x, 1000, 28000, 997.0, rate), 0.3, 1e-4);
    EXPECT_NEAR(amplitudeAt(x, 5000, 3100.0, rate), 0.2, 1e-4);
    EXPECT_NEAR(amplitudeAt(x, 0, 30000, 2000.0, rate), 0.0, 1e-3);
}

TEST(Signals, AmplitudeAtOverWholePeriodsIsTheFourierCoefficient) {
    const double rate = 44100.0;
    const std::vector<float> x = noise(44100, 0.5, 3);
    double re = 0.0, im = 0.0;
    for (int i = 0; i < 44100; ++i) {
        re += x[static_cast<std::size_t>(i)] * std::cos(2.0 * kPi * 1000.0 * i / rate);
        im += x[static_cast<std::size_t>(i)] * std::sin(2.0 * kPi * 1000.0 * i / rate);
    }
    // Double sums over a second; the two routes differ in rounding alone.
    EXPECT_NEAR(amplitudeAt(x, 0, 44100, 1000.0, rate), 2.0 * std::hypot(re, im) / 44100.0, 1e-12);
}

TEST(Signals, LevelsOfKnownSignals) {
    const std::vector<float> x = sine(4410, 100.0, 44100.0, 0.8);
    EXPECT_NEAR(rmsOf(x), 0.8 / std::sqrt(2.0), 1e-6);  // whole periods; float samples
    std::vector<float> y(100, 0.25f);
    y[10] = -0.9f;
    y[60] = 0.5f;
    EXPECT_EQ(peakOf(y), 0.9f);
    EXPECT_EQ(peakOf(y, 11), 0.5f);
    EXPECT_EQ(peakOf(y, 100), 0.0f);
    EXPECT_NEAR(rmsOf(y.data() + 70, 30), 0.25, 1e-12);
    EXPECT_EQ(rmsOf(y, 100), 0.0);
    EXPECT_DOUBLE_EQ(decibels(10.0), 20.0);
    EXPECT_NEAR(decibels(0.5), -6.0206, 1e-4);
}

TEST(Signals, BestLagFindsTheDelay) {
    const std::vector<float> x = noise(5000, 0.5);
    for (int delay : {0, 1, 37, 300}) {
        std::vector<float> y(x.size(), 0.0f);
        for (std::size_t i = static_cast<std::size_t>(delay); i < y.size(); ++i) y[i] = 0.5f * x[i - delay];
        EXPECT_EQ(bestLag(x, y, 400), delay);
    }
}

// Doubles the left input into both outputs.
struct Doubler {
    void process(const float* const* in, float* const* out, int n) {
        for (int i = 0; i < n; ++i) out[0][i] = out[1][i] = 2.0f * in[0][i];
        ++calls;
    }
    int calls = 0;
};

TEST(Signals, RunBlocksCutsTheSignalIntoCalls) {
    const std::vector<float> x = noise(1000, 0.5);
    Doubler doubler;
    const auto y = runBlocks(doubler, {x, x}, 300);
    EXPECT_EQ(doubler.calls, 4);
    ASSERT_EQ(y.size(), 2u);
    for (std::size_t i = 0; i < x.size(); ++i) {
        ASSERT_EQ(y[0][i], 2.0f * x[i]) << i;
        ASSERT_EQ(y[1][i], 2.0f * x[i]) << i;
    }
    // A channel the call leaves alone reads zero.
    const auto mono = runInBlocks({x}, 2, 128, [](const float* const* in, float* const* out, int n) {
        for (int i = 0; i < n; ++i) out[0][i] = in[0][i];
    });
    EXPECT_EQ(mono[0], x);
    EXPECT_EQ(mono[1], std::vector<float>(x.size(), 0.0f));
}

TEST(Signals, RunInBlocksFailsOnAWriteOutsideTheCall) {
    const std::vector<float> x = noise(64, 0.5);
    EXPECT_NONFATAL_FAILURE(runInBlocks({x}, 1, 64,
                                        [](const float* const*, float* const* out, int n) { out[0][n] = 1.0f; }),
                            "call at frame 0 of 64: output channel 0 written 1 samples past its end");
    EXPECT_NONFATAL_FAILURE(runInBlocks({x}, 1, 64,
                                        [](const float* const*, float* const* out, int) { out[0][-2] = 1.0f; }),
                            "output channel 0 written 2 samples before its start");
    // The last, shorter call has its guard right after its frames, and a
    // damaged guard is reported for the call that damaged it alone.
    const std::vector<float> y = noise(100, 0.5);
    int calls = 0;
    EXPECT_NONFATAL_FAILURE(runInBlocks({y}, 1, 64,
                                        [&](const float* const*, float* const* out, int n) {
                                            if (++calls == 2) out[0][n] = 1.0f;
                                        }),
                            "call at frame 64 of 36: output channel 0 written 1 samples past its end");
    calls = 0;
    EXPECT_NONFATAL_FAILURE(runInBlocks({y}, 1, 64,
                                        [&](const float* const*, float* const* out, int) {
                                            if (++calls == 1) out[0][-1] = 1.0f;
                                        }),
                            "call at frame 0 of 64: output channel 0 written 1 samples before its start");
}

}  // namespace
}  // namespace plug::test
