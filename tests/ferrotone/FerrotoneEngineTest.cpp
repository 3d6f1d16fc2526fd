#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ferrotone/FerrotoneEngine.h"
#include "ferrotone/FerrotoneParameterTable.h"
#include "ferrotone/FerrotoneParameters.h"
#include "shell/DenormalGuard.h"
#include "tests/support/GuardedBuffer.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

constexpr int kRate = 44100;

class FerrotoneEngineTest : public ::testing::Test {
protected:
    FerrotoneEngineTest() : table(kFerrotoneParameterCount) { defineFerrotoneParameters(table); }

    // Runs a stereo engine over x (the same signal on both inputs) in calls
    // of `block` frames; returns the left output.
    std::vector<float> runStereo(FerrotoneEngine& engine, const std::vector<float>& x, int block) {
        return test::runInBlocks({x, x}, 2, block, [&](const float* const* in, float* const* out, int n) {
            engine.apply(table);
            engine.process(in, out, n, false);
            engine.updateMeters(table);
        })[0];
    }

    FerrotoneParameterTable table;
};

TEST_F(FerrotoneEngineTest, DefaultsGiveTheDocumentedGainAndLatency) {
    struct Case {
        int rate;
        float speed;
        int latency, lagTolerance;
    };
    const Case cases[] = {{44100, 15.0f, 296, 0}, {48000, 15.0f, 319, 0}, {44100, 30.0f, 296, 0}, {48000, 30.0f, 319, 0}};
    for (const Case& c : cases) {
        FerrotoneEngine engine(2, c.rate, 2, 512);
        table.markAllChanged();
        table.setReal(FerrotoneParam::kTapeSpeed, c.speed);
        EXPECT_EQ(engine.latency(), c.latency);
        const std::vector<float> x = test::noise(20000, 0.05);
        const std::vector<float> y = runStereo(engine, x, 512);
        EXPECT_LE(std::abs(test::bestLag(x, y, 600) - c.latency), c.lagTolerance) << c.rate << " " << c.speed;

        // A -30 dBFS 1 kHz sine gains (1 + k3) less the trims: +1.91 dB.
        FerrotoneEngine fresh(2, c.rate, 2, 512);
        table.markAllChanged();
        const double amplitude = std::pow(10.0, -30.0 / 20.0);
        const std::vector<float> s = runStereo(fresh, test::sine(2 * c.rate, 1000.0, c.rate, amplitude), 512);
        const double gainDb = test::decibels(test::amplitudeAt(s, c.rate, c.rate, 1000.0, c.rate) / amplitude);
        EXPECT_NEAR(gainDb, 1.91, 0.05) << c.rate << " " << c.speed;
    }
}

TEST_F(FerrotoneEngineTest, LongCallsAreCutIntoPiecesWithoutOverrun) {
    // The block size announced (64) is far below the call's 5000 frames.
    FerrotoneEngine whole(2, kRate, 2, 64), pieces(2, kRate, 2, 64);
    const std::vector<float> x = test::noise(5000, 0.5);
    table.markAllChanged();
    whole.apply(table);
    table.markAllChanged();
    pieces.apply(table);
    test::GuardedBuffer out(2, 5000);
    const float* in[2] = {x.data(), x.data()};
    whole.process(in, out.pointers(), 5000, false);
    EXPECT_EQ(out.damagedGuard(), "");
    const std::vector<float> reference = runStereo(pieces, x, 100);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(out.at(0, i), reference[static_cast<std::size_t>(i)]) << i;
}

TEST_F(FerrotoneEngineTest, AccumulatingAddsAndMonoFeedsBothOutputs) {
    FerrotoneEngine replacing(1, kRate, 2, 512), adding(1, kRate, 2, 512);
    table.markAllChanged();
    replacing.apply(table);
    table.markAllChanged();
    adding.apply(table);
    const std::vector<float> x = test::sine(3000, 500.0, kRate, 0.5);
    test::GuardedBuffer replaced(2, 3000, -7.0f), added(2, 3000, 0.25f);
    std::fill(added.channel(1), added.channel(1) + 3000, -0.5f);
    const float* in[1] = {x.data()};
    replacing.process(in, replaced.pointers(), 3000, false);
    adding.process(in, added.pointers(), 3000, true);
    EXPECT_EQ(replaced.damagedGuard(), "");
    EXPECT_EQ(added.damagedGuard(), "");
    const std::vector<float> r0 = replaced.samples(0);
    EXPECT_GT(test::peakOf(r0), 0.3f);
    for (int i = 0; i < 3000; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        ASSERT_EQ(replaced.at(1, i), r0[k]) << i;
        ASSERT_EQ(added.at(0, i), 0.25f + r0[k]) << i;
        ASSERT_EQ(added.at(1, i), -0.5f + r0[k]) << i;
    }
}

