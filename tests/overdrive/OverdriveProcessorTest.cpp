#include "overdrive/OverdriveProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "dsp/BiquadSection.h"
#include "dsp/SoftLimiter.h"
#include "tests/overdrive/ReferenceResponse.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

constexpr int kRate = 44100;
constexpr int kChunk = 512;
constexpr float kSentinel = 12345.0f;

using test::GuardedBuffer;
using test::noise;

struct Voicing {
    int style;
    int speaker;
    float bassDb, midDb, hiDb;
    float drivePercent;
    float inputDb, outputDb;
};

void apply(OverdriveProcessor& p, const Voicing& v) {
    p.setBass(v.bassDb);
    p.setMid(v.midDb);
    p.setHi(v.hiDb);
    p.setDrive(v.drivePercent);
    p.setInput(v.inputDb);
    p.setOutput(v.outputDb);
    p.setSpeaker(static_cast<float>(v.speaker));
    p.setStyle(static_cast<float>(v.style));
}

// Runs a whole signal through the processor in chunks it accepts.
std::vector<std::vector<float>> run(OverdriveProcessor& p, const std::vector<std::vector<float>>& input, int outputs) {
    return test::runInBlocks(input, outputs, kChunk, [&](const float* const* in, float* const* out, int n) {
        p.process(in, out, n, false);
    });
}

// The gain a small signal sees: the curve's slope once per stage, the DC
// remover, the tone stack, the voicing's equalisers, the speaker and the two
// gains, all computed from their definitions.
double expectedGainDb(const Voicing& v, double hz) {
    using namespace reference;
    const double fs = kRate;
    const double width = 5.33f;
    std::complex<double> h = dcBlockerResponse(0.9997f, 0.0003f, hz, fs);
    h *= response(lowShelf(fs, 600.0, v.bassDb), hz, fs);
    h *= response(peak(fs, 1200.0, v.midDb, width), hz, fs);
    h *= response(highShelf(fs, 2500.0, v.hiDb), hz, fs);
    if (v.style == 4) h *= response(lowShelf(fs, 500.0, -10.0), hz, fs);
    if (v.style == 5) h *= response(peak(fs, 500.0, -6.0, width), hz, fs);
    if (v.style == 3) h *= response(peak(fs, 120.0, 6.0, width), hz, fs);
    if (v.style != 3) h *= response(lowShelf(fs, 400.0, -15.0), hz, fs);
    if (v.style == 2) h *= response(peak(fs, 1069.0, -8.6, 4.33f), hz, fs);
    if (v.speaker) {
        const std::complex<double> s = response(highShelf(fs, 4000.0, -15.0), hz, fs);
        h *= s * s;
    }
    // A chain of two or three stages ends with a second-order Butterworth
    // high-pass, through the bilinear transform:
    // |H|^2 = 1 / (1 + (tan(pi fc / fs) / tan(pi f / fs))^4). The one-stage
    // chain's 2 Hz blocker stays within the tolerance from 20 Hz up.
    if (v.style != 0) {
        const double ratio = std::tan(kPi * OverdriveProcessor::kSubsonicCornerHz / fs) / std::tan(kPi * hz / fs);
        h /= std::sqrt(1.0 + std::pow(ratio, 4.0));
    }
    const int stages = v.style == 0 ? 1 : (v.style == 1 ? 2 : 3);
    const double slope = 1.2738854 / 1.49619;
    return test::decibels(std::abs(h)) + stages * test::decibels(slope) + v.inputDb + v.outputDb;
}

// With drive 0 and a small signal every stage stays on the straight part of
// its curve, so the chain is linear and its response is the product of the
// filters' responses.
TEST(OverdriveProcessor, SmallSignalsSeeTheProductOfTheFilterResponses) {
    const Voicing voicings[] = {
        {0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},    {1, 1, 6.0f, -6.0f, 3.0f, 0.0f, 0.0f, -3.0f},
        {2, 0, -15.0f, 15.0f, -15.0f, 0.0f, 6.0f, 0.0f}, {3, 1, 15.0f, 0.0f, 15.0f, 0.0f, 0.0f, 0.0f},
        {4, 0, 0.3f, 0.5f, -0.3f, 0.0f, 0.0f, 12.0f},   {5, 1, 3.1f, -9.0f, 12.0f, 0.0f, -6.0f, 3.0f},
    };
    const double frequencies[] = {20.0, 30.0, 60.0, 150.0, 500.0, 1069.0, 1200.0, 2500.0, 6000.0, 12000.0};
    const int frames = kRate;
    const int settled = frames * 3 / 4;
    for (const Voicing& v : voicings) {
        for (double hz : frequencies) {
            OverdriveProcessor p(2, 2, kRate, kChunk);
            apply(p, v);
            const std::vector<float> x = test::sine(frames, hz, kRate, 0.01);
            const auto y = run(p, {x, x}, 2);
            const double expected = expectedGainDb(v, hz);
            for (int c = 0; c < 2; ++c) {
                const double measured =
                    test::decibels(test::amplitudeAt(y[static_cast<std::size_t>(c)], settled, hz, kRate) / 0.01);
                EXPECT_NEAR(measured, expected, 0.05) << "style " << v.style << " speaker " << v.speaker << " at " << hz
                                                       << " Hz, channel " << c;
            }
        }
    }
}

