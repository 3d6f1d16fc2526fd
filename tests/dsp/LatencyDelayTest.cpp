/*
 * Checks that LatencyDelay delays every channel by exactly the set number of frames for many call
 * patterns, with silence in the first frames. It also checks that the delay starts at the maximum
 * and is clamped to the range 0 to the maximum. A delay change must replay audio that is already
 * stored, while reset clears it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dsp/LatencyDelay.h"

namespace plug {
namespace {

// Every value is nonzero and unique per channel and frame, e.g. channel 1 frame 0 is 1.5, so a 0
// in the output can only be the delay's initial silence.
float sample(int channel, int n) { return static_cast<float>(n + 1) + 0.5f * channel; }

// Runs 2000 frames through the delay in calls of the given sizes (cycled),
// in place, and checks every output against the input `delay` frames earlier.
void checkDelay(LatencyDelay& d, int delay, const std::vector<int>& calls) {
    const int total = 2000;
    std::vector<float> buf[2];
    for (int c = 0; c < 2; ++c) {
        buf[c].assign(total + 2, -9.0f);  // guard sample on each side
        for (int n = 0; n < total; ++n) buf[c][n + 1] = sample(c, n);
    }
    int pos = 0;
    for (std::size_t k = 0; pos < total; ++k) {
        // The last call is cut to what is left of the 2000 frames.
        const int count = std::min(calls[k % calls.size()], total - pos);
        float* io[2] = {buf[0].data() + 1 + pos, buf[1].data() + 1 + pos};
        // Input and output are the same buffers, so the delay must work in place.
        d.process(io, io, count);
        pos += count;
    }
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(buf[c].front(), -9.0f);
        EXPECT_EQ(buf[c].back(), -9.0f);
        for (int n = 0; n < total; ++n)
            ASSERT_EQ(buf[c][n + 1], n >= delay ? sample(c, n - delay) : 0.0f) << c << " " << n;
    }
}

TEST(LatencyDelay, DelaysByExactlyDWhateverTheCallSizes) {
    const std::vector<std::vector<int>> callPatterns = {{1}, {7, 300, 64}, {1000}, {97}};
    for (int delay : {0, 1, 37, 100}) {
        for (const auto& calls : callPatterns) {
            LatencyDelay d(2, 100);
            d.setDelay(delay);
            EXPECT_EQ(d.delay(), delay);
            checkDelay(d, delay, calls);
        }
    }
}

TEST(LatencyDelay, StartsAtMaximumAndLimitsTheDelay) {
    LatencyDelay d(2, 50);
    EXPECT_EQ(d.delay(), 50);
    // The checks run with delay 50 because no setDelay call was made.
    checkDelay(d, 50, {33});
    LatencyDelay e(2, 50);
    e.setDelay(500);
    EXPECT_EQ(e.delay(), 50);
    e.setDelay(-3);
    EXPECT_EQ(e.delay(), 0);
    LatencyDelay none(2, 0);
    // A maximum of 0 must pass audio through unchanged.
    checkDelay(none, 0, {5, 64});
}

TEST(LatencyDelay, ChangingTheDelayKeepsStoredAudio) {
    LatencyDelay d(1, 8);
    d.setDelay(4);
    std::vector<float> x(12);
    for (int n = 0; n < 12; ++n) x[n] = static_cast<float>(n + 1);
    float* io[1] = {x.data()};
    d.process(io, io, 6);  // outputs 0 0 0 0 1 2; input 6 is the latest stored
    // Raising the delay to 6 makes the next six outputs the stored inputs 1 to 6, even though only
    // zeros go in now.
    d.setDelay(6);
    float frame[1];
    float expected[] = {1, 2, 3, 4, 5, 6};
    for (float e : expected) {
        const float in[1] = {0.0f};
        d.processFrame(in, frame);
        EXPECT_EQ(frame[0], e);
    }
    // After reset, the 6-frame delay outputs silence, not the 3.0 that goes in.
    d.reset();
    const float in[1] = {3.0f};
    d.processFrame(in, frame);
    EXPECT_EQ(frame[0], 0.0f);
}

}  // namespace
}  // namespace plug