TEST_F(FerrotoneEngineTest, UnequalAndMissingChannelsGiveDefinedOutput) {
    const std::vector<float> left = test::noise(3000, 0.5, 1), right = test::noise(3000, 0.5, 2);
    // Two inputs, one output: the output is the left channel of a stereo run.
    FerrotoneEngine narrow(2, kRate, 1, 512), stereo(2, kRate, 2, 512);
    table.markAllChanged();
    narrow.apply(table);
    table.markAllChanged();
    stereo.apply(table);
    test::GuardedBuffer narrowOut(1, 3000), stereoOut(2, 3000);
    const float* in[2] = {left.data(), right.data()};
    narrow.process(in, narrowOut.pointers(), 3000, false);
    stereo.process(in, stereoOut.pointers(), 3000, false);
    EXPECT_EQ(narrowOut.damagedGuard(), "");
    EXPECT_EQ(stereoOut.damagedGuard(), "");
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(narrowOut.at(0, i), stereoOut.at(0, i)) << i;

    // No input at all: the model runs on silence and the outputs are written.
    FerrotoneEngine deaf(0, kRate, 2, 512);
    table.markAllChanged();
    deaf.apply(table);
    test::GuardedBuffer deafOut(2, 3000, std::numeric_limits<float>::quiet_NaN());
    deaf.process(nullptr, deafOut.pointers(), 3000, false);
    EXPECT_EQ(deafOut.damagedGuard(), "");
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(deafOut.at(0, i), 0.0f) << i;
        ASSERT_EQ(deafOut.at(1, i), 0.0f) << i;
    }
}

TEST_F(FerrotoneEngineTest, NonFiniteInputDoesNotPoisonTheState) {
    std::vector<float> clean = test::sine(20000, 700.0, kRate, 0.5);
    std::vector<float> dirty = clean;
    for (int i = 1000; i < 1100; ++i) {
        clean[static_cast<std::size_t>(i)] = 0.0f;
        dirty[static_cast<std::size_t>(i)] = i % 3 == 0   ? std::numeric_limits<float>::quiet_NaN()
                                             : i % 3 == 1 ? std::numeric_limits<float>::infinity()
                                                          : -std::numeric_limits<float>::infinity();
    }
    FerrotoneEngine a(2, kRate, 2, 512), b(2, kRate, 2, 512);
    table.markAllChanged();
    const std::vector<float> ya = runStereo(a, clean, 512);
    table.markAllChanged();
    const std::vector<float> yb = runStereo(b, dirty, 512);
    for (std::size_t i = 0; i < ya.size(); ++i) ASSERT_EQ(yb[i], ya[i]) << i;

    // Huge finite values pass as a loud but finite overload.
    std::vector<float> huge = clean;
    for (int i = 1000; i < 1100; ++i) huge[static_cast<std::size_t>(i)] = i % 2 ? 1e30f : -3e38f;
    FerrotoneEngine c(2, kRate, 2, 512);
    table.markAllChanged();
    const std::vector<float> yc = runStereo(c, huge, 512);
    for (float v : yc) ASSERT_TRUE(std::isfinite(v));
    EXPECT_LE(test::peakOf(yc), 0.9997f);
    EXPECT_GT(test::peakOf(yc, 15000), 0.3f);  // recovered
}

TEST_F(FerrotoneEngineTest, SilenceAndTailsEndInExactSilence) {
    // No offset is added against denormals (processing calls flush them, as
    // here), so nothing is left at the output: silence stays exactly zero and
    // the tail of a burst decays to exactly zero.
    DenormalGuard guard;
    FerrotoneEngine engine(2, kRate, 2, 512);
    table.markAllChanged();
    table.setReal(FerrotoneParam::kDrive, 24.0f);
    table.setReal(FerrotoneParam::kGainIn, 12.0f);
    std::vector<float> x(10 * kRate, 0.0f);
    EXPECT_EQ(test::peakOf(runStereo(engine, std::vector<float>(30000, 0.0f), 512)), 0.0f);
    const std::vector<float> burst = test::noise(4410, 0.8);
    std::copy(burst.begin(), burst.end(), x.begin());
    const std::vector<float> y = runStereo(engine, x, 512);
    EXPECT_GT(test::peakOf(y), 0.5f);
    EXPECT_EQ(test::peakOf(y, 9 * kRate), 0.0f);
}

