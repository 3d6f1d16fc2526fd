/*
 * Checks the tone-stack biquad designs against fixed coefficients at 44100 Hz and checks the gain
 * they reach at DC, Nyquist or the centre. It also checks exact inversion between boost and cut,
 * identity sections inside the dead zones, finite stable coefficients across rates and gains, and
 * that a ToneFilter rebuilds its section when its gain changes. Responses are evaluated from
 * ToneCoefficients by supplying the leading denominator 1. Identity is tested with exact equality,
 * so a dead zone must return the literal pass-through, not a nearly flat filter.
 */
#include "overdrive/ToneFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "tests/support/FilterResponse.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

using Kind = ToneFilter::Kind;

// The float literal widened to double, the same width value the processor test passes, so both see
// identical bits.
constexpr double kWidth = 5.33f;

std::complex<double> responseOf(const ToneCoefficients& c, double hz, double fs) {
    const double b[3] = {c.b0, c.b1, c.b2};
    const double a[3] = {1.0, c.a1, c.a2};
    return test::biquadResponse(b, a, hz, fs);
}

bool isIdentity(const ToneCoefficients& c) {
    return c.b0 == 1.0 && c.b1 == 0.0 && c.b2 == 0.0 && c.a1 == 0.0 && c.a2 == 0.0;
}

TEST(ToneFilterDesign, MatchesThePublishedCoefficientsAt44100) {
    struct Case {
        Kind kind;
        double hz;
        double b0, b1, b2, a1, a2;
    };
    const Case cases[] = {
        {Kind::LowShelf, 600.0, 1.0291934, -1.9409723, 0.9119205, -1.9410076, 0.9410786},
        {Kind::HighShelf, 2500.0, 1.7909432, 0.3816415, -1.3532395, 0.3956238, -0.5762785},
        {Kind::Peak, 1200.0, 1.0364571, -1.8986469, 0.8902816, -1.8986469, 0.9267387},
    };
    for (const Case& k : cases) {
        const ToneCoefficients c = ToneFilter::design(k.kind, 44100.0, k.hz, 6.0, kWidth);
        // The published figures carry seven decimals.
        const double tolerance = 0.6e-7;
        EXPECT_NEAR(c.b0, k.b0, tolerance);
        EXPECT_NEAR(c.b1, k.b1, tolerance);
        EXPECT_NEAR(c.b2, k.b2, tolerance);
        EXPECT_NEAR(c.a1, k.a1, tolerance);
        EXPECT_NEAR(c.a2, k.a2, tolerance);
    }
}

// Shelves reach their gain at DC (low) or Nyquist (high), the peak at its
// centre, while the far ends of the peak stay at 0 dB.
TEST(ToneFilterDesign, ReachesItsGainWhereTheShapeSaysSo) {
    // 0.51 sits just past the peak's dead zone, and 3.0 and 3.01 lie on either side of the 3 dB
    // point where the reference shelves switch branch. Negative gains exercise the swapped cut
    // form.
    const double gains[] = {0.51, 1.0, 3.0, 3.01, 6.0, -6.0, 10.0, -15.0, 15.0};
    for (double fs : {22050.0, 44100.0, 96000.0}) {
        for (double g : gains) {
            SCOPED_TRACE(testing::Message() << "fs " << fs << " gain " << g);
            // Double arithmetic through a bilinear design: far below 1e-6 dB.
            const double tolerance = 1e-6;
            const ToneCoefficients low = ToneFilter::designLowShelf(fs, 600.0, g);
            const ToneCoefficients high = ToneFilter::designHighShelf(fs, 2500.0, g);
            const ToneCoefficients mid = ToneFilter::designPeak(fs, 1200.0, g, kWidth);
            // A low shelf's gain is read at 0 Hz and a high shelf's at fs/2, where the bilinear
            // transform places the analogue extremes exactly.
            EXPECT_NEAR(test::decibels(std::abs(responseOf(low, 0.0, fs))), g, tolerance);
            EXPECT_NEAR(test::decibels(std::abs(responseOf(high, fs / 2, fs))), g, tolerance);
            EXPECT_NEAR(test::decibels(std::abs(responseOf(mid, 1200.0, fs))), g, tolerance);
            EXPECT_NEAR(test::decibels(std::abs(responseOf(mid, 0.0, fs))), 0.0, tolerance);
            EXPECT_NEAR(test::decibels(std::abs(responseOf(mid, fs / 2, fs))), 0.0, tolerance);
        }
    }
}

