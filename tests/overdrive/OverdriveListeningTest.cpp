// What a listener hears from the overdrive engine: offsets left after loud
// notes, sound that depends on the host's block size around silence, and
// steps at block edges while a gain is automated.
#include "overdrive/OverdriveEngine.h"
#include "overdrive/OverdriveParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ChangeMeasures.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

constexpr double kRate = 44100.0;

// Generic measurement helpers.

double peak(const std::vector<float>& x, int from, int count) {
    double p = 0.0;
    for (int i = from; i < from + count; ++i) p = std::max(p, std::fabs(static_cast<double>(x[static_cast<std::size_t>(i)])));
    return p;
}

double decibels(double magnitude) { return magnitude > 0.0 ? 20.0 * std::log10(magnitude) : -999.0; }

// Stereo input of one signal on both channels, run through `engine` in
// blocks of `blockFrames`; `beforeBlock` may change settings between blocks.
std::vector<float> runInBlocks(OverdriveEngine& engine, const std::vector<float>& x, int blockFrames,
                               const std::function<void(int)>& beforeBlock = nullptr) {
    const int frames = static_cast<int>(x.size());
    std::vector<float> left(x), right(x), outLeft(x.size()), outRight(x.size());
    for (int offset = 0, block = 0; offset < frames; offset += blockFrames, ++block) {
        if (beforeBlock) beforeBlock(block);
        const int n = std::min(blockFrames, frames - offset);
        float* in[2] = {left.data() + offset, right.data() + offset};
        float* out[2] = {outLeft.data() + offset, outRight.data() + offset};
        engine.process(in, out, n, false);
    }
    return outLeft;
}

struct Program {
    const char* name;
    float bassDb, midDb, hiDb, drivePercent, inputDb, outputDb, speaker, style;
};

// The factory programs' values.
const Program kPrograms[] = {
    {"Default", 0, 0, 0, 50, 0, 0, 0, 0},      {"Boost", 2, 5, 2, 70, 0, 3, 1, 0},
    {"Rock", 3, -9, 0, 75, 0, 0, 0, 3},        {"Lead Drive", -3, 0, 3, 80, 0, 0, 1, 2},
    {"Come to Papa", 6, 10, 6, 85, 0, 0, 1, 5}, {"Psycho 70's", 3, -12, -12, 90.2f, 0, 3, 0, 3},
    {"Crazy Metal", 5, 3, 5, 95, 0, 3, 1, 3},  {"Thrash", 6, 3, 6, 95, 0, 0, 0, 3},
};

void apply(OverdriveProcessor& p, const Program& v) {
    p.setBass(v.bassDb);
    p.setMid(v.midDb);
    p.setHi(v.hiDb);
    p.setDrive(v.drivePercent);
    p.setInput(v.inputDb);
    p.setOutput(v.outputDb);
    p.setSpeaker(v.speaker);
    p.setStyle(v.style);
}

// A gated palm-muted riff: eight notes of 120 ms on low E (82.41 Hz, peak
// 0.82), 120 ms of digital silence after each. The later stages clip a
// signal whose average follows the notes; what that leaves below 20 Hz must
// stay far under the output's peak, and 10 ms means from 30 ms after a note
// stops must stay near zero (a long average would let the swing cancel).
TEST(OverdriveListening, AGatedRiffLeavesNoSubAudioSwing) {
    const int note = static_cast<int>(kRate * 0.12), lead = static_cast<int>(kRate * 0.2), tenMs = 441;
    std::vector<float> x(static_cast<std::size_t>(lead), 0.0f);
    std::vector<int> stops;
    for (int n = 0; n < 8; ++n) {
        const std::vector<float> e = test::sine(note, 82.41, kRate, 0.82);
        x.insert(x.end(), e.begin(), e.end());
        stops.push_back(static_cast<int>(x.size()));
        x.insert(x.end(), static_cast<std::size_t>(note), 0.0f);
    }
    x.insert(x.end(), static_cast<std::size_t>(kRate), 0.0f);

    constexpr double kSubAudioBelowPeakDb = 30.0;
    constexpr double kLargestMean = 0.05;
    for (const Program& program : kPrograms) {
        OverdriveEngine engine(2, 2, 512, kRate);
        apply(engine.processor(), program);
        const std::vector<float> y = runInBlocks(engine, x, 512);
        const double belowPeak = decibels(peak(y, 0, static_cast<int>(y.size())) / test::subAudioPeak(y, kRate));
        double largestMean = 0.0;
        for (int stop : stops) {
            for (double m : test::windowMeans(y, stop + 3 * tenMs, stop + note, tenMs))
                largestMean = std::max(largestMean, std::fabs(m));
        }
        std::printf("%-13s below 20 Hz %.1f dB under the peak, largest 10 ms mean after a note %.3f\n", program.name,
                    belowPeak, largestMean);
        EXPECT_GE(belowPeak, kSubAudioBelowPeakDb) << program.name;
        EXPECT_LE(largestMean, kLargestMean) << program.name;
    }
}

