#include "splitcrush/SplitcrushProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "tests/support/AllocationCounter.h"
#include "tests/splitcrush/data/BandpassReference.h"

namespace plug {
namespace {

namespace ref = bandpass_reference;
constexpr float kGuard = -777.0f;

// A processor set up as the reference data was made.
std::unique_ptr<SplitcrushProcessor> referenceProcessor(int blockSize, int inputs, int outputs) {
    auto p = std::make_unique<SplitcrushProcessor>(blockSize, inputs, ref::kSampleRate, outputs);
    for (int e = 0; e < 5; ++e) p->setEdge(e, ref::kEdgesHz[e]);
    for (int b = 1; b <= 4; ++b) {
        p->setBandDriveDb(b, ref::kDrivesDb[b - 1]);
        p->setBandGainDb(b, ref::kBandGainsDb[b - 1]);
    }
    p->setInputGainDb(ref::kInputGainDb);
    p->setOutputGainDb(ref::kOutputGainDb);
    p->selectShape(ref::kCurve);
    return p;
}

// Channel buffers with guard samples before and after.
struct Buffers {
    Buffers(int channels, int frames, float fill) : frames(frames) {
        for (int c = 0; c < channels; ++c) data.emplace_back(static_cast<std::size_t>(frames + 2), fill);
        for (int c = 0; c < channels; ++c) {
            data[static_cast<std::size_t>(c)].front() = kGuard;
            data[static_cast<std::size_t>(c)].back() = kGuard;
            pointers.push_back(data[static_cast<std::size_t>(c)].data() + 1);
        }
    }
    float at(int c, int n) const { return data[static_cast<std::size_t>(c)][static_cast<std::size_t>(n + 1)]; }
    bool guardsIntact() const {
        for (const auto& d : data) {
            if (d.front() != kGuard || d.back() != kGuard) return false;
        }
        return true;
    }
    int frames;
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

Buffers noiseInput(int channels) {
    Buffers in(channels, ref::kFrames, 0.0f);
    for (int c = 0; c < channels; ++c) {
        for (int n = 0; n < ref::kFrames; ++n) in.pointers[static_cast<std::size_t>(c)][n] = ref::kNoise[n];
    }
    return in;
}

TEST(SplitcrushProcessor, StartsWithLogSpacedEdges) {
    SplitcrushProcessor p(64, 2, 44100.0);
    const double approx[5] = {20.0, 115.2, 664.1, 3826.6, 22050.0};
    const BandShaper& s = p.shaper();
    for (int k = 0; k < 4; ++k) {
        const double exact = 20.0 * std::pow(44100.0 / 40.0, k / 4.0);
        // Double arithmetic by two routes (exp2/log2 against pow).
        EXPECT_NEAR(s.lowerHz(k), exact, 1e-9 * exact) << k;
        // Approximations printed to 0.1 Hz.
        EXPECT_NEAR(s.lowerHz(k), approx[k], 0.05) << k;
        EXPECT_NEAR(s.upperHz(k), approx[k + 1], 0.05) << k;
    }
    EXPECT_EQ(s.shapeIndex(), 1);
    EXPECT_FALSE(s.soloActive());
    EXPECT_EQ(s.soloIndex(), 0);
}

TEST(SplitcrushProcessor, EachSoloedBandMatchesAnIndependentButterworthAndTheShaper) {
    Buffers in = noiseInput(1);
    for (int band = 0; band < 4; ++band) {
        auto p = referenceProcessor(ref::kFrames, 1, 1);
        p->setSolo(band);
        Buffers out(1, ref::kFrames, 0.0f);
        p->process(in.pointers.data(), out.pointers.data(), ref::kFrames, false);
        double worst = 0.0;
        for (int n = 0; n < ref::kFrames; ++n) worst = std::max(worst, std::fabs(double(out.at(0, n)) - ref::kSoloedBand[band][n]));
        // Float rounding between the sections and at the output against a double-precision reference.
        EXPECT_LT(worst, 1e-4) << "band " << band;
        EXPECT_TRUE(out.guardsIntact());
    }
}

TEST(SplitcrushProcessor, SumsAllBandsWithoutAValidSolo) {
    Buffers in = noiseInput(1);
    for (int solo : {-1, 4}) {
        auto p = referenceProcessor(ref::kFrames, 1, 1);
        p->setSolo(solo);
        Buffers out(1, ref::kFrames, 0.0f);
        p->process(in.pointers.data(), out.pointers.data(), ref::kFrames, false);
        for (int n = 0; n < ref::kFrames; ++n) {
            const double sum = double(ref::kSoloedBand[0][n]) + ref::kSoloedBand[1][n] + ref::kSoloedBand[2][n] +
                               ref::kSoloedBand[3][n];
            // Four bands, each within 1e-4 of its reference.
            ASSERT_NEAR(out.at(0, n), sum, 4e-4) << solo << " " << n;
        }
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
    p.setEdge(5, 1000.0f);
    p.setEdge(-1, 1000.0f);
    EXPECT_DOUBLE_EQ(s.upperHz(3), 0.49 * 44100.0);
    EXPECT_DOUBLE_EQ(s.lowerHz(0), 0.48 * 44100.0);
}

TEST(SplitcrushProcessor, AccumulatesIntoOutputsAndLeavesInputsAlone) {
    Buffers in = noiseInput(2);
    const std::vector<std::vector<float>> original = in.data;
    auto replacing = referenceProcessor(256, 2, 2);
    auto adding = referenceProcessor(256, 2, 2);
    Buffers replaced(2, ref::kFrames, 0.0f);
    Buffers added(2, ref::kFrames, 0.25f);
    replacing->process(in.pointers.data(), replaced.pointers.data(), ref::kFrames, false);
    adding->process(in.pointers.data(), added.pointers.data(), ref::kFrames, true);
    EXPECT_EQ(in.data, original);
    for (int c = 0; c < 2; ++c) {
        for (int n = 0; n < ref::kFrames; ++n) ASSERT_EQ(added.at(c, n), 0.25f + replaced.at(c, n)) << c << " " << n;
    }
    EXPECT_TRUE(added.guardsIntact());
    EXPECT_TRUE(replaced.guardsIntact());
}

TEST(SplitcrushProcessor, LongCallsRunBlockByBlockWithoutAllocating) {
    Buffers in = noiseInput(2);
    auto whole = referenceProcessor(128, 2, 2);
    auto pieces = referenceProcessor(128, 2, 2);
    Buffers a(2, ref::kFrames, 0.0f);
    Buffers b(2, ref::kFrames, 0.0f);
    const long before = testing_support::allocationCount();
    whole->process(in.pointers.data(), a.pointers.data(), ref::kFrames, false);
    for (int done = 0; done < ref::kFrames; done += 100) {
        const int n = std::min(100, ref::kFrames - done);
        const float* ins[2] = {in.pointers[0] + done, in.pointers[1] + done};
        float* outs[2] = {b.pointers[0] + done, b.pointers[1] + done};
        pieces->process(ins, outs, n, false);
    }
    EXPECT_EQ(testing_support::allocationCount(), before);
    EXPECT_EQ(a.data, b.data);
    EXPECT_TRUE(a.guardsIntact());
}

TEST(SplitcrushProcessor, MapsChannelLayouts) {
    Buffers in = noiseInput(2);
    Buffers single(1, ref::kFrames, 0.0f);
    referenceProcessor(ref::kFrames, 1, 1)->process(in.pointers.data(), single.pointers.data(), ref::kFrames, false);

    // Mono in, stereo out: both outputs carry the one processed channel.
    Buffers stereo(2, ref::kFrames, 0.0f);
    referenceProcessor(ref::kFrames, 1, 2)->process(in.pointers.data(), stereo.pointers.data(), ref::kFrames, false);
    // Stereo in, mono out: only the one output that exists is written.
    Buffers mono(1, ref::kFrames, 0.0f);
    referenceProcessor(ref::kFrames, 2, 1)->process(in.pointers.data(), mono.pointers.data(), ref::kFrames, false);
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
