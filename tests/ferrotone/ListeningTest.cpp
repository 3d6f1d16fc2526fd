// What a listener hears when the tape speed is switched and when gains are
// automated: steps in the output, the alignment of the two tape paths, the
// level a path brings back after standing idle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

#include "ferrotone/FerrotoneEngine.h"
#include "ferrotone/FerrotoneParameterTable.h"
#include "ferrotone/FerrotoneParameters.h"
#include "ferrotone/TapeMachine.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

using test::BoundarySteps;
using test::boundarySteps;
using test::componentAt;
using test::kPi;
using test::largestSlopeChange;

// Keeps a measured figure in the test report, under the case's name.
void record(const std::string& name, double value) {
    std::ostringstream text;
    text << value;
    ::testing::Test::RecordProperty(name, text.str());
}

// Runs a mono machine over x in calls of `block`, calling before(pos) ahead of
// each call.
template <typename Before>
std::vector<float> runMachine(TapeMachine& machine, const std::vector<float>& x, int block, Before before) {
    std::vector<float> y(x.size());
    for (int pos = 0; pos < static_cast<int>(x.size()); pos += block) {
        before(pos);
        const int n = std::min(block, static_cast<int>(x.size()) - pos);
        const float* in = x.data() + pos;
        float* out = y.data() + pos;
        machine.process(&in, &out, n);
    }
    return y;
}

TEST(SpeedSwitch, IsSmoothAlignedToTheSampleAndStartsFromTheCurrentLevel) {
    struct Case {
        int rate;
        int from;  // speed before the switch
        int block;
    };
    const Case cases[] = {{44100, 0, 512}, {44100, 1, 512}, {44100, 0, 37}, {48000, 0, 256}, {48000, 1, 1024}};
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.rate) + "Hz_from" + std::to_string(c.from) + "_block" + std::to_string(c.block);
        SCOPED_TRACE(name);
        const int rate = c.rate;

        // Alignment: the phase of a quiet 1 kHz sine through each path. At
        // this level both paths are linear up to their (linear-phase) filters.
        const int length = rate;
        const std::vector<float> quiet = test::sine(length, 1000.0, rate, 0.02);
        TapeMachine slow(1, rate), fast(1, rate);
        fast.setSpeed(1);
        const std::vector<float> ySlow = runMachine(slow, quiet, c.block, [](int) {});
        const std::vector<float> yFast = runMachine(fast, quiet, c.block, [](int) {});
        ASSERT_EQ(fast.activePath(), 1);
        const int window = rate / 10 * 3;  // whole periods of 1 kHz
        const double phase = std::arg(componentAt(yFast, rate / 2, window, 1000.0, rate) /
                                      componentAt(ySlow, rate / 2, window, 1000.0, rate));
        const double lagSamples = -phase / (2.0 * kPi * 1000.0 / rate);
        record(name + "_lag_samples", lagSamples);
        EXPECT_LT(std::fabs(lagSamples), 0.01) << "30 ips path later by " << lagSamples << " samples";

        // Steps: a 200 Hz sine loud enough to saturate, switched at a block
        // boundary; no change of slope near the hand-over above twice the
        // largest the steady output shows.
        const std::vector<float> loud = test::sine(rate, 200.0, rate, 0.4);
        TapeMachine machine(1, rate);
        machine.setSpeed(c.from);
        const int switchAt = (rate / 4 / c.block) * c.block;
        int handOver = -1;
        const std::vector<float> y = runMachine(machine, loud, c.block, [&](int pos) {
            if (pos == switchAt) machine.setSpeed(1 - c.from);
            if (handOver < 0 && pos > switchAt && machine.activePath() == 1 - c.from) handOver = pos;
        });
        ASSERT_GT(handOver, 0);
        // The steady output of either speed, away from the switch.
        const int settled = std::min(rate, handOver + rate / 20);
        const double steady = std::max(largestSlopeChange(y, rate / 10, switchAt), largestSlopeChange(y, settled, rate));
        const double around = largestSlopeChange(y, switchAt, settled);
        record(name + "_step_around_switch", around);
        record(name + "_step_steady", steady);
        EXPECT_LT(around, 2.0 * steady) << "steady " << steady << " around the switch " << around;

        // Level after return: loud material at 30 ips pushes the limiter
        // down, the machine plays quiet material at 15 ips for a while and
        // returns to 30 ips. The returning path must play the quiet material
        // at the level of a machine that stayed at 30 ips all along.
        std::vector<float> story = test::sine(2 * rate, 1000.0, rate, 0.9);
        const std::vector<float> soft = test::sine(2 * rate, 1000.0, rate, 0.05);
        std::copy(soft.begin() + rate / 2, soft.end(), story.begin() + rate / 2);
        const int away = (rate / 2 / c.block) * c.block;
        const int back = (rate / c.block) * c.block;
        TapeMachine returning(1, rate), staying(1, rate);
        returning.setSpeed(1);
        staying.setSpeed(1);
        const std::vector<float> yReturning = runMachine(returning, story, c.block, [&](int pos) {
            if (pos == away) returning.setSpeed(0);
            if (pos == back) returning.setSpeed(1);
        });
        const std::vector<float> yStaying = runMachine(staying, story, c.block, [](int) {});
        const int start = back + returning.switchLength() + returning.crossfadeLength();
        const int span = rate / 10;  // 100 ms, whole periods of 1 kHz
        const double levelDb = 20.0 * std::log10(std::abs(componentAt(yReturning, start, span, 1000.0, rate)) /
                                                 std::abs(componentAt(yStaying, start, span, 1000.0, rate)));
        record(name + "_level_after_return_db", levelDb);
        EXPECT_LT(std::fabs(levelDb), 0.02) << "level after return " << levelDb << " dB";
    }
}

