/*
 * Tests SplitcrushProcessor against bandpass_reference data. A processor configured with the
 * reference edges, drives, gains and curve, and fed the reference noise, must match a
 * double-precision per-band Butterworth output when one band is soloed, and their sum otherwise.
 * Other tests cover the starting log-spaced edges, edge clamping, adding versus replacing output,
 * block splitting without allocation, and channel layouts. GuardedBuffer supplies channel buffers
 * whose guard regions reveal writes outside them.
 */
#include "splitcrush/SplitcrushProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "tests/splitcrush/data/BandpassReference.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/GuardedBuffer.h"

namespace plug {
namespace {

namespace ref = bandpass_reference;
using test::GuardedBuffer;

// A processor set up as the reference data was made.
std::unique_ptr<SplitcrushProcessor> referenceProcessor(int blockSize, int inputs, int outputs) {
    // The constructor takes block size, inputs, sample rate and then outputs, in that order.
    auto p = std::make_unique<SplitcrushProcessor>(blockSize, inputs, ref::kSampleRate, outputs);
    for (int e = 0; e < 5; ++e) p->setEdge(e, ref::kEdgesHz[e]);
    // Band drive and gain setters number bands 1 to 4, so the reference arrays are read at b − 1.
    // Solo and edge indices start at 0.
    for (int b = 1; b <= 4; ++b) {
        p->setBandDriveDb(b, ref::kDrivesDb[b - 1]);
        p->setBandGainDb(b, ref::kBandGainsDb[b - 1]);
    }
    p->setInputGainDb(ref::kInputGainDb);
    p->setOutputGainDb(ref::kOutputGainDb);
    p->selectShape(ref::kCurve);
    return p;
}

// Every channel gets the same noise, so any two processed channels should come out identical.
GuardedBuffer noiseInput(int channels) {
    GuardedBuffer in(channels, ref::kFrames, 0.0f);
    for (int c = 0; c < channels; ++c) {
        for (int n = 0; n < ref::kFrames; ++n) in.channel(c)[n] = ref::kNoise[n];
    }
    return in;
}

TEST(SplitcrushProcessor, StartsWithLogSpacedEdges) {
    SplitcrushProcessor p(64, 2, 44100.0);
    const double approx[5] = {20.0, 115.2, 664.1, 3826.6, 22050.0};
    const BandShaper& s = p.shaper();
    for (int k = 0; k < 4; ++k) {
        // Edges are spaced geometrically from 20 Hz to 20 × 1102.5 = 22050 Hz. For k = 1 this
        // gives 20 × 1102.5^0.25 ≈ 115.2 Hz.
        const double exact = 20.0 * std::pow(44100.0 / 40.0, k / 4.0);
        // Double arithmetic by two routes (exp2/log2 against pow).
        EXPECT_NEAR(s.lowerHz(k), exact, 1e-9 * exact) << k;
        // Approximations printed to 0.1 Hz.
        EXPECT_NEAR(s.lowerHz(k), approx[k], 0.05) << k;
        EXPECT_NEAR(s.upperHz(k), approx[k + 1], 0.05) << k;
    }
    // A new processor starts on shape 1, with no solo and solo index 0.
    EXPECT_EQ(s.shapeIndex(), 1);
    EXPECT_FALSE(s.soloActive());
    EXPECT_EQ(s.soloIndex(), 0);
}

TEST(SplitcrushProcessor, EachSoloedBandMatchesAnIndependentButterworthAndTheShaper) {
    GuardedBuffer in = noiseInput(1);
    for (int band = 0; band < 4; ++band) {
        // The block size equals the frame count, so the whole signal runs as one block.
        auto p = referenceProcessor(ref::kFrames, 1, 1);
        p->setSolo(band);
        GuardedBuffer out(1, ref::kFrames, 0.0f);
        p->process(in.pointers(), out.pointers(), ref::kFrames, false);
        double worst = 0.0;
        for (int n = 0; n < ref::kFrames; ++n) worst = std::max(worst, std::fabs(double(out.at(0, n)) - ref::kSoloedBand[band][n]));
        // Float rounding between the sections and at the output against a double-precision reference.
        EXPECT_LT(worst, 1e-4) << "band " << band;
        EXPECT_TRUE(out.guardsIntact());
    }
}

TEST(SplitcrushProcessor, SumsAllBandsWithoutAValidSolo) {
    GuardedBuffer in = noiseInput(1);
    // −1 and 4 both lie outside the band indices 0..3, so neither counts as a valid solo.
    for (int solo : {-1, 4}) {
        auto p = referenceProcessor(ref::kFrames, 1, 1);
        p->setSolo(solo);
        GuardedBuffer out(1, ref::kFrames, 0.0f);
        p->process(in.pointers(), out.pointers(), ref::kFrames, false);
        for (int n = 0; n < ref::kFrames; ++n) {
            const double sum = double(ref::kSoloedBand[0][n]) + ref::kSoloedBand[1][n] + ref::kSoloedBand[2][n] +
                               ref::kSoloedBand[3][n];
            // Four bands, each within 1e-4 of its reference.
            ASSERT_NEAR(out.at(0, n), sum, 4e-4) << solo << " " << n;
        }
        // An empty string means no guard region was overwritten.
        EXPECT_EQ(out.damagedGuard(), "") << solo;
    }
}

TEST(SplitcrushProcessor, EdgesMoveBothNeighboursAndAreClampedBelowNyquist) {
    SplitcrushProcessor p(64, 1, 44100.0);
    const BandShaper& s = p.shaper();
    p.setEdge(2, 80.0f);  // below edge 1: taken as given for both bands
    EXPECT_DOUBLE_EQ(s.upperHz(1), 80.0);
    EXPECT_DOUBLE_EQ(s.lowerHz(2), 80.0);
    // Band 1 now has its corners crossed (1.15 x 115.25 above 80); the design swaps them.
    const BandpassFilter swapped(1, 44100.0, 80.0, 1.15 * s.lowerHz(1), 4);
    EXPECT_DOUBLE_EQ(s.filter(1).section(0).a1, swapped.section(0).a1);

    p.setEdge(0, 30000.0f);
    EXPECT_DOUBLE_EQ(s.lowerHz(0), 0.48 * 44100.0);
    p.setEdge(4, 30000.0f);
    EXPECT_DOUBLE_EQ(s.upperHz(3), 0.49 * 44100.0);
    // Edge indices outside 0..4 are ignored and leave the clamped edges as they were.
    p.setEdge(5, 1000.0f);
    p.setEdge(-1, 1000.0f);
    EXPECT_DOUBLE_EQ(s.upperHz(3), 0.49 * 44100.0);
    EXPECT_DOUBLE_EQ(s.lowerHz(0), 0.48 * 44100.0);
}

TEST(SplitcrushProcessor, AccumulatesIntoOutputsAndLeavesInputsAlone) {
    GuardedBuffer in = noiseInput(2);
    const std::vector<std::vector<float>> original = in.samples();
    auto replacing = referenceProcessor(256, 2, 2);
    auto adding = referenceProcessor(256, 2, 2);
    GuardedBuffer replaced(2, ref::kFrames, 0.0f);
    // Outputs start at 0.25. With adding set, each sample must be exactly 0.25 plus the replacing
    // result.
    GuardedBuffer added(2, ref::kFrames, 0.25f);
    replacing->process(in.pointers(), replaced.pointers(), ref::kFrames, false);
    adding->process(in.pointers(), added.pointers(), ref::kFrames, true);
    // The input buffers must not be modified, even through the guards.
    EXPECT_EQ(in.samples(), original);
    EXPECT_TRUE(in.guardsIntact());
    for (int c = 0; c < 2; ++c) {
        for (int n = 0; n < ref::kFrames; ++n) ASSERT_EQ(added.at(c, n), 0.25f + replaced.at(c, n)) << c << " " << n;
    }
    EXPECT_TRUE(added.guardsIntact());
    EXPECT_TRUE(replaced.guardsIntact());
}

TEST(SplitcrushProcessor, LongCallsRunBlockByBlockWithoutAllocating) {
    GuardedBuffer in = noiseInput(2);
    auto whole = referenceProcessor(128, 2, 2);
    auto pieces = referenceProcessor(128, 2, 2);
    GuardedBuffer a(2, ref::kFrames, 0.0f);
    GuardedBuffer b(2, ref::kFrames, 0.0f);
    // The allocation count is sampled before either processing run, so neither run may allocate.
    const long before = testing_support::allocationCount();
    whole->process(in.pointers(), a.pointers(), ref::kFrames, false);
    // The same signal goes through in calls of 100 frames, with a shorter last call if needed.
    // Identical output shows that filter state carries across calls and across internal 128-frame
    // blocks.
    for (int done = 0; done < ref::kFrames; done += 100) {
        const int n = std::min(100, ref::kFrames - done);
        const float* ins[2] = {in.channel(0) + done, in.channel(1) + done};
        float* outs[2] = {b.channel(0) + done, b.channel(1) + done};
        pieces->process(ins, outs, n, false);
    }
    EXPECT_EQ(testing_support::allocationCount(), before);
    EXPECT_EQ(a.samples(), b.samples());
    EXPECT_TRUE(a.guardsIntact());
    EXPECT_TRUE(b.guardsIntact());
}

TEST(SplitcrushProcessor, MapsChannelLayouts) {
    GuardedBuffer in = noiseInput(2);
    GuardedBuffer single(1, ref::kFrames, 0.0f);
    // The one-in, one-out output is the reference for both other layouts.
    referenceProcessor(ref::kFrames, 1, 1)->process(in.pointers(), single.pointers(), ref::kFrames, false);

    // Mono in, stereo out: both outputs carry the one processed channel.
    GuardedBuffer stereo(2, ref::kFrames, 0.0f);
    referenceProcessor(ref::kFrames, 1, 2)->process(in.pointers(), stereo.pointers(), ref::kFrames, false);
    // Stereo in, mono out: only the one output that exists is written.
    GuardedBuffer mono(1, ref::kFrames, 0.0f);
    // Both input channels carry the same noise, so the single output must equal the mono result
    // whichever input feeds it.
    referenceProcessor(ref::kFrames, 2, 1)->process(in.pointers(), mono.pointers(), ref::kFrames, false);
    for (int n = 0; n < ref::kFrames; ++n) {
        ASSERT_EQ(stereo.at(0, n), single.at(0, n));
        ASSERT_EQ(stereo.at(1, n), single.at(0, n));
        ASSERT_EQ(mono.at(0, n), single.at(0, n));
    }
    EXPECT_TRUE(stereo.guardsIntact());
    EXPECT_TRUE(mono.guardsIntact());
}

}  // namespace
}  // namespace plug