TEST_F(FerrotoneEngineTest, ParametersReachTheMachine) {
    FerrotoneEngine engine(2, kRate, 2, 512);
    table.markAllChanged();
    table.setReal(FerrotoneParam::kTapeSpeed, 30.0f);
    engine.apply(table);
    EXPECT_EQ(engine.machine().speed(), 1);
    EXPECT_EQ(table.changedCount(), 0);
    table.setReal(FerrotoneParam::kTapeSpeed, 15.0f);
    engine.apply(table);
    EXPECT_EQ(engine.machine().speed(), 0);

    // Output gain: +12 dB scales the output by 10^(12/20).
    FerrotoneEngine loud(2, kRate, 2, 512), plain(2, kRate, 2, 512);
    const std::vector<float> x = test::sine(5000, 300.0, kRate, 0.05);
    table.markAllChanged();
    table.setReal(FerrotoneParam::kGainOut, 0.0f);
    const std::vector<float> y0 = runStereo(plain, x, 512);
    table.markAllChanged();
    table.setReal(FerrotoneParam::kGainOut, 12.0f);
    const std::vector<float> y1 = runStereo(loud, x, 512);
    for (int i = 1000; i < 5000; ++i)
        ASSERT_NEAR(y1[static_cast<std::size_t>(i)], y0[static_cast<std::size_t>(i)] * 3.981072f, 1e-6) << i;  // float gain
}

TEST_F(FerrotoneEngineTest, MetersShowTheChosenLevelFourCallsLate) {
    FerrotoneEngine engine(2, kRate, 2, 512);
    engine.reset();
    table.markAllChanged();
    // Tape meter (the default) on silence: the delayed zeros and then the
    // 1e-6 offset read the -120 dB floor plus drive (10 dB) and input gain.
    runStereo(engine, std::vector<float>(512 * 6, 0.0f), 512);
    EXPECT_NEAR(table.getReal(FerrotoneParam::kMeterLeft), -110.0f, 0.01f);
    EXPECT_NEAR(table.getReal(FerrotoneParam::kMeterRight), -110.0f, 0.01f);

    // Input meter: a 0.5 peak shows -6 dB plus the input gain, four calls
    // after it was measured.
    table.setReal(FerrotoneParam::kMeterInput, 1.0f);
    table.setReal(FerrotoneParam::kGainIn, 3.0f);
    const std::vector<float> x = test::sine(512, 1000.0, kRate, 0.5);
    std::vector<float> readings;
    for (int call = 0; call < 6; ++call) {
        runStereo(engine, call == 0 ? x : std::vector<float>(512, 0.0f), 512);
        readings.push_back(table.getReal(FerrotoneParam::kMeterLeft));
    }
    for (int call = 0; call < 4; ++call) EXPECT_LT(readings[static_cast<std::size_t>(call)], -100.0f) << call;
    EXPECT_NEAR(readings[4], 20.0 * std::log10(0.5) + 3.0, 0.01);  // the sine's sampled peak
    // The peak then decays by 0.9 a call.
    EXPECT_NEAR(readings[5], readings[4] + 20.0 * std::log10(0.9), 0.01);

    // All switches off: the readings stay.
    table.setReal(FerrotoneParam::kMeterInput, 0.0f);
    table.setReal(FerrotoneParam::kMeterTape, 0.0f);
    table.setReal(FerrotoneParam::kMeterLeft, 3.5f);
    runStereo(engine, x, 512);
    EXPECT_EQ(table.getReal(FerrotoneParam::kMeterLeft), 3.5f);

    // Suspended: the meters fall to the floor at once.
    table.setReal(FerrotoneParam::kMeterOutput, 1.0f);
    engine.apply(table);
    engine.suspendMeters();
    engine.updateMeters(table);
    EXPECT_NEAR(table.getReal(FerrotoneParam::kMeterLeft), -120.0f, 0.01f);
}

}  // namespace
}  // namespace plug
