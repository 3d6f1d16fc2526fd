/*
 * Checks a symmetric FIR filter over a seven-tap list. The first test streams noise through
 * irregular block sizes into a guarded buffer and compares each output with a direct causal
 * convolution. The second test checks that processing in place gives bit-identical results to
 * separate buffers at a gain of 3. It also checks that a tap change at the second block keeps the
 * stored input history.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ferrotone/SymmetricFir.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

// The list mirrors around its middle tap, so seven taps put the centre three samples late, as the
// delay check below expects.
const std::vector<float> kTaps = {-0.238415f, 0.479459f, -1.09076f, 2.70059f, -1.09076f, 0.479459f, -0.238415f};

TEST(SymmetricFir, MatchesDirectConvolutionAcrossBlocks) {
    const std::vector<float> x = test::noise(700, 0.5);
    SymmetricFir fir(1, kTaps, 64);
    EXPECT_EQ(fir.delay(), 3);
    test::GuardedBuffer y(1, static_cast<int>(x.size()));
    int pos = 0;
    for (int block : {1, 64, 17, 63, 5, 64, 64, 64, 64, 64, 64, 64, 64, 50}) {
        if (pos >= static_cast<int>(x.size())) break;
        block = std::min(block, static_cast<int>(x.size()) - pos);
        const float* in = x.data() + pos;
        float* out = y.channel(0) + pos;
        fir.process(&in, &out, block);
        pos += block;
    }
    ASSERT_EQ(pos, static_cast<int>(x.size()));
    EXPECT_EQ(y.damagedGuard(), "");
    for (int i = 0; i < static_cast<int>(x.size()); ++i) {
        // The reference is plain causal convolution with zero history before sample 0, so the
        // filter's three-sample delay stays in the output.
        double expected = 0.0;
        for (int k = 0; k < 7; ++k)
            if (i - k >= 0) expected += static_cast<double>(kTaps[static_cast<std::size_t>(k)]) * x[static_cast<std::size_t>(i - k)];
        EXPECT_NEAR(y.at(0, i), expected, 2e-6) << i;  // float sums of seven products
    }
}

TEST(SymmetricFir, InPlaceScaledAndNewTapsKeepHistory) {
    const std::vector<float> x = test::noise(128, 0.5, 77);
    // Both filters get the same taps and scale; only the buffer arrangement differs, which is why
    // the comparisons below can use exact equality.
    SymmetricFir reference(2, kTaps, 64, 3.0f);
    SymmetricFir inPlace(2, kTaps, 64, 3.0f);
    std::vector<float> a(x), b(x), refA(x.size()), refB(x.size());
    const std::vector<float> other = {0.1f, 0.2f, 0.3f, 0.4f, 0.3f, 0.2f, 0.1f};
    for (int pos = 0; pos < 128; pos += 64) {
        if (pos == 64) {
            // The taps are swapped on both filters before the block at 64 is processed, so the
            // second block runs entirely through the new taps.
            reference.setTaps(other, 3.0f);
            inPlace.setTaps(other, 3.0f);
        }
        // Both channels read the same input, so each channel must keep its own history to produce
        // the same output as its reference channel.
        const float* in[2] = {x.data() + pos, x.data() + pos};
        float* out[2] = {refA.data() + pos, refB.data() + pos};
        reference.process(in, out, 64);
        float* io[2] = {a.data() + pos, b.data() + pos};
        inPlace.process(io, io, 64);
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(a[i], refA[i]);
        EXPECT_EQ(b[i], refB[i]);
    }
    // Sample 66 sees three inputs of the first block through the new taps.
    double expected = 0.0;
    // The sum runs over x[60] to x[66], reaching back into the first block with only the new taps
    // and the scale, so it matches only if the old inputs survive setTaps.
    for (int k = 0; k < 7; ++k) expected += 3.0 * other[static_cast<std::size_t>(k)] * x[static_cast<std::size_t>(66 - k)];
    EXPECT_NEAR(a[66], expected, 1e-5);  // float rounding of seven scaled products
}

}  // namespace
}  // namespace plug
