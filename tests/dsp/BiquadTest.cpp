/*
 * Tests the biquad section and cascade. A section with no coefficients passes audio through
 * unchanged yet keeps its history. Each channel's history carries across calls. Only
 * denormal-range history is flushed. Cascades are checked bit for bit against sections run one by
 * one. Split calls, paired channels and backward processing must all give exactly the same floats
 * as the plain single-channel forward path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/BiquadCascade.h"
#include "dsp/BiquadSection.h"
#include "tests/support/GuardedBuffer.h"

namespace plug {
namespace {

TEST(BiquadSection, StartsAsIdentityAndKeepsHistoryWhenPassingThrough) {
    BiquadSection s;
    EXPECT_TRUE(s.isPassThrough());
    const float in[3] = {0.25f, -0.5f, 0.75f};
    float out[3] = {};
    s.process(in, out, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], in[i]);
    // After three samples, x1 and y1 hold the last input and x2 and y2 the one before it.
    EXPECT_EQ(s.state(0).x1, 0.75);
    EXPECT_EQ(s.state(0).y1, 0.75);
    EXPECT_EQ(s.state(0).x2, -0.5);
    EXPECT_EQ(s.state(0).y2, -0.5);
    // Any nonzero denominator ends pass-through.
    s.setDenominator(-0.5, 0.0);
    EXPECT_FALSE(s.isPassThrough());
}

TEST(BiquadSection, OnePoleImpulseResponseCarriesAcrossCallsPerChannel) {
    // y[n] = x[n] + 0.5 y[n-1]: impulse response 0.5^n.
    const double den[2] = {-0.5, 0.0};
    const double num[3] = {1.0, 0.0, 0.0};
    BiquadSection s(2, den, num);
    std::vector<float> left(8, 0.0f), right(8, 0.0f);
    left[0] = 1.0f;
    // Left is filtered in two calls of 4, with a channel 1 call in between. left[4] must still be
    // 0.5^4 = 0.0625, which shows that channel 1 does not disturb channel 0's history.
    s.process(left.data(), left.data(), 4, 0);
    s.process(right.data(), right.data(), 4, 1);
    s.process(left.data() + 4, left.data() + 4, 4, 0);
    for (int n = 0; n < 8; ++n) EXPECT_FLOAT_EQ(left[n], std::pow(0.5f, n)) << n;
    for (float v : right) EXPECT_EQ(v, 0.0f);
}

TEST(BiquadSection, FlushesOnlyDenormalRangeOutputHistory) {
    // A slowly decaying tail at -100 dBFS is audio, not noise: it must keep
    // its state after the call.
    const double den[2] = {-0.99, 0.0};
    BiquadSection s(1, den);
    float x[1] = {1.0e-5f};
    s.process(x, x, 1);
    EXPECT_NEAR(s.state(0).y1, 1.0e-5, 1e-12);
    const float zero[1] = {0.0f};
    float out[1];
    s.process(zero, out, 1);
    // With zero input, y1 becomes 0.99 × 1e-5 and the old y1 shifts into y2.
    EXPECT_NEAR(s.state(0).y1, 0.99e-5, 1e-12);
    EXPECT_NEAR(s.state(0).y2, 1.0e-5, 1e-12);
    // History below the smallest normal float is cleared.
    s.state(0).y1 = 1.0e-39;
    s.state(0).y2 = 1.0e-39;
    s.process(zero, out, 1);
    EXPECT_EQ(s.state(0).y1, 0.0);
    EXPECT_EQ(s.state(0).y2, 0.0);
}

// Both channels in one loop give what two single-channel calls give, in
// place and not, for a filtering section and for the identity, whose history
// must still follow the signal.
TEST(BiquadSection, PairEqualsTwoSingleChannels) {
    const double denominator[2] = {-1.2, 0.5};
    const double numerator[3] = {0.3, 0.2, -0.1};
    for (bool identity : {false, true}) {
        BiquadSection single = identity ? BiquadSection(2) : BiquadSection(2, denominator, numerator);
        // The copy starts the pair from the same coefficients and history as the single section.
        BiquadSection pair = single;
        std::vector<float> a(40), b(40);
        for (int i = 0; i < 40; ++i) {
            a[i] = std::sin(0.3f * i);
            b[i] = i % 9 == 0 ? 1.0f : 0.0f;
        }
        std::vector<float> sa(40), sb(40), pa(a), pb(b);
        // The 40 samples go in as calls of 17 and 23, so history must carry across a call
        // boundary; the pair runs in place and the single section runs out of place.
        for (int from : {0, 17}) {
            const int count = from == 0 ? 17 : 23;
            single.process(a.data() + from, sa.data() + from, count, 0);
            single.process(b.data() + from, sb.data() + from, count, 1);
            pair.processPair(pa.data() + from, pa.data() + from, pb.data() + from, pb.data() + from, count);
        }
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(pa[i], sa[i]) << identity << " " << i;
            ASSERT_EQ(pb[i], sb[i]) << identity << " " << i;
        }
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(pair.state(c).x1, single.state(c).x1) << identity;
            EXPECT_EQ(pair.state(c).y2, single.state(c).y2) << identity;
        }
    }
}

// Each row holds {b1, b2, a1, a2} for one section, with b0 taken as 1, as the reference at the
// next test's setNumerator and setDenominator calls shows. The design gain of 0.3 scales the input
// once.
FilterDesign twoSectionDesign() {
    FilterDesign d;
    d.sectionCount = 2;
    d.gain = 0.3;
    const double c[2][4] = {{0.4, 0.2, -0.6, 0.25}, {-0.3, 0.1, 0.2, 0.1}};
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 4; ++k) d.coefficients[s][k] = c[s][k];
    return d;
}

TEST(BiquadCascade, EqualsGainThenSectionsAndPairEqualsSingleChannels) {
    const FilterDesign d = twoSectionDesign();
    std::vector<float> a(300), b(300);
    for (int i = 0; i < 300; ++i) {
        a[i] = std::sin(0.05f * i) + (i % 7 == 0 ? 0.5f : 0.0f);
        b[i] = std::cos(0.11f * i);
    }
    // Reference: the gain rounded to float, then the sections one by one.
    std::vector<float> refA(a), refB(b);
    BiquadSection s0(2), s1(2);
    s0.setNumerator(1.0, 0.4, 0.2);
    s0.setDenominator(-0.6, 0.25);
    s1.setNumerator(1.0, -0.3, 0.1);
    s1.setDenominator(0.2, 0.1);
    for (int i = 0; i < 300; ++i) {
        // The gain is rounded to float and applied before the first section; the cascade must
        // match this order bit for bit.
        refA[i] = static_cast<float>(d.gain) * refA[i];
        refB[i] = static_cast<float>(d.gain) * refB[i];
    }
    s0.process(refA.data(), refA.data(), 300, 0);
    s1.process(refA.data(), refA.data(), 300, 0);
    s0.process(refB.data(), refB.data(), 300, 1);
    s1.process(refB.data(), refB.data(), 300, 1);

    BiquadCascade single(d, 2), pair(d, 2);
    test::GuardedBuffer separate(2, 300, 9.0f), paired(2, 300);
    float* outA = separate.channel(0);
    float* outB = separate.channel(1);
    float* pa = paired.channel(0);
    float* pb = paired.channel(1);
    // Channel 0 goes in as calls of 100 and 200, and channel 1 as one call of 300.
    single.process(a.data(), outA, 100, 0);
    single.process(a.data() + 100, outA + 100, 200, 0);
    single.process(b.data(), outB, 300, 1);
    // Calls of every length the wide path treats apart: shorter than its
    // skew, one past it, and long; the histories carry across them.
    int done = 0;
    // The call lengths add up to 300: 1 + 2 + 3 + 9 + 135 + 150.
    for (int count : {1, 2, 3, 9, 135, 150}) {
        pair.processPair(a.data() + done, pa + done, b.data() + done, pb + done, count);
        done += count;
    }
    ASSERT_EQ(done, 300);
    EXPECT_EQ(separate.damagedGuard(), "");
    EXPECT_EQ(paired.damagedGuard(), "");
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(outA[i], refA[i]) << i;
        EXPECT_EQ(outB[i], refB[i]) << i;
        EXPECT_EQ(pa[i], refA[i]) << i;
        EXPECT_EQ(pb[i], refB[i]) << i;
    }
}

// Backwards in time is forwards over the reversed signal, bit for bit, for
// one channel, for a pair, and for a design the fast paths do not take.
TEST(BiquadCascade, BackwardEqualsForwardOverTheReversedSignal) {
    FilterDesign oneSection = twoSectionDesign();
    oneSection.sectionCount = 1;
    for (const FilterDesign& d : {twoSectionDesign(), oneSection}) {
        std::vector<float> a(257), b(257);
        for (int i = 0; i < 257; ++i) {
            a[i] = std::sin(0.07f * i) + (i % 5 == 0 ? 0.25f : 0.0f);
            b[i] = std::cos(0.13f * i);
        }
        // The reference filters the reversed signals forward and then reverses the results back.
        std::vector<float> ra(a.rbegin(), a.rend()), rb(b.rbegin(), b.rend());
        BiquadCascade forward(d, 2), single(d, 2), pair(d, 2);
        forward.process(ra.data(), ra.data(), 257, 0);
        forward.process(rb.data(), rb.data(), 257, 1);
        std::reverse(ra.begin(), ra.end());
        std::reverse(rb.begin(), rb.end());
        std::vector<float> sa(257), sb(257), pa(257), pb(257);
        single.processBackward(a.data(), sa.data(), 257, 0);
        single.processBackward(b.data(), sb.data(), 257, 1);
        pair.processPairBackward(a.data(), pa.data(), b.data(), pb.data(), 257);
        for (int i = 0; i < 257; ++i) {
            ASSERT_EQ(sa[i], ra[i]) << d.sectionCount << " " << i;
            ASSERT_EQ(sb[i], rb[i]) << d.sectionCount << " " << i;
            ASSERT_EQ(pa[i], ra[i]) << d.sectionCount << " " << i;
            ASSERT_EQ(pb[i], rb[i]) << d.sectionCount << " " << i;
        }
    }
}

TEST(BiquadCascade, ReloadKeepsHistoryAndResetClearsIt) {
    FilterDesign d = twoSectionDesign();
    BiquadCascade c(d);
    float x[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    c.process(x, x, 4);
    const double y1 = c.section(1).state(0).y1;
    ASSERT_NE(y1, 0.0);
    // Entry [0][2] is section 0's a1, as the a1() check below confirms.
    d.coefficients[0][2] = -0.5;
    c.reload(d);
    EXPECT_EQ(c.section(1).state(0).y1, y1);
    EXPECT_EQ(c.section(0).a1(), -0.5);
    c.reset();
    EXPECT_EQ(c.section(1).state(0).y1, 0.0);
    EXPECT_EQ(c.section(0).state(0).x1, 0.0);
}

}  // namespace
}  // namespace plug