TEST(ToneFilterDesign, CutIsTheExactInverseOfTheBoost) {
    const double fs = 44100.0;
    for (Kind kind : {Kind::LowShelf, Kind::HighShelf, Kind::Peak}) {
        for (double g : {0.6, 2.0, 6.0, 15.0}) {
            const ToneCoefficients boost = ToneFilter::design(kind, fs, 1000.0, g, kWidth);
            const ToneCoefficients cut = ToneFilter::design(kind, fs, 1000.0, -g, kWidth);
            for (double hz : {0.0, 50.0, 600.0, 1000.0, 5000.0, 20000.0}) {
                const std::complex<double> product = responseOf(boost, hz, fs) * responseOf(cut, hz, fs);
                // Exchanged polynomials cancel up to double rounding.
                EXPECT_NEAR(product.real(), 1.0, 1e-9) << "gain " << g << " at " << hz << " Hz";
                EXPECT_NEAR(product.imag(), 0.0, 1e-9) << "gain " << g << " at " << hz << " Hz";
            }
            // The cut's numerator is the boost's denominator, scaled by the boost's b0.
            EXPECT_NEAR(cut.b1, boost.a1 / boost.b0, 1e-12);
            EXPECT_NEAR(cut.a1, boost.b1 / boost.b0, 1e-12);
        }
    }
}

TEST(ToneFilterDesign, DeadZonesGiveTheExactIdentity) {
    const double fs = 44100.0;
    // ±0.3 sit exactly on the shelf bound, which still counts as dead.
    for (double g : {0.0, 0.3, -0.3, 0.1}) {
        EXPECT_TRUE(isIdentity(ToneFilter::designLowShelf(fs, 600.0, g))) << g;
        EXPECT_TRUE(isIdentity(ToneFilter::designHighShelf(fs, 2500.0, g))) << g;
    }
    // 0.45 is still inside the peak's wider bound of 0.5.
    for (double g : {0.0, 0.5, -0.5, 0.45}) EXPECT_TRUE(isIdentity(ToneFilter::designPeak(fs, 1200.0, g, kWidth))) << g;
    // Just past each bound, the design must return a real filter.
    EXPECT_FALSE(isIdentity(ToneFilter::designLowShelf(fs, 600.0, 0.31)));
    EXPECT_FALSE(isIdentity(ToneFilter::designHighShelf(fs, 2500.0, -0.31)));
    EXPECT_FALSE(isIdentity(ToneFilter::designPeak(fs, 1200.0, 0.51, kWidth)));
    // A NaN gain also yields the identity section.
    EXPECT_TRUE(isIdentity(ToneFilter::designLowShelf(fs, 600.0, std::nan(""))));
    // A filter constructed with a dead-zone gain holds a pass-through section from the start.
    EXPECT_TRUE(ToneFilter(Kind::LowShelf, 2, 44100, 600.0, 0.3).section().isPassThrough());
}

// Every filter of the chain, over the whole gain range and at rates from very
// low to high, must give finite coefficients and poles inside the unit circle.
TEST(ToneFilterDesign, StaysFiniteAndStableAtEveryRate) {
    struct Filter {
        Kind kind;
        double hz;
        double width;
    };
    const Filter filters[] = {{Kind::LowShelf, 600.0, 0.0},  {Kind::Peak, 1200.0, kWidth},
                              {Kind::HighShelf, 2500.0, 0.0}, {Kind::LowShelf, 400.0, 0.0},
                              {Kind::Peak, 1069.0, 4.33f},    {Kind::HighShelf, 4000.0, 0.0}};
    // At 1000 Hz the 1069, 2500 and 4000 Hz corners lie above the 500 Hz Nyquist frequency. At
    // 1536000 Hz every corner is a tiny fraction of the rate. Both extremes must still give
    // finite, stable sections.
    for (double fs : {1000.0, 8000.0, 11025.0, 44100.0, 192000.0, 1536000.0}) {
        for (const Filter& f : filters) {
            // Steps of 0.7 from -15 pass near -0.3 and then 0.4, so gains inside and outside the
            // dead zones are both covered.
            for (double g = -15.0; g <= 15.0; g += 0.7) {
                const ToneCoefficients c = ToneFilter::design(f.kind, fs, f.hz, g, f.width);
                SCOPED_TRACE(testing::Message() << "fs " << fs << " corner " << f.hz << " gain " << g);
                ASSERT_TRUE(std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2));
                ASSERT_TRUE(std::isfinite(c.a1) && std::isfinite(c.a2));
                // The two inequalities form the stability triangle for z² + a1·z + a2: both poles
                // lie strictly inside the unit circle.
                EXPECT_LT(std::fabs(c.a2), 1.0);
                EXPECT_LT(std::fabs(c.a1), 1.0 + c.a2);
            }
        }
    }
}

TEST(ToneFilter, NewGainRedesignsTheSection) {
    // Gain 0 starts as pass-through. 6 dB must reproduce the HighShelf row's b0 from the table
    // above, and 0.2 dB falls back into the dead zone.
    ToneFilter f(Kind::HighShelf, 1, 44100, 2500.0, 0.0);
    EXPECT_TRUE(f.section().isPassThrough());
    f.setGain(6.0);
    EXPECT_NEAR(f.section().b0(), 1.7909432, 0.6e-7);
    f.setGain(0.2);
    EXPECT_TRUE(f.section().isPassThrough());
}

}  // namespace
}  // namespace plug
