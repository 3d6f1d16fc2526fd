/*
 * Checks the tap lists that TapeFilterSet builds for a working rate. Each list length must follow
 * the rate, and every list must be odd and mirror-symmetric. The post filter at 44.1 and 96 kHz
 * must match listed values, and each filter's amplitude at DC and 20 kHz must hold its shape
 * across rates. Amplitudes come from a zero-phase sum that is valid only for the symmetric lists
 * the first test proves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ferrotone/TapeFilterSet.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

// Zero-phase amplitude response in dB of a symmetric list at `frequency`.
double responseDb(const std::vector<float>& h, double frequency, double rate) {
    // For a list of 2M+1 mirrored taps the response is h[M] + 2·Σ h[M−k]·cos(2πk·f/rate), a real
    // number. At f = 0 the cosines are 1, so taps summing to 1 give 0 dB.
    const int centre = static_cast<int>(h.size()) / 2;
    double a = h[static_cast<std::size_t>(centre)];
    for (int k = 1; k <= centre; ++k)
        a += 2.0 * h[static_cast<std::size_t>(centre - k)] * std::cos(2.0 * test::kPi * k * frequency / rate);
    // The real amplitude can be negative, a phase of π, so its magnitude is taken; an exact zero
    // gives minus infinity.
    return test::decibels(std::fabs(a));
}

TEST(TapeFilterSet, LengthsFollowTheWorkingRate) {
    struct Case {
        int rate, nA, nC, nE;
    };
    // In these cases 8000 Hz keeps the 44100 lengths and 384000 keeps the 192000 lengths, so the
    // lengths stop changing at both ends of the listed range.
    const Case cases[] = {{8000, 7, 11, 7},      {44100, 7, 11, 7},     {48000, 9, 13, 9},
                          {88200, 11, 23, 11},   {96000, 13, 25, 13},   {176400, 21, 41, 21},
                          {192000, 25, 49, 25},  {384000, 25, 49, 25}};
    for (const Case& c : cases) {
        const TapeFilterSet set(c.rate);
        EXPECT_EQ(set.emphasisLength(), c.nA) << c.rate;
        EXPECT_EQ(set.bandLimitLength(), c.nC) << c.rate;
        EXPECT_EQ(set.highBandLength(), c.nE) << c.rate;
        // Symmetry is checked with exact equality on every filter, which the zero-phase formula in
        // responseDb depends on.
        for (TapeFilter f : {TapeFilter::kPreEmphasis15, TapeFilter::kPreEmphasis30, TapeFilter::kDeEmphasis15,
                             TapeFilter::kDeEmphasis30, TapeFilter::kBandLimit, TapeFilter::kPostFilter,
                             TapeFilter::kHighBand}) {
            const std::vector<float>& h = set.taps(f);
            ASSERT_EQ(h.size() % 2, 1u);
            for (std::size_t k = 0; k < h.size(); ++k) EXPECT_EQ(h[k], h[h.size() - 1 - k]) << c.rate;
        }
        // The emphasis filters take their length from emphasisLength and the post filter from
        // bandLimitLength.
        EXPECT_EQ(set.taps(TapeFilter::kPreEmphasis30).size(), static_cast<std::size_t>(c.nA));
        EXPECT_EQ(set.taps(TapeFilter::kPostFilter).size(), static_cast<std::size_t>(c.nC));
    }
}

TEST(TapeFilterSet, PostFilterIsTheBandLimitTenDecibelsDown) {
    // The post filter's listed values at 44.1 kHz and 96 kHz, first half.
    const std::vector<float> listed44 = {0.000165939f, -0.00568634f, 0.0174252f, -0.0342531f, 0.0496072f, 0.268275f};
    // Thirteen values reach the centre of the 25-tap list at 96 kHz, just as six reach the centre
    // of the 11-tap list at 44.1 kHz.
    const std::vector<float> listed96 = {0.00109872f, -0.000834244f, -0.00295014f, -0.00241083f, 0.0025811f,
                                         0.0074025f,  0.00396718f,   -0.00867979f, -0.0177373f,  -0.00531311f,
                                         0.0325265f,  0.0761059f,    0.150764f};
    const TapeFilterSet set44(44100), set96(96000);
    for (std::size_t k = 0; k < listed44.size(); ++k)
        EXPECT_NEAR(set44.taps(TapeFilter::kPostFilter)[k], listed44[k], 1e-6) << k;  // six listed digits
    for (std::size_t k = 0; k < listed96.size(); ++k)
        EXPECT_NEAR(set96.taps(TapeFilter::kPostFilter)[k], listed96[k], 1e-6) << k;
}

TEST(TapeFilterSet, ResponsesHaveTheirShapeInEveryBand) {
    // dB at DC and near 20 kHz; the tolerance covers the spread between bands.
    struct Expect {
        TapeFilter filter;
        double low, high, tolerance;
    };
    const Expect expects[] = {
        {TapeFilter::kPreEmphasis15, 0.0, 15.0, 1.0}, {TapeFilter::kPreEmphasis30, 1.6, 9.3, 0.7},
        {TapeFilter::kDeEmphasis15, -0.1, -14.5, 1.0}, {TapeFilter::kDeEmphasis30, -1.6, -9.2, 0.7},
        {TapeFilter::kBandLimit, 0.0, -11.0, 1.5},     {TapeFilter::kHighBand, -30.0, 0.0, 3.0},
    };
    // 20 kHz lies below the Nyquist frequency at every listed rate, 22050 Hz being the lowest, so
    // the high point is a valid measurement at each rate.
    for (int rate : {44100, 48000, 88200, 96000, 176400, 192000}) {
        const TapeFilterSet set(rate);
        for (const Expect& e : expects) {
            const std::vector<float>& h = set.taps(e.filter);
            EXPECT_NEAR(responseDb(h, 0.0, rate), e.low, e.tolerance) << rate << " " << static_cast<int>(e.filter);
            EXPECT_NEAR(responseDb(h, 20000.0, rate), e.high, e.tolerance)
                << rate << " " << static_cast<int>(e.filter);
        }
        // The band limit is flat to 12 kHz.
        EXPECT_NEAR(responseDb(set.taps(TapeFilter::kBandLimit), 12000.0, rate), 0.0, 1.5) << rate;
    }
}

}  // namespace
}  // namespace plug
