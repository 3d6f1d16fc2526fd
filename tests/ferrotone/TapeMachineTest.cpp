#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ferrotone/TapeMachine.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

constexpr int kRate = 44100;

// Runs `machine` over x in blocks of `block`, calling `before(pos)` before
// each block; returns the output.
template <typename Before>
std::vector<float> run(TapeMachine& machine, const std::vector<float>& x, int block, Before before) {
    int pos = 0;
    return test::runInBlocks({x}, 1, block, [&](const float* const* in, float* const* out, int n) {
        before(pos);
        machine.process(in, out, n);
        pos += n;
    })[0];
}

std::vector<float> run(TapeMachine& machine, const std::vector<float>& x, int block) {
    return run(machine, x, block, [](int) {});
}

TEST(TapeMachine, FasterPathIsDelayedToTheSlowerOnesLatency) {
    TapeMachine machine(1, kRate);
    EXPECT_EQ(machine.pathLatency(0), 150);
    EXPECT_EQ(machine.pathLatency(1), 296);
    EXPECT_EQ(machine.latency(), 296);
    EXPECT_EQ(TapeMachine(2, 48000).latency(), 319);
    // Rates above 48 kHz run both paths at the host rate: nothing to align.
    TapeMachine high(1, 96000);
    EXPECT_EQ(high.pathLatency(0), high.pathLatency(1));

    TapeChannel alone(1, kRate, TapeMachine::kBlockLength, false);
    alone.setInputGain(1.0f);
    machine.setInputGain(1.0f);
    const std::vector<float> x = test::noise(6000, 0.3);
    const std::vector<float> y = run(machine, x, 512);
    const std::vector<float> reference = test::runBlocks(alone, {x}, 512)[0];
    for (int i = 0; i < 6000; ++i) {
        const float expected = i >= 146 ? reference[static_cast<std::size_t>(i - 146)] : 0.0f;
        ASSERT_EQ(y[static_cast<std::size_t>(i)], expected) << i;
    }
}

TEST(TapeMachine, SwitchWaitsForTheIncomingPathsLatencyThenCrossfades) {
    // The incoming path runs for the full 296 samples in both directions,
    // then takes over through a 5 ms (221-sample) crossfade: 517 samples.
    struct Case {
        int block, callsToSwitch;
    };
    const Case cases[] = {{100, 6}, {296, 2}, {517, 1}, {516, 2}, {1024, 1}, {37, 14}};
    for (const Case& c : cases) {
        TapeMachine machine(1, kRate);
        EXPECT_EQ(machine.switchLength() + machine.crossfadeLength(), 517);
        std::vector<float> block(static_cast<std::size_t>(c.block), 0.1f), out(block.size());
        const float* in = block.data();
        float* o = out.data();
        for (int target : {1, 0}) {
            machine.setSpeed(target);
            EXPECT_TRUE(machine.switchPending());
            for (int call = 1; call <= c.callsToSwitch; ++call) {
                EXPECT_EQ(machine.activePath(), 1 - target) << c.block << " " << call;
                machine.process(&in, &o, c.block);
            }
            EXPECT_EQ(machine.activePath(), target) << c.block;
            EXPECT_FALSE(machine.switchPending());
        }
    }
}

TEST(TapeMachine, SettingTheSpeedBackCancelsAPendingSwitch) {
    // The 15 ips path stays active all along and keeps its own emphasis, so
    // the output is that path's, delayed by 146 samples.
    const std::vector<float> x = test::noise(8192, 0.3);
    TapeChannel alone(1, kRate, TapeMachine::kBlockLength, false);
    alone.setInputGain(2.0f);
    TapeMachine wavering(1, kRate);
    auto changeSpeed = [&](int pos) {
        if (pos == 1024) wavering.setSpeed(1);
        if (pos == 1152) wavering.setSpeed(0);
    };
    const std::vector<float> y = run(wavering, x, 128, changeSpeed);
    std::vector<float> reference(x.size());
    for (int pos = 0; pos < 8192; pos += 128) {
        changeSpeed(pos);
        const float* in = x.data() + pos;
        float* out = reference.data() + pos;
        alone.process(&in, &out, 128);
    }
    EXPECT_FALSE(wavering.switchPending());
    EXPECT_EQ(wavering.activePath(), 0);
    for (int i = 146; i < 8192; ++i) ASSERT_EQ(y[static_cast<std::size_t>(i)], reference[static_cast<std::size_t>(i - 146)]) << i;

    // A new request starts the wait again.
    TapeMachine again(1, kRate);
    std::vector<float> block(200, 0.1f), out(200);
    const float* in = block.data();
    float* o = out.data();
    again.setSpeed(1);
    again.process(&in, &o, 200);
    again.setSpeed(0);
    again.setSpeed(1);
    again.process(&in, &o, 200);
    EXPECT_EQ(again.activePath(), 0);
    again.process(&in, &o, 200);
    EXPECT_EQ(again.activePath(), 0);  // 400 of 517 samples
    again.process(&in, &o, 200);
    EXPECT_EQ(again.activePath(), 1);
}

TEST(TapeMachine, SwitchKeepsTheSignalTimeAlignedAndWithoutAGap) {
    // A sine and a noise burst: the output after the switch matches a
    // machine that ran at 30 ips all along (apart from the DC blocker
    // settling in the incoming path), and the latency measured on either side
    // is the same.
    const int length = 3 * kRate;
    std::vector<float> x = test::sine(length, 1000.0, kRate, 0.3);
    const std::vector<float> n = test::noise(length, 0.2, 7);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += n[i];
    TapeMachine machine(1, kRate), fast(1, kRate);
    machine.setInputGain(1.0f);
    fast.setInputGain(1.0f);
    fast.setSpeed(1);
    int switchedAt = -1;
    const int block = 256;
    const std::vector<float> reference = run(fast, x, block);
    const std::vector<float> y = run(machine, x, block, [&](int pos) {
        if (pos == 256 * 200) machine.setSpeed(1);
        if (switchedAt < 0 && machine.activePath() == 1) switchedAt = pos;
    });
    ASSERT_EQ(switchedAt, 256 * 203);  // 296 samples of run-in and 221 of crossfade
    for (int i = switchedAt; i < switchedAt + 2000; ++i)
        EXPECT_NEAR(y[static_cast<std::size_t>(i)], reference[static_cast<std::size_t>(i)], 0.02) << i - switchedAt;

    const std::vector<float> before(x.begin() + switchedAt - 20000, x.begin() + switchedAt - 1000);
    const std::vector<float> beforeOut(y.begin() + switchedAt - 20000, y.begin() + switchedAt - 1000);
    const std::vector<float> after(x.begin() + switchedAt, x.begin() + switchedAt + 19000);
    const std::vector<float> afterOut(y.begin() + switchedAt, y.begin() + switchedAt + 19000);
    EXPECT_EQ(test::bestLag(before, beforeOut, 600), 296);
    EXPECT_EQ(test::bestLag(after, afterOut, 600), 296);
}

}  // namespace
}  // namespace plug