// Gains inside the dead zones leave the whole chain bit for bit as at 0 dB,
// even with the stages clipping hard.
TEST(OverdriveProcessor, DeadZoneGainsAreBitIdenticalToZero) {
    const std::vector<float> left = noise(3000, 0.8f, 1), right = noise(3000, 0.8f, 2);
    auto render = [&](int parameter, float gainDb) {
        OverdriveProcessor p(2, 2, kRate, kChunk);
        apply(p, {2, 1, 0.0f, 0.0f, 0.0f, 50.0f, 0.0f, 0.0f});
        if (parameter == 0) p.setBass(gainDb);
        if (parameter == 1) p.setMid(gainDb);
        if (parameter == 2) p.setHi(gainDb);
        return run(p, {left, right}, 2);
    };
    const auto flat = render(-1, 0.0f);
    struct Case {
        int parameter;
        float gainDb;
        bool identical;
    };
    const Case cases[] = {
        {0, 0.3f, true},  {0, -0.3f, true},  {2, 0.3f, true},   {2, -0.3f, true},  {1, 0.5f, true},
        {1, -0.5f, true}, {0, 0.31f, false}, {2, -0.31f, false}, {1, 0.51f, false},
    };
    for (const Case& c : cases) {
        const auto y = render(c.parameter, c.gainDb);
        EXPECT_EQ(y == flat, c.identical) << "parameter " << c.parameter << " at " << c.gainDb << " dB";
    }
}

// Style 0 without speaker and with a flat tone stack is the output gain times
// the 400 Hz body cut of one shaped stage of the biased, DC-blocked input
// (less what the stage makes of the bias alone), with the offset left after
// the body cut removed.
TEST(OverdriveProcessor, WarmStyleIsOneStageIntoTheBodyCut) {
    const int frames = 2000;
    const std::vector<float> x = noise(frames, 1.5f, 7);
    OverdriveProcessor p(1, 1, kRate, kChunk);
    apply(p, {0, 0, 0.0f, 0.0f, 0.0f, 50.0f, 3.0f, -2.0f});
    const auto y = run(p, {x}, 1);

    const float inputGain = static_cast<float>(std::pow(10.0, 3.0 / 20.0));
    const float outputGain = static_cast<float>(std::pow(10.0, -2.0 / 20.0));
    const float drive = static_cast<float>(std::pow(10.0, 50.0 * 0.18 * 0.05));
    const reference::Section cut = reference::lowShelf(kRate, 400.0, -15.0);
    const double a[2] = {cut.a[1] / cut.a[0], cut.a[2] / cut.a[0]};
    const double b[3] = {cut.b[0] / cut.a[0], cut.b[1] / cut.a[0], cut.b[2] / cut.a[0]};
    BiquadSection bodyCut(1, a, b);
    const int rampSteps = static_cast<int>(drive / 0.01f);
    const float outputTake = static_cast<float>(
        -std::expm1(-2.0 * reference::kPi * OverdriveProcessor::kOutputDcCornerHz / kRate));
    const float outputKeep = 1.0f - outputTake;
    float ramp = 0.0f, dc = 0.0f, outputDc = 0.0f;
    for (int i = 0; i < frames; ++i) {
        if (i < rampSteps) ramp += 0.01f;
        float v = softLimit(ramp * (inputGain * x[static_cast<std::size_t>(i)] + 0.053f)) - softLimit(ramp * 0.053f);
        dc = 0.9997f * dc + 0.0003f * v;
        v -= dc;
        v = bodyCut.processSample(v);
        outputDc = outputKeep * outputDc + outputTake * v;
        v = outputGain * (v - outputDc);
        // Coefficients normalised in a different order differ in the last bits.
        ASSERT_NEAR(y[0][static_cast<std::size_t>(i)], v, 1e-6f) << "frame " << i;
    }
}

