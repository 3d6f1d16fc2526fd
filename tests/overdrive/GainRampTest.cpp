#include "overdrive/ShaperStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace plug {
namespace {

// Single-precision sums of 0.01 drift by at most a few ulps per step.
constexpr float kRampTolerance = 2e-5f;

TEST(GainRamp, MovesOneStepPerRequestAndStopsShortOfTheTarget) {
    GainRamp ramp;
    ramp.setTarget(0.055f);
    float last = 0.0f;
    for (int i = 1; i <= 5; ++i) {
        last = ramp.next();
        EXPECT_NEAR(last, 0.01f * i, kRampTolerance);
    }
    EXPECT_EQ(ramp.next(), last);  // five whole steps, 0.005 short
    EXPECT_FALSE(ramp.isMoving());

    ramp.setTarget(0.0f);
    for (int i = 0; i < 10; ++i) ramp.next();
    EXPECT_NEAR(ramp.current(), 0.0f, kRampTolerance);
}

TEST(ShaperStage, NewStageFadesInOverOneHundredSamples) {
    ShaperStage stage;
    std::vector<float> x(150, 0.1f);
    float* channels[1] = {x.data()};
    stage.process(channels, 1, 150);
    const float slope = 1.2738854f / 1.49619f;
    // Drive 0.01 on the first sample, 1.0 from the hundredth on.
    EXPECT_NEAR(x[0], 0.001f * slope, 1e-6f);
    EXPECT_NEAR(x[99], 0.1f * slope, 1e-5f);
    EXPECT_NEAR(x[149], 0.1f * slope, 1e-5f);
}

TEST(ShaperStage, FollowsTheSoftLimiterCurve) {
    ShaperStage stage;
    std::vector<float> warmUp(100, 0.0f);
    float* w[1] = {warmUp.data()};
    stage.process(w, 1, 100);  // drive now 1.0

    struct Case {
        float in;
        float out;
        float tolerance;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},
        {0.3f, 0.3f * 1.2738854f / 1.49619f, 1e-5f},
        {-0.3f, -0.3f * 1.2738854f / 1.49619f, 1e-5f},
        {5.0f, 0.99873f, 5e-6f},    // five places
        {-5.0f, -0.99873f, 5e-6f},  // sign kept
        {1.49619f, 0.99873f, 5e-6f},
    };
    std::vector<float> x;
    for (const Case& c : cases) x.push_back(c.in);
    float* channels[1] = {x.data()};
    stage.process(channels, 1, static_cast<int>(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], cases[i].out, cases[i].tolerance) << cases[i].in;
}

// While the drive ramps, both channels of a frame get the same drive, and the
// ramp advances once per frame, not once per channel sample.
TEST(ShaperStage, BothChannelsShareOneRampStepPerFrame) {
    ShaperStage stage;
    stage.setDrive(3.0f);
    std::vector<float> left(64), right(64);
    for (int i = 0; i < 64; ++i) left[i] = right[i] = 0.2f * std::sin(0.1f * i);
    float* channels[2] = {left.data(), right.data()};
    stage.process(channels, 2, 64);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(left[i], right[i]) << "frame " << i;
    EXPECT_NEAR(stage.ramp().current(), 0.64f, kRampTolerance);
}

}  // namespace
}  // namespace plug