// The first sound after the chain is built (a host's activation or bypass,
// a new rate or block size) is a single sample 80 dB down: nothing may
// answer it but that sample's own faint sound.
TEST(OverdriveListening, TheFirstSoundAfterBuildingDoesNotThump) {
    const int frames = static_cast<int>(kRate);
    std::vector<float> x(static_cast<std::size_t>(frames), 0.0f);
    x[1000] = 1e-4f;
    for (const Program& program : kPrograms) {
        for (int block : {64, 512}) {
            OverdriveEngine engine(2, 2, block, kRate);
            apply(engine.processor(), program);
            const std::vector<float> y = runInBlocks(engine, x, block);
            const double loudest = peak(y, 0, frames);
            EXPECT_LE(decibels(loudest), -40.0) << program.name << " at block " << block;
        }
    }
}

// The tone of a held note and the small-signal response are what they were
// before the sub-audio filter and the centred first stage: harmonics 1-10 of
// a held low E at 0.82 within 0.1 dB, the response at 40 Hz ... 16 kHz (a
// sine 100 dB down) within 0.2 dB. The reference levels were measured by
// this test's own method on the chain as it was before (a 2 Hz blocker at the
// end and the bias's offset removed by the first blocker alone), 4 s runs,
// the last whole periods of the final second.
TEST(OverdriveListening, HeldNotesKeepTheirTone) {
    struct Reference {
        const char* program;
        double harmonicsDb[10];
        double responseDb[8];
    };
    const double responseHz[8] = {40, 63, 100, 250, 1000, 4000, 10000, 16000};
    const Reference references[] = {
        {"Default", {-10.659, -31.158, -17.343, -34.165, -30.298, -55.298, -38.529, -39.334, -38.405, -45.166}, {-7.438, -6.013, -3.596, 2.214, 6.933, 7.532, 7.568, 7.572}},
        {"Boost", {-5.374, -25.178, -9.556, -23.320, -14.774, -26.176, -22.977, -35.395, -44.232, -38.506}, {1.087, 2.554, 5.015, 11.018, 19.383, 10.764, -1.598, -10.293}},
        {"Rock", {2.071, -23.560, -7.567, -23.612, -12.200, -23.694, -15.425, -23.812, -18.022, -23.970}, {39.516, 40.283, 43.634, 39.767, 31.564, 36.444, 36.349, 36.306}},
        {"Lead Drive", {-10.264, -31.531, -13.540, -28.214, -16.637, -27.955, -20.403, -29.281, -24.747, -31.507}, {20.952, 22.376, 24.789, 30.502, 28.996, 34.522, 23.912, 15.442}},
        {"Come to Papa", {-10.206, -32.452, -13.000, -28.415, -15.067, -26.857, -17.160, -26.234, -19.191, -26.039}, {32.719, 34.093, 36.380, 40.964, 50.392, 41.014, 29.685, 21.187}},
        {"Psycho 70's", {5.070, -20.160, -4.575, -20.214, -9.224, -20.301, -12.473, -20.422, -15.105, -20.585}, {50.807, 51.521, 54.806, 50.554, 39.164, 41.706, 37.362, 35.815}},
        {"Crazy Metal", {5.066, -20.024, -4.610, -20.121, -9.322, -20.278, -12.664, -20.500, -15.421, -20.789}, {55.447, 56.171, 59.480, 55.490, 54.031, 48.380, 37.129, 28.592}},
        {"Thrash", {2.070, -23.107, -7.576, -23.161, -12.227, -23.247, -15.480, -23.370, -18.117, -23.535}, {53.464, 54.169, 57.431, 53.129, 51.259, 51.551, 52.848, 53.064}},
    };
    const int frames = static_cast<int>(4 * kRate);
    for (std::size_t p = 0; p < sizeof references / sizeof references[0]; ++p) {
        const Program& program = kPrograms[p];
        ASSERT_STREQ(program.name, references[p].program);
        auto render = [&](const std::vector<float>& x) {
            OverdriveEngine engine(2, 2, 512, kRate);
            apply(engine.processor(), program);
            return runInBlocks(engine, x, 512);
        };
        const std::vector<float> held = render(test::sine(frames, 82.41, kRate, 0.82));
        const int periods = static_cast<int>(std::round(80 / 82.41 * kRate));
        for (int k = 1; k <= 10; ++k) {
            const double level = test::decibels(test::amplitudeAt(held, frames - periods, periods, 82.41 * k, kRate));
            EXPECT_NEAR(level, references[p].harmonicsDb[k - 1], 0.1) << program.name << " harmonic " << k;
        }
        for (int f = 0; f < 8; ++f) {
            const double hz = responseHz[f];
            const std::vector<float> y = render(test::sine(frames, hz, kRate, 1e-5));
            const int span = static_cast<int>(std::round(std::floor(hz) / hz * kRate));
            const double gain = test::decibels(test::amplitudeAt(y, frames - span, span, hz, kRate) / 1e-5);
            EXPECT_NEAR(gain, references[p].responseDb[f], 0.2) << program.name << " at " << hz << " Hz";
        }
    }
}

