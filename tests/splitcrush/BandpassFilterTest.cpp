/*
 * Tests the band-pass filter through runMono, which feeds one channel in a single block. The tests
 * cover unity gain at the prewarped centre, how order and corner frequencies are normalised, and
 * decay to exact zero. They also cover recovery after NaN input, and in-place processing that
 * stays within guarded buffers and matches separate buffers bit for bit.
 */
#include "splitcrush/BandpassFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/GuardedBuffer.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

using test::kPi;

// One call over the whole of x.
std::vector<float> runMono(BandpassFilter& f, const std::vector<float>& x) {
    return test::runBlocks(f, {x}, static_cast<int>(x.size()))[0];
}

TEST(BandpassFilter, PassesItsPrewarpedCentreWithUnityGain) {
    struct Case {
        double fs, lowerHz, upperHz;
    };
    const Case cases[] = {{44100, 115, 664}, {44100, 4400, 21600}, {48000, 28.75, 136}, {96000, 1000, 1200}};
    for (const Case& c : cases) {
        BandpassFilter f(1, c.fs, c.lowerHz, c.upperHz, 4);
        // The centre is the geometric mean of the prewarped corners, mapped back to hertz: for
        // 1000 and 1200 Hz at 96 kHz it is about 1095.4 Hz.
        const double w = std::sqrt(std::tan(kPi * c.lowerHz / c.fs) * std::tan(kPi * c.upperHz / c.fs));
        const double centreHz = std::atan(w) * c.fs / kPi;
        const std::vector<float> x = test::sine(static_cast<int>(c.fs), centreHz, c.fs, 0.5);
        const std::vector<float> y = runMono(f, x);
        // Half a second of settling; the float output rounding and the fit leave ~1e-5.
        EXPECT_NEAR(test::amplitudeAt(y, static_cast<int>(c.fs / 2), centreHz, c.fs), 0.5, 2e-4)
            << c.fs << " " << c.lowerHz << " " << c.upperHz;
    }
}

TEST(BandpassFilter, NormalisesOrderAndCorners) {
    // Orders below 2 become 2, and an odd order rises to the next even one.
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
        // Equal a1, a4 and b0 in every section show that the constructor swapped or clamped the
        // corners into the same pair.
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
    // 200 further blocks of 4096 zeros, about 18.6 s at 44.1 kHz, follow the impulse; the last
    // block must hold exact zeros, with no tiny leftover values.
    for (int block = 0; block < 200; ++block) y = runMono(f, x);
    for (float v : y) ASSERT_EQ(v, 0.0f);
}

TEST(BandpassFilter, RecoversAfterNonFiniteInput) {
    BandpassFilter f(1, 44100, 200, 2000, 4);
    std::vector<float> x(256, std::numeric_limits<float>::quiet_NaN());
    // The output for the NaN block is discarded; the point is that the filter state does not stay
    // non-finite.
    runMono(f, x);
    // sin(0.05 n) is about 351 Hz at 44.1 kHz, inside the 200 to 2000 Hz band.
    for (std::size_t n = 0; n < x.size(); ++n) x[n] = static_cast<float>(std::sin(0.05 * n));
    const std::vector<float> y = runMono(f, x);
    for (float v : y) ASSERT_TRUE(std::isfinite(v));
}

TEST(BandpassFilter, FiltersInPlaceAndStaysInsideItsBuffers) {
    constexpr int kFrames = 300;
    BandpassFilter separate(2, 44100, 300, 3000, 4);
    BandpassFilter inPlace(2, 44100, 300, 3000, 4);
    test::GuardedBuffer in(2, kFrames);
    for (int c = 0; c < 2; ++c) {
        // The phase offset c makes the two channels differ, so swapped or mixed channels would
        // show.
        for (int n = 0; n < kFrames; ++n) in.channel(c)[n] = static_cast<float>(std::sin(0.1 * n + c));
    }
    // work is a copy of in, so both filters see the same input.
    test::GuardedBuffer out(2, kFrames), work = in;
    separate.process(in.pointers(), out.pointers(), kFrames);
    inPlace.process(work.pointers(), work.pointers(), kFrames);
    EXPECT_EQ(out.damagedGuard(), "");
    EXPECT_EQ(work.damagedGuard(), "");
    for (int c = 0; c < 2; ++c) {
        // Exact equality shows that writing the output into the input buffer changes nothing in
        // the result.
        for (int n = 0; n < kFrames; ++n) ASSERT_EQ(out.at(c, n), work.at(c, n));
    }
}

}  // namespace
}  // namespace plug
