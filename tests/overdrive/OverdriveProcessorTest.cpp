#include "overdrive/OverdriveProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "tests/overdrive/ReferenceResponse.h"
#include "dsp/BiquadSection.h"
#include "dsp/SoftLimiter.h"

namespace plug {
namespace {

constexpr int kRate = 44100;
constexpr int kChunk = 512;
constexpr float kSentinel = 12345.0f;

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
    const int frames = static_cast<int>(input[0].size());
    std::vector<std::vector<float>> output(static_cast<std::size_t>(outputs), std::vector<float>(input[0].size()));
    for (int offset = 0; offset < frames; offset += kChunk) {
        const int n = std::min(kChunk, frames - offset);
        const float* in[2] = {input[0].data() + offset, input[input.size() > 1 ? 1 : 0].data() + offset};
        float* out[2] = {output[0].data() + offset, output[outputs > 1 ? 1 : 0].data() + offset};
        p.process(in, out, n, false);
    }
    return output;
}

std::vector<float> noise(int frames, unsigned seed, float amplitude) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (float& v : x) v = dist(rng);
    return x;
}

// Least-squares fit of a sine, a cosine and a constant at `hz`; answers the
// amplitude of the sinusoid.
double measuredAmplitude(const std::vector<float>& y, int from, double hz) {
    double m[3][4] = {};
    for (std::size_t i = static_cast<std::size_t>(from); i < y.size(); ++i) {
        const double phase = 2.0 * reference::kPi * hz * static_cast<double>(i) / kRate;
        const double basis[3] = {std::sin(phase), std::cos(phase), 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) m[r][c] += basis[r] * basis[c];
            m[r][3] += basis[r] * y[i];
        }
    }
    for (int k = 0; k < 3; ++k) {
        for (int r = k + 1; r < 3; ++r) {
            const double f = m[r][k] / m[k][k];
            for (int c = k; c < 4; ++c) m[r][c] -= f * m[k][c];
        }
    }
    double coef[3];
    for (int k = 2; k >= 0; --k) {
        double s = m[k][3];
        for (int c = k + 1; c < 3; ++c) s -= m[k][c] * coef[c];
        coef[k] = s / m[k][k];
    }
    return std::hypot(coef[0], coef[1]);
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
    const int stages = v.style == 0 ? 1 : (v.style == 1 ? 2 : 3);
    const double slope = 1.2738854 / 1.49619;
    return decibels(std::abs(h)) + stages * decibels(slope) + v.inputDb + v.outputDb;
}

// With drive 0 and a small signal every stage stays on the straight part of
// its curve, so the chain is linear and its response is the product of the
// filters' responses. The DC blocker at the end of the chain is left out of
// the product: from 20 Hz up it stays within the tolerance of it.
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
            std::vector<float> x(static_cast<std::size_t>(frames));
            for (int i = 0; i < frames; ++i) {
                x[static_cast<std::size_t>(i)] = 0.01f * static_cast<float>(std::sin(2.0 * reference::kPi * hz * i / kRate));
            }
            const auto y = run(p, {x, x}, 2);
            const double expected = expectedGainDb(v, hz);
            for (int c = 0; c < 2; ++c) {
                const double measured = reference::decibels(measuredAmplitude(y[static_cast<std::size_t>(c)], settled, hz) / 0.01);
                EXPECT_NEAR(measured, expected, 0.05) << "style " << v.style << " speaker " << v.speaker << " at " << hz
                                                       << " Hz, channel " << c;
            }
        }
    }
}

// Gains inside the dead zones leave the whole chain bit for bit as at 0 dB,
// even with the stages clipping hard.
TEST(OverdriveProcessor, DeadZoneGainsAreBitIdenticalToZero) {
    const std::vector<float> left = noise(3000, 1, 0.8f), right = noise(3000, 2, 0.8f);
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
// the 400 Hz body cut of one shaped stage of the biased, DC-blocked input,
// with the offset left after the body cut removed.
TEST(OverdriveProcessor, WarmStyleIsOneStageIntoTheBodyCut) {
    const int frames = 2000;
    const std::vector<float> x = noise(frames, 7, 1.5f);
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
        float v = softLimit(ramp * (inputGain * x[static_cast<std::size_t>(i)] + 0.053f));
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
    const std::vector<float> left = noise(1000, 3, 0.5f), right = noise(1000, 4, 0.5f);
    auto render = [&](int inputs, int outputs, std::vector<float>& out0, std::vector<float>& out1) {
        OverdriveProcessor p(inputs, outputs, kRate, 1024);
        apply(p, {3, 1, 2.0f, 3.0f, 4.0f, 70.0f, 0.0f, 0.0f});
        out0.assign(1000, kSentinel);
        out1.assign(1000, kSentinel);
        const float* in[2] = {left.data(), right.data()};
        float* out[2] = {out0.data(), out1.data()};
        p.process(in, out, 1000, false);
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
    const std::vector<float> x = noise(700, 5, 0.7f);
    OverdriveProcessor a(1, 2, kRate, 1024), b(1, 2, kRate, 1024);
    std::vector<float> r0(700), r1(700), s0(700, 0.25f), s1(700, -0.5f);
    const float* in[1] = {x.data()};
    float* replaced[2] = {r0.data(), r1.data()};
    float* summed[2] = {s0.data(), s1.data()};
    a.process(in, replaced, 700, false);
    b.process(in, summed, 700, true);
    for (int i = 0; i < 700; ++i) {
        ASSERT_EQ(s0[static_cast<std::size_t>(i)], 0.25f + r0[static_cast<std::size_t>(i)]);
        ASSERT_EQ(s1[static_cast<std::size_t>(i)], -0.5f + r1[static_cast<std::size_t>(i)]);
    }
}

TEST(OverdriveProcessor, NeverWritesPastTheChunkItWasBuiltFor) {
    OverdriveProcessor p(2, 2, kRate, 256);
    const std::vector<float> x = noise(300, 6, 0.5f);
    std::vector<float> out0(300, kSentinel), out1(300, kSentinel);
    const float* in[2] = {x.data(), x.data()};
    float* out[2] = {out0.data(), out1.data()};
    p.process(in, out, 300, false);
    for (int i = 256; i < 300; ++i) {
        EXPECT_EQ(out0[static_cast<std::size_t>(i)], kSentinel);
        EXPECT_EQ(out1[static_cast<std::size_t>(i)], kSentinel);
    }
    EXPECT_NE(out0[255], kSentinel);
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
        const std::vector<float> x = noise(2000, 8, 1.0f);
        const auto y = run(p, {x, x}, 2);
        for (float s : y[0]) ASSERT_TRUE(std::isfinite(s)) << v;
        EXPECT_LE(p.inputGain(), std::pow(10.0f, 15.0f / 20.0f) * 1.0001f);
    }
}

}  // namespace
}  // namespace plug
