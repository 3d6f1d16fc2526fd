#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ferrotone/HarmonicSaturator.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

constexpr int kRate = 44100;
constexpr int kLookAhead = 44;
constexpr int kBlock = 256;

struct Outputs {
    std::vector<float> dry, harmonics;
};

Outputs run(HarmonicSaturator& saturator, const std::vector<float>& x, const std::vector<float>& z) {
    Outputs r{x, z};
    for (std::size_t pos = 0; pos < x.size(); pos += kBlock) {
        const int n = static_cast<int>(std::min<std::size_t>(kBlock, x.size() - pos));
        float* dry = r.dry.data() + pos;
        float* harmonics = r.harmonics.data() + pos;
        saturator.process(&dry, &harmonics, n);
    }
    return r;
}

// Below full scale the polynomial is fixed: (1 + k3) x for the dry path and
// -k2 z^2 - k3 z^3 + k2 z^4 for the harmonics, both lookAhead samples late.
void expectFixedPolynomial(const Outputs& r, const std::vector<float>& x, const std::vector<float>& z, float k3,
                           float k2, int from) {
    for (int i = from; i < static_cast<int>(x.size()); ++i) {
        const double xd = x[static_cast<std::size_t>(i - kLookAhead)];
        const double zd = z[static_cast<std::size_t>(i - kLookAhead)];
        // float coefficients and products; 1e-4 also covers the smoothing
        // that is still settling after a shape change
        EXPECT_NEAR(r.dry[static_cast<std::size_t>(i)], (1.0 + k3) * xd, 1e-4) << i;
        EXPECT_NEAR(r.harmonics[static_cast<std::size_t>(i)], -k2 * zd * zd - k3 * zd * zd * zd + k2 * zd * zd * zd * zd,
                    1e-4)
            << i;
    }
}

TEST(HarmonicSaturator, BelowFullScaleAppliesTheFixedPolynomialWithLookAhead) {
    HarmonicSaturator saturator(1, kRate, kBlock, kLookAhead);
    const std::vector<float> x = test::sine(3000, 440.0, kRate, 0.9);
    const std::vector<float> z = test::noise(3000, 0.95);
    const Outputs r = run(saturator, x, z);
    for (int i = 0; i < kLookAhead; ++i) {
        EXPECT_EQ(r.dry[static_cast<std::size_t>(i)], 0.0f);
        EXPECT_EQ(r.harmonics[static_cast<std::size_t>(i)], 0.0f);
    }
    expectFixedPolynomial(r, x, z, 0.25f, 0.25f, kLookAhead);
}

TEST(HarmonicSaturator, NewShapeTakesEffectWhenTheEnvelopeIsRenewed) {
    HarmonicSaturator saturator(1, kRate, kBlock, kLookAhead);
    saturator.setShape(0.49f);
    EXPECT_NEAR(saturator.k2(), 0.01f, 1e-6);  // (1 - 2 k3) / 2 in float
    const std::vector<float> x = test::sine(20000, 440.0, kRate, 0.5);
    const std::vector<float> z = test::noise(20000, 0.8);
    const Outputs r = run(saturator, x, z);
    // The 20 ms smoothing has settled after 0.3 s.
    expectFixedPolynomial(r, x, z, 0.49f, 0.01f, 13230);
}

TEST(HarmonicSaturator, AboveFullScaleNormalisesToTheEnvelope) {
    HarmonicSaturator saturator(2, kRate, kBlock, kLookAhead);
    // A 4x overload on one channel, a quiet signal on the other: each channel
    // keeps its own envelope.
    const std::vector<float> loud = test::sine(20000, 441.0, kRate, 4.0);
    const std::vector<float> quiet = test::sine(20000, 441.0, kRate, 0.5);
    std::vector<float> dry[2] = {loud, quiet};
    std::vector<float> harmonics[2] = {loud, quiet};
    for (int pos = 0; pos < 20000; pos += 200) {
        float* d[2] = {dry[0].data() + pos, dry[1].data() + pos};
        float* h[2] = {harmonics[0].data() + pos, harmonics[1].data() + pos};
        saturator.process(d, h, 200);
    }
    // The envelope holds the 4.0 peak, so the dry path peaks at 1 + k3.
    EXPECT_NEAR(test::peakOf(dry[0], 10000), 1.25, 0.01);  // coefficients settle to 0.1 %
    EXPECT_NEAR(test::peakOf(dry[1], 10000), 0.5 * 1.25, 1e-4);
    // Normalised, the products of the overload equal those of a full-scale
    // sine: peak |-k2 u^2 - k3 u^3 + k2 u^4| over u in [-1, 1] is 0.25.
    EXPECT_NEAR(test::peakOf(harmonics[0], 10000), 0.25, 0.01);
    EXPECT_LT(test::peakOf(harmonics[1], 10000), 0.1);
}

}  // namespace
}  // namespace plug