// A hit after digital silence, a second one after a rest longer than the
// chain runs on silence: every block size gives the same samples, and nothing
// sounds before the first hit.
TEST(OverdriveListening, SoundAroundSilenceIsTheSameAtEveryBlockSize) {
    const int firstHit = 10007;
    const int secondHit = firstHit + 2 * static_cast<int>(kRate) + 333;
    const int frames = secondHit + 9000;
    std::vector<float> x(static_cast<std::size_t>(frames), 0.0f);
    for (int hit : {firstHit, secondHit}) {
        for (int i = 0; i < 4000; ++i) {
            const double envelope = std::exp(-i / 800.0);
            x[static_cast<std::size_t>(hit + i)] = static_cast<float>(0.6 * envelope * std::sin(2.0 * test::kPi * 196.0 * i / kRate));
        }
    }
    const int blocks[] = {32, 64, 512, 4096};
    for (const Program& program : kPrograms) {
        std::vector<std::vector<float>> outputs;
        for (int block : blocks) {
            OverdriveEngine engine(2, 2, block, kRate);
            apply(engine.processor(), program);
            outputs.push_back(runInBlocks(engine, x, block));
        }
        const std::vector<float>& reference = outputs.back();
        const double before = peak(reference, 0, firstHit);
        std::printf("%-13s before the hit %.1f dBFS", program.name, decibels(before));
        EXPECT_EQ(before, 0.0) << program.name;
        for (std::size_t b = 0; b + 1 < outputs.size(); ++b) {
            double residual = 0.0;
            for (std::size_t i = 0; i < reference.size(); ++i) {
                residual = std::max(residual, std::fabs(static_cast<double>(outputs[b][i]) - reference[i]));
            }
            std::printf(", block %d against 4096: %.1f dB", blocks[b], decibels(residual));
            EXPECT_EQ(outputs[b], reference) << program.name << " at block " << blocks[b];
        }
        std::printf("\n");
    }
}

// A gain automated once per block (as hosts send it) glides instead of
// stepping at the block edges: the largest second difference at an edge stays
// within a few times what the signal shows between edges. The 110 Hz probe
// lies in the Bass shelf.
TEST(OverdriveListening, AutomatedGainsGlideAcrossBlockEdges) {
    struct Case {
        const char* name;
        void (OverdriveProcessor::*set)(float);
        float fromDb, toDb;
    };
    const Case cases[] = {
        {"Output up", &OverdriveProcessor::setOutput, -6.0f, 6.0f},
        {"Output down", &OverdriveProcessor::setOutput, 6.0f, -15.0f},
        {"Input up", &OverdriveProcessor::setInput, -15.0f, 6.0f},
        {"Input down", &OverdriveProcessor::setInput, 6.0f, -6.0f},
        {"Bass up", &OverdriveProcessor::setBass, -12.0f, 12.0f},
        {"Bass down", &OverdriveProcessor::setBass, 15.0f, -6.0f},
    };
    const int block = 512;
    const int sweepBlocks = 64;
    const int settle = 8;
    const std::vector<float> x = test::sine(block * (settle + sweepBlocks), 110.0, kRate, 0.05);
    for (const Case& c : cases) {
        OverdriveEngine engine(2, 2, block, kRate);
        OverdriveProcessor& p = engine.processor();
        apply(p, kPrograms[0]);
        (p.*c.set)(c.fromDb);
        const std::vector<float> y = runInBlocks(engine, x, block, [&](int b) {
            if (b < settle) return;
            const float t = static_cast<float>(b - settle) / (sweepBlocks - 1);
            (p.*c.set)(c.fromDb + (c.toDb - c.fromDb) * t);
        });
        const test::BoundarySteps m = test::boundarySteps(y, block, 0, block * settle);
        std::printf("%-12s second difference at block edges %.6f, between them %.6f\n", c.name, m.atBoundaries, m.elsewhere);
        EXPECT_LE(m.atBoundaries, 3.0 * m.elsewhere) << c.name;
    }
}

