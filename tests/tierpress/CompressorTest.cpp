/*
 * Tests the compressor parts against fixed gain tables. CompressorStage delays its channels by one
 * sample less than the hold length and applies a gain looked up from its table by detected level.
 * BandCompressor's latency is one stage for type 0 and two for type 1, and CompressorBank adds
 * half a block of band-splitting latency when it has more than one band. The meter helpers
 * ValueDelay and SlewLimiter are checked step by step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/Signals.h"
#include "tierpress/BandCompressor.h"
#include "tierpress/CompressorBank.h"
#include "tierpress/CompressorStage.h"
#include "tierpress/CurveTable.h"
#include "tierpress/MeterSmoothing.h"

namespace plug {
namespace {

using test::kPi;
constexpr double kRate = 44100.0;
constexpr int kHold = 92;  // floor(44100 * 0.0021)

// Every entry is v, so the gain is v whatever the level.
std::vector<float> constantTable(float v) { return std::vector<float>(CompressorStage::kTableSize, v); }

// A straight curve from (0, 0) to (1, endY) stored as gain; the tests read it as a constant gain
// of endY, with 0.5 giving -6.02 dB.
std::vector<float> curveTable(float endY) {
    CurveTable t(CurveTable::kStoreGain);
    const float x[2] = {0.0f, 1.0f}, y[2] = {0.0f, endY};
    t.load(x, y, 2);
    return std::vector<float>(t.table(), t.table() + CompressorStage::kTableSize);
}

TEST(CompressorStage, UnitTableDelaysByHoldMinusOne) {
    CompressorStage stage(2, kRate, 6.0, 30.0, 60, 0.8f);
    EXPECT_EQ(stage.holdLength(), kHold);
    EXPECT_EQ(stage.latency(), kHold - 1);
    const int n = 1000;
    std::vector<float> a(n), b(n);
    for (int i = 0; i < n; ++i) {
        a[i] = 0.9f * std::sin(0.01f * i);
        b[i] = 0.5f * std::cos(0.03f * i);
    }
    std::vector<float> oa(a), ob(b);
    float* io[2] = {oa.data(), ob.data()};
    // Two in-place calls of 300 and 700 frames; with no table set the output equals the input
    // exactly, 91 samples late, so oa[91] is a[0] and earlier samples are zero.
    stage.process(io, io, 300);
    float* rest[2] = {oa.data() + 300, ob.data() + 300};
    stage.process(rest, rest, n - 300);
    for (int i = 0; i < n; ++i) {
        const int source = i - (kHold - 1);
        ASSERT_EQ(oa[i], source >= 0 ? a[source] : 0.0f) << i;
        ASSERT_EQ(ob[i], source >= 0 ? b[source] : 0.0f) << i;
    }
}

// Steady-state gain (dB) of a 1 kHz sine at amplitude 0.5 after two seconds.
double steadyGainDb(BandCompressor& c) {
    // Two seconds, 88200 samples, so the gain has settled before the measured window.
    const int n = static_cast<int>(2 * kRate);
    const std::vector<float> x = test::sine(n, 1000.0, kRate, 0.5);
    std::vector<float> y(x);
    float* io[1] = {y.data()};
    c.process(io, n);
    // The last tenth of a second against the input it came from.
    const int span = 4410, latency = c.latency();
    // The input window is moved back by the latency, so the delay is not measured as a loss.
    return test::decibels(test::rmsOf(y.data() + n - span, span) / test::rmsOf(x.data() + n - span - latency, span));
}

TEST(BandCompressor, ConstantGainCurveGivesItsGainForBothTypes) {
    for (int type : {0, 1}) {
        BandCompressor c(kRate, 1);
        c.setType(type);
        c.setTable(curveTable(0.5f).data());
        // The detector ripples with the sine; smoothing keeps the gain within
        // a few hundredths of a dB of the table's -6.02 dB.
        EXPECT_NEAR(steadyGainDb(c), -6.0206, 0.02) << type;
        // 91 samples for type 0 and 182 for type 1; the maximum is 182 for both.
        EXPECT_EQ(c.latency(), (type + 1) * (kHold - 1));
        EXPECT_EQ(c.maxLatency(), 2 * (kHold - 1));
    }
    BandCompressor straight(kRate, 1);
    straight.setType(1);
    straight.setTable(curveTable(1.0f).data());
    EXPECT_NEAR(steadyGainDb(straight), 0.0, 1e-4);  // the 1e-6 axis floor only
}

TEST(CompressorStage, FirstTargetAtSampleSixtyAndHoldBeforeRelease) {
    CompressorStage stage(1, kRate, 6.0, 30.0, 60, 0.8f);
    std::vector<float> table = constantTable(0.25f);
    for (int k = 0; k < 128; ++k) table[k] = 1.0f;  // unit gain below level 0.5
    stage.setTable(table.data());
    float x[1];
    float* io[1] = {x};
    // For the first 60 samples of a loud input the gain stays exactly 1; the 61st lowers it.
    for (int i = 0; i < 60; ++i) {
        x[0] = 0.9f;
        stage.process(io, io, 1);
        ASSERT_EQ(stage.currentGain(), 1.0f) << i;
    }
    x[0] = 0.9f;
    stage.process(io, io, 1);
    EXPECT_LT(stage.currentGain(), 1.0f);
    // 4000 more samples let the gain settle on the table's 0.25.
    for (int i = 0; i < 4000; ++i) {
        x[0] = 0.9f;
        stage.process(io, io, 1);
    }
    EXPECT_NEAR(stage.currentGain(), 0.25f, 1e-4f);
    // Silence: once the target rises the gain holds for L samples, then releases.
    int rise = -1;
    float held = 0.0f;
    for (int i = 0; i < 400; ++i) {
        x[0] = 0.0f;
        stage.process(io, io, 1);
        // rise is the first silent sample whose target is back at 1; the gain then stays exactly
        // where it was for 92 samples and starts rising at sample rise + 92.
        if (rise < 0 && stage.targetGain() == 1.0f) {
            rise = i;
            held = stage.currentGain();
        }
        if (rise >= 0 && i < rise + kHold) {
            ASSERT_EQ(stage.currentGain(), held) << i;
        } else if (rise >= 0 && i == rise + kHold) {
            EXPECT_GT(stage.currentGain(), held);
        }
    }
    EXPECT_GE(rise, 0);
}

TEST(CompressorStage, LevelsAboveFullScaleUseTheLastEntryAndEntryZeroCopiesEntryOne) {
    CompressorStage loud(1, kRate, 2.0, 25.0, 30, 0.0f);
    std::vector<float> table = constantTable(1.0f);
    table[255] = 0.3f;
    loud.setTable(table.data());
    // An input of 2.0 lies above full scale and reads entry 255; level() then matches the input
    // times that gain, 2.0 * 0.3 = 0.6.
    std::vector<float> x(20000, 2.0f);
    float* io[1] = {x.data()};
    loud.process(io, io, 20000);
    EXPECT_NEAR(loud.currentGain(), 0.3f, 1e-5f);
    EXPECT_NEAR(loud.level(), 2.0f * 0.3f, 1e-3f);

    CompressorStage quiet(1, kRate, 2.0, 25.0, 30, 0.0f);
    table = constantTable(0.5f);
    table[0] = 0.0f;  // would silence the band at the level floor
    quiet.setTable(table.data());
    std::vector<float> silence(20000, 0.0f);
    float* sp[1] = {silence.data()};
    quiet.process(sp, sp, 20000);
    // Entry 0 takes entry 1's value, so silence gets 0.5 rather than 0.
    EXPECT_NEAR(quiet.currentGain(), 0.5f, 1e-5f);

    // Non-finite detector input reads the last entry instead of indexing out of the table.
    CompressorStage odd(1, kRate, 2.0, 25.0, 30, 0.0f);
    odd.setTable(constantTable(0.7f).data());
    std::vector<float> nan(100, std::nanf(""));
    float* np[1] = {nan.data()};
    odd.process(np, np, 100);
    EXPECT_EQ(odd.targetGain(), 0.7f);
}

TEST(CompressorBank, GainsTablesLevelsAndLatencies) {
    const int n = 256;
    CompressorBank bank(44100, 2, n, 3, 4);
    // With 3 bands: 91 + 256 / 2 = 219 samples; the maximum counts two stages, 182 + 128 = 310.
    EXPECT_EQ(bank.currentLatency(), (kHold - 1) + n / 2);
    EXPECT_EQ(bank.maxLatency(), 2 * (kHold - 1) + n / 2);
    bank.setType(1);
    EXPECT_EQ(bank.currentLatency(), 2 * (kHold - 1) + n / 2);
    // One band adds no split latency but reports the same maximum of 310.
    CompressorBank one(44100, 2, n, 1, 4);  // no split, but the same maximum
    EXPECT_EQ(one.currentLatency(), kHold - 1);
    EXPECT_EQ(one.maxLatency(), bank.maxLatency());
    bank.setBandGain(6.0, 1);
    bank.setBandGain(6.0, 3);  // beyond the band count: ignored
    // 6 dB is stored as the linear 10^(6/20) = 1.9953.
    EXPECT_NEAR(bank.bandGain(1), 1.9952623f, 1e-6f);
    // Band 3 does not exist with three bands, so its gain and level read 0, as does band -1.
    EXPECT_EQ(bank.bandGain(3), 0.0f);
    EXPECT_EQ(bank.bandLevel(-1), 0.0f);
    EXPECT_EQ(bank.bandLevel(3), 0.0f);
    bank.setBandTable(constantTable(0.5f).data(), 7);
    // A loud low tone raises band 0's level; the top band gets only what the
    // highest split's 0.03 dB passband ripple leaves (-43 dB).
    bank.setBorder(200.0, 1);
    bank.setBorder(2000.0, 2);
    std::vector<float> l(n), r(n);
    for (int b = 0; b < 40; ++b) {
        // The sine's phase runs on across blocks through b * n + i.
        for (int i = 0; i < n; ++i) l[i] = r[i] = static_cast<float>(0.8 * std::sin(2 * kPi * 30.0 * (b * n + i) / 44100.0));
        const float* in[2] = {l.data(), r.data()};
        float* out[2] = {l.data(), r.data()};
        bank.process(in, out);
    }
    EXPECT_GT(bank.bandLevel(0), 0.3f);
    EXPECT_LT(bank.bandLevel(2), 0.01f);
    // reset clears the levels and returns every stage's gain to 1.
    bank.reset();
    EXPECT_EQ(bank.bandLevel(0), 0.0f);
    EXPECT_EQ(bank.compressor(0).stage(0).currentGain(), 1.0f);
}

TEST(MeterSmoothing, ValueDelayLagsThreePushesAndSlewLimits) {
    ValueDelay delay;
    const float pushed[] = {1, 2, 3, 4, 5, 6};
    const float expected[] = {0, 0, 0, 1, 2, 3};
    // Each push returns the value pushed three pushes earlier, and 0 until then.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(delay.push(pushed[i]), expected[i]);
    SlewLimiter slew(0.3f, 0.02f);
    struct Step {
        float in, out;
    };
    // Rises are limited to 0.3 a call and falls to 0.02: from 0 toward 1 gives 0.3 then 0.6, 0.7
    // is reached, a step to 0 only falls to 0.68, 0.67 is reached, and 0.5 falls to 0.65.
    const Step steps[] = {{1.0f, 0.3f}, {1.0f, 0.6f}, {0.7f, 0.7f}, {0.0f, 0.68f}, {0.67f, 0.67f}, {0.5f, 0.65f}};
    for (const Step& s : steps) EXPECT_NEAR(slew.next(s.in), s.out, 1e-6f);  // float steps
}

}  // namespace
}  // namespace plug
