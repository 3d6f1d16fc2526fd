#include "splitcrush/BandpassFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace plug {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Amplitude of the sine at `hz` in `y` by least squares over sin and cos.
double sineAmplitude(const std::vector<float>& y, int start, double hz, double fs) {
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (std::size_t n = static_cast<std::size_t>(start); n < y.size(); ++n) {
        const double s = std::sin(2 * kPi * hz * n / fs), c = std::cos(2 * kPi * hz * n / fs);
        ss += s * s, cc += c * c, sc += s * c, ys += y[n] * s, yc += y[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    return std::hypot(a, b);
}

std::vector<float> runMono(BandpassFilter& f, const std::vector<float>& x) {
    std::vector<float> y(x.size());
    const float* in = x.data();
    float* out = y.data();
    f.process(&in, &out, static_cast<int>(x.size()));
    return y;
}

TEST(BandpassFilter, PassesItsPrewarpedCentreWithUnityGain) {
    struct Case {
        double fs, lowerHz, upperHz;
    };
    const Case cases[] = {{44100, 115, 664}, {44100, 4400, 21600}, {48000, 28.75, 136}, {96000, 1000, 1200}};
    for (const Case& c : cases) {
        BandpassFilter f(1, c.fs, c.lowerHz, c.upperHz, 4);
        const double w = std::sqrt(std::tan(kPi * c.lowerHz / c.fs) * std::tan(kPi * c.upperHz / c.fs));
        const double centreHz = std::atan(w) * c.fs / kPi;
        std::vector<float> x(static_cast<std::size_t>(c.fs));
        for (std::size_t n = 0; n < x.size(); ++n) x[n] = 0.5f * static_cast<float>(std::sin(2 * kPi * centreHz * n / c.fs));
        const std::vector<float> y = runMono(f, x);
        // Half a second of settling; the float output rounding and the fit leave ~1e-5.
        EXPECT_NEAR(sineAmplitude(y, static_cast<int>(c.fs / 2), centreHz, c.fs), 0.5, 2e-4)
            << c.fs << " " << c.lowerHz << " " << c.upperHz;
    }
}

TEST(BandpassFilter, NormalisesOrderAndCorners) {
    EXPECT_EQ(BandpassFilter(1, 44100, 100, 1000, 0).order(), 2);
    EXPECT_EQ(BandpassFilter(1, 44100, 100, 1000, -3).order(), 2);
    EXPECT_EQ(BandpassFilter(1, 44100, 100, 1000, 3).order(), 4);
    EXPECT_EQ(BandpassFilter(1, 44100, 100, 1000, 4).sectionCount(), 2);

    struct Case {
        double lowerHz, upperHz, sameAsLowerHz, sameAsUpperHz;
    };
    const Case cases[] = {
        {1000, 200, 200, 1000},              // crossed corners are swapped
        {100, 30000, 100, 0.495 * 44100},    // an upper corner above fs/2 is pulled below it
        {-50, 1000, 1, 1000},                // a negative lower corner becomes 1 Hz
    };
    for (const Case& c : cases) {
        BandpassFilter a(1, 44100, c.lowerHz, c.upperHz, 4);
        BandpassFilter b(1, 44100, c.sameAsLowerHz, c.sameAsUpperHz, 4);
        for (int k = 0; k < a.sectionCount(); ++k) {
            EXPECT_DOUBLE_EQ(a.section(k).a1, b.section(k).a1) << c.lowerHz;
            EXPECT_DOUBLE_EQ(a.section(k).a4, b.section(k).a4) << c.lowerHz;
            EXPECT_DOUBLE_EQ(a.section(k).b0, b.section(k).b0) << c.lowerHz;
        }
    }
}

TEST(BandpassFilter, DropsDecayingTailsToExactZero) {
    BandpassFilter f(1, 44100, 200, 400, 4);
    std::vector<float> x(4096, 0.0f);
    x[0] = 1.0f;
    std::vector<float> y = runMono(f, x);
    std::fill(x.begin(), x.end(), 0.0f);
    for (int block = 0; block < 200; ++block) y = runMono(f, x);
    for (float v : y) ASSERT_EQ(v, 0.0f);
}

TEST(BandpassFilter, RecoversAfterNonFiniteInput) {
    BandpassFilter f(1, 44100, 200, 2000, 4);
    std::vector<float> x(256, std::numeric_limits<float>::quiet_NaN());
    runMono(f, x);
    for (std::size_t n = 0; n < x.size(); ++n) x[n] = static_cast<float>(std::sin(0.05 * n));
    const std::vector<float> y = runMono(f, x);
    for (float v : y) ASSERT_TRUE(std::isfinite(v));
}

TEST(BandpassFilter, FiltersInPlaceAndStaysInsideItsBuffers) {
    constexpr int kFrames = 300;
    constexpr float kGuard = 1234.5f;
    BandpassFilter separate(2, 44100, 300, 3000, 4);
    BandpassFilter inPlace(2, 44100, 300, 3000, 4);
    std::vector<float> in[2], out[2], work[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resize(kFrames);
        for (int n = 0; n < kFrames; ++n) in[c][static_cast<std::size_t>(n)] = static_cast<float>(std::sin(0.1 * n + c));
        out[c].assign(kFrames + 2, kGuard);
        work[c] = in[c];
        work[c].push_back(kGuard);
    }
    const float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[2] = {out[0].data() + 1, out[1].data() + 1};
    float* works[2] = {work[0].data(), work[1].data()};
    separate.process(ins, outs, kFrames);
    inPlace.process(works, works, kFrames);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(out[c].front(), kGuard);
        EXPECT_EQ(out[c].back(), kGuard);
        EXPECT_EQ(work[c].back(), kGuard);
        for (int n = 0; n < kFrames; ++n) ASSERT_EQ(out[c][static_cast<std::size_t>(n + 1)], work[c][static_cast<std::size_t>(n)]);
    }
}

}  // namespace
}  // namespace plug
