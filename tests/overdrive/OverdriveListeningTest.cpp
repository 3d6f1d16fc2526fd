// What a listener hears from the overdrive engine: offsets left after loud
// notes, sound that depends on the host's block size around silence, and
// steps at block edges while a gain is automated.
#include "overdrive/OverdriveEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/Signals.h"

namespace plug {
namespace {

constexpr double kRate = 44100.0;

// Generic measurement helpers.

double mean(const std::vector<float>& x, int from, int count) {
    double sum = 0.0;
    for (int i = from; i < from + count; ++i) sum += x[static_cast<std::size_t>(i)];
    return sum / count;
}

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

// A 110 Hz note at 0.5 for half a second, then a signal 100 dB down (not
// digital silence, so the chain keeps running). Offsets in full scale: the
// average over the note's last 200 ms (22 whole cycles), over the half second
// after it, and the largest 50 ms average from one second after it.
TEST(OverdriveListening, NoOffsetDuringOrAfterALoudNote) {
    const int note = static_cast<int>(kRate / 2);
    const int after = static_cast<int>(kRate * 1.5);
    const int window = static_cast<int>(kRate / 20);
    std::vector<float> x = test::sine(note, 110.0, kRate, 0.5);
    const std::vector<float> quiet = test::sine(after, 1000.0, kRate, 1e-5);
    x.insert(x.end(), quiet.begin(), quiet.end());

    constexpr double kHeld = 0.005;
    constexpr double kHalfSecondAfter = 0.1;
    constexpr double kOneSecondAfter = 0.001;
    for (const Program& program : kPrograms) {
        OverdriveEngine engine(2, 2, 512, kRate);
        apply(engine.processor(), program);
        const std::vector<float> y = runInBlocks(engine, x, 512);

        const double held = std::fabs(mean(y, note - window * 4, window * 4));
        const double halfSecond = std::fabs(mean(y, note, window * 10));
        double late = 0.0, largest = 0.0;
        for (int from = note; from + window <= static_cast<int>(y.size()); from += window / 5) {
            const double m = std::fabs(mean(y, from, window));
            largest = std::max(largest, m);
            if (from >= note + static_cast<int>(kRate)) late = std::max(late, m);
        }
        std::printf("%-13s offset held %.4f, over 0.5 s after %.4f, from 1 s after %.4f (largest 50 ms average %.3f)\n",
                    program.name, held, halfSecond, late, largest);
        EXPECT_LT(held, kHeld) << program.name;
        EXPECT_LT(halfSecond, kHalfSecondAfter) << program.name;
        EXPECT_LT(late, kOneSecondAfter) << program.name;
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

}  // namespace
}  // namespace plug