// Runs a mono engine over x in calls of `block`, setting parameter `index` to
// valueAt(call) ahead of each call.
template <typename ValueAt>
std::vector<float> runEngine(int rate, const std::vector<float>& x, int block, int index, ValueAt valueAt) {
    FerrotoneParameterTable table(kFerrotoneParameterCount);
    defineFerrotoneParameters(table);
    table.markAllChanged();
    FerrotoneEngine engine(1, rate, 1, block);
    std::vector<float> y(x.size());
    for (int call = 0; call * block < static_cast<int>(x.size()); ++call) {
        table.setReal(index, valueAt(call));
        const int n = std::min(block, static_cast<int>(x.size()) - call * block);
        const float* in = x.data() + call * block;
        float* out = y.data() + call * block;
        engine.apply(table);
        engine.process(&in, &out, n, false);
    }
    return y;
}

TEST(GainAutomation, SweepsWithoutStepsAtCallBoundaries) {
    // One parameter ramped across its range, a new value every call. A gain
    // at the input is heard a latency later.
    struct Sweep {
        const char* name;
        int index;
        float from, to;
        bool atInput;
    };
    const Sweep sweeps[] = {
        {"GainOut", FerrotoneParam::kGainOut, -12.0f, 12.0f, false},
        {"GainIn", FerrotoneParam::kGainIn, -12.0f, 12.0f, true},
        {"Drive", FerrotoneParam::kDrive, 0.0f, 24.0f, true},
    };
    const int rate = 44100;
    const int block = 256;
    const int calls = rate / block;
    const std::vector<float> x = test::sine(calls * block, 200.0, rate, 0.05);
    for (const Sweep& s : sweeps) {
        SCOPED_TRACE(s.name);
        const std::vector<float> y =
            runEngine(rate, x, block, s.index, [&](int call) { return s.from + (s.to - s.from) * call / (calls - 1); });
        const int delay = s.atInput ? FerrotoneEngine(1, rate, 1, block).latency() : 0;
        const BoundarySteps steps = boundarySteps(y, block, delay, rate / 10);
        record(std::string(s.name) + "_step_at_boundaries", steps.atBoundaries);
        record(std::string(s.name) + "_step_elsewhere", steps.elsewhere);
        EXPECT_LT(steps.atBoundaries, 2.0 * steps.elsewhere)
            << "at call boundaries " << steps.atBoundaries << ", elsewhere " << steps.elsewhere;
    }
}

}  // namespace
}  // namespace plug