TEST(OverdriveProcessor, LayoutsWriteOnlyTheOutputsTheyHave) {
    const std::vector<float> left = noise(1000, 0.5f, 3), right = noise(1000, 0.5f, 4);
    auto render = [&](int inputs, int outputs, std::vector<float>& out0, std::vector<float>& out1) {
        OverdriveProcessor p(inputs, outputs, kRate, 1024);
        apply(p, {3, 1, 2.0f, 3.0f, 4.0f, 70.0f, 0.0f, 0.0f});
        GuardedBuffer out(2, 1000, kSentinel);
        const float* in[2] = {left.data(), right.data()};
        p.process(in, out.pointers(), 1000, false);
        EXPECT_EQ(out.damagedGuard(), "") << inputs << " in, " << outputs << " out";
        out0 = out.samples(0);
        out1 = out.samples(1);
        return p.layout();
    };
    std::vector<float> mono, monoSpare, toStereoL, toStereoR, stereoL, stereoR, downL, downSpare;
    EXPECT_EQ(render(1, 1, mono, monoSpare), OverdriveProcessor::Layout::Mono);
    EXPECT_EQ(render(1, 2, toStereoL, toStereoR), OverdriveProcessor::Layout::MonoToStereo);
    EXPECT_EQ(render(2, 2, stereoL, stereoR), OverdriveProcessor::Layout::Stereo);
    EXPECT_EQ(render(2, 1, downL, downSpare), OverdriveProcessor::Layout::Mono);

    EXPECT_EQ(monoSpare, std::vector<float>(1000, kSentinel));
    EXPECT_EQ(downSpare, std::vector<float>(1000, kSentinel));
    EXPECT_EQ(toStereoL, mono);
    EXPECT_EQ(toStereoR, mono);
    EXPECT_EQ(stereoL, mono);  // the left channel alone is the mono chain
    EXPECT_EQ(downL, mono);
    EXPECT_NE(stereoR, mono);

    // Counts outside 1..2 are limited to it; an output count of 0 means the input count.
    EXPECT_EQ(OverdriveProcessor(5, 7, kRate, 64).layout(), OverdriveProcessor::Layout::Stereo);
    EXPECT_EQ(OverdriveProcessor(0, 0, kRate, 64).layout(), OverdriveProcessor::Layout::Mono);
    EXPECT_EQ(OverdriveProcessor(2, 0, kRate, 64).layout(), OverdriveProcessor::Layout::Stereo);
    EXPECT_EQ(OverdriveProcessor(1, -1, kRate, 64).layout(), OverdriveProcessor::Layout::Mono);
}

TEST(OverdriveProcessor, AccumulateAddsWhatReplaceWrites) {
    const std::vector<float> x = noise(700, 0.7f, 5);
    OverdriveProcessor a(1, 2, kRate, 1024), b(1, 2, kRate, 1024);
    GuardedBuffer replaced(2, 700), summed(2, 700, 0.25f);
    std::fill(summed.channel(1), summed.channel(1) + 700, -0.5f);
    const float* in[1] = {x.data()};
    a.process(in, replaced.pointers(), 700, false);
    b.process(in, summed.pointers(), 700, true);
    for (int i = 0; i < 700; ++i) {
        ASSERT_EQ(summed.at(0, i), 0.25f + replaced.at(0, i));
        ASSERT_EQ(summed.at(1, i), -0.5f + replaced.at(1, i));
    }
    EXPECT_EQ(replaced.damagedGuard(), "");
    EXPECT_EQ(summed.damagedGuard(), "");
}

TEST(OverdriveProcessor, NeverWritesPastTheChunkItWasBuiltFor) {
    OverdriveProcessor p(2, 2, kRate, 256);
    const std::vector<float> x = noise(300, 0.5f, 6);
    GuardedBuffer out(2, 300, kSentinel);
    const float* in[2] = {x.data(), x.data()};
    p.process(in, out.pointers(), 300, false);
    for (int i = 256; i < 300; ++i) {
        EXPECT_EQ(out.at(0, i), kSentinel);
        EXPECT_EQ(out.at(1, i), kSentinel);
    }
    EXPECT_NE(out.at(0, 255), kSentinel);
    EXPECT_EQ(out.damagedGuard(), "");
}

// Values from outside the parameter ranges (NaN, infinities, a style of 9)
// never index past the voicings or make the output non-finite.
TEST(OverdriveProcessor, OutOfRangeSettingsAreLimited) {
    struct Case {
        float style;
        int expected;
    };
    const Case styles[] = {{9.0f, 5}, {5.9f, 5}, {-3.0f, 0}, {2.7f, 2}, {std::nanf(""), 0},
                           {std::numeric_limits<float>::infinity(), 5}};
    for (const Case& c : styles) {
        OverdriveProcessor p(2, 2, kRate, 64);
        p.setStyle(c.style);
        EXPECT_EQ(p.style(), c.expected) << c.style;
    }

    const float bad[] = {std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         1e30f};
    for (float v : bad) {
        OverdriveProcessor p(2, 2, kRate, 512);
        p.setBass(v);
        p.setMid(v);
        p.setHi(v);
        p.setDrive(v);
        p.setInput(v);
        p.setOutput(v);
        p.setSpeaker(v);
        p.setStyle(v);
        const std::vector<float> x = noise(2000, 1.0f, 8);
        const auto y = run(p, {x, x}, 2);
        for (float s : y[0]) ASSERT_TRUE(std::isfinite(s)) << v;
        EXPECT_LE(p.inputGain(), std::pow(10.0f, 15.0f / 20.0f) * 1.0001f);
    }
}

}  // namespace
}  // namespace plug