// Program changes and switches under a 220 Hz tone at -12 dBFS, made as a
// host makes them (values into the parameter store, taken at the next call):
// every program to the next one and to itself, a Style step, Speaker flipped
// and a Hi jump of 24 dB. The largest step stays within 1.5 times the steady
// sound's (the louder of before and after), the level above 10 kHz while it
// changes within -60 dBFS or the steady sound's own, and no 10 ms window
// drops 6 dB below its neighbours unless the new setting is quieter.
TEST(OverdriveListening, SwitchesAndProgramChangesDoNotClick) {
    struct Change {
        const char* name;
        void (*change)(Program& p, int index);
    };
    const Change changes[] = {
        {"next program", [](Program& p, int index) { p = kPrograms[(index + 1) % 8]; }},
        {"same program", [](Program&, int) {}},
        {"Style", [](Program& p, int) { p.style = static_cast<float>((static_cast<int>(p.style) + 1) % 6); }},
        {"Speaker", [](Program& p, int) { p.speaker = p.speaker != 0.0f ? 0.0f : 1.0f; }},
        {"Hi jump", [](Program& p, int) { p.hiDb = p.hiDb > 0.0f ? -12.0f : 12.0f; }},
    };
    OverdriveParameters store(kOverdriveParameterCount);
    for (int32_t i = 0; i < kOverdriveParameterCount; ++i) {
        const OverdriveParameterInfo& info = kOverdriveParameterInfo[i];
        store.define(i, info.defaultValue, info.min, info.max, info.step, info.unit, info.name, 1, true, 4);
    }
    const auto load = [&](const Program& p) {
        const float values[kOverdriveParameterCount] = {p.bassDb, p.midDb,   p.hiDb,    p.drivePercent,
                                                        p.inputDb, p.outputDb, p.speaker, p.style};
        for (int32_t i = 0; i < kOverdriveParameterCount; ++i) store.setReal(i, values[i]);
    };
    const int block = 512, changeBlock = 60;
    const std::vector<float> x = test::sine(static_cast<int>(kRate * 1.5), 220.0, kRate, 0.2512);
    for (int index = 0; index < 8; ++index) {
        for (const Change& c : changes) {
            OverdriveEngine engine(2, 2, block, kRate);
            load(kPrograms[index]);
            engine.applyPendingChanges(store);
            Program after = kPrograms[index];
            c.change(after, index);
            const std::vector<float> y = runInBlocks(engine, x, block, [&](int b) {
                if (b == changeBlock) load(after);
                engine.applyPendingChanges(store);
            });
            const test::ChangeReport r = test::measureChange(y, changeBlock * block, kRate);
            std::printf("%-13s %-12s step %.2f times the steady one's, above 10 kHz %.1f dBFS (steady %.1f), dip %.1f dB\n",
                        kPrograms[index].name, c.name, r.stepRatio, r.highDuringDb, r.highSteadyDb, r.dipDb);
            EXPECT_LE(r.stepRatio, 1.5) << kPrograms[index].name << ", " << c.name;
            EXPECT_LE(r.highDuringDb, std::max(-60.0, r.highSteadyDb + 1.0)) << kPrograms[index].name << ", " << c.name;
            EXPECT_LE(r.dipDb, 6.0) << kPrograms[index].name << ", " << c.name;
        }
    }
}

// Bass swept from -12 to +12 dB in one step a 512-frame block (as a host
// automates it) under a 220 Hz tone at -12 dBFS: the filter's coefficients
// move sample by sample, so the sweep adds nothing above 10 kHz (-90 dBFS, or
// the steady sound's own level there). A new design every 16 samples left
// -73 dBFS there in the cleanest program; moving sample by sample, -106.
TEST(OverdriveListening, ASweptToneControlDoesNotZipper) {
    const int block = 512, start = 40, steps = 48;
    const std::vector<float> x = test::sine(block * (start + steps + 60), 220.0, kRate, 0.2512);
    for (const Program& program : kPrograms) {
        OverdriveEngine engine(2, 2, block, kRate);
        OverdriveProcessor& p = engine.processor();
        apply(p, program);
        p.setBass(-12.0f);
        const std::vector<float> y = runInBlocks(engine, x, block, [&](int b) {
            if (b >= start && b <= start + steps) p.setBass(-12.0f + 24.0f * static_cast<float>(b - start) / steps);
        });
        double sweep = -999.0;
        for (int b = start; b < start + steps; b += 4)
            sweep = std::max(sweep, test::levelAbove10kHzDb(y, b * block, (b + 4) * block, kRate));
        const double steady = std::max(test::levelAbove10kHzDb(y, (start - 20) * block, start * block, kRate),
                                       test::levelAbove10kHzDb(y, (start + steps + 30) * block,
                                                               (start + steps + 50) * block, kRate));
        std::printf("%-13s above 10 kHz while Bass moves %.1f dBFS (steady %.1f)\n", program.name, sweep, steady);
        EXPECT_LE(sweep, std::max(-90.0, steady + 1.0)) << program.name;
    }
}

}  // namespace
}  // namespace plug
