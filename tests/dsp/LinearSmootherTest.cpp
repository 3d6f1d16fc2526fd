#include "dsp/LinearSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace plug {
namespace {

TEST(LinearSmoother, RampsInEqualStepsAndLandsExactlyOnTheTarget) {
    LinearSmoother s(4, 1.0f);
    s.setTarget(0.0f);
    const float expected[] = {0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
    for (float e : expected) EXPECT_FLOAT_EQ(s.next(), e);
    EXPECT_FALSE(s.isMoving());
    EXPECT_EQ(s.current(), 0.0f);  // exact, not a sum of rounded steps
}

TEST(LinearSmoother, ARetargetStartsFromWhereTheRampIs) {
    LinearSmoother s(10, 0.0f);
    s.setTarget(1.0f);
    for (int i = 0; i < 5; ++i) s.next();
    s.setTarget(0.0f);
    float previous = s.current();
    float largestStep = 0.0f;
    for (int i = 0; i < 10; ++i) {
        const float v = s.next();
        largestStep = std::fmax(largestStep, std::fabs(v - previous));
        previous = v;
    }
    EXPECT_EQ(previous, 0.0f);
    EXPECT_LE(largestStep, 0.05f + 1e-6f);  // 0.5 over ten samples
}

// A gain changed at block edges sweeps: the output of a constant signal never
// steps by more than one ramp step, whatever the block size.
TEST(LinearSmoother, GainChangesAtBlockEdgesDoNotStep) {
    for (int block : {1, 7, 64, 512}) {
        LinearSmoother s(64, 1.0f);
        std::vector<float> out;
        for (int b = 0; b < 8; ++b) {
            s.setTarget(b % 2 ? 0.5f : 1.0f);
            std::vector<float> x(static_cast<size_t>(block), 1.0f);
            s.applyGain(x.data(), block);
            out.insert(out.end(), x.begin(), x.end());
        }
        float largestStep = 0.0f;
        for (size_t i = 1; i < out.size(); ++i) largestStep = std::fmax(largestStep, std::fabs(out[i] - out[i - 1]));
        EXPECT_LE(largestStep, 0.5f / 64.0f + 1e-6f) << "block " << block;
    }
}

TEST(LinearSmoother, ResetJumpsAndAnUnchangedTargetKeepsTheValue) {
    LinearSmoother s(100, 0.25f);
    s.setTarget(0.25f);
    EXPECT_FALSE(s.isMoving());
    s.reset(2.0f);
    EXPECT_EQ(s.next(), 2.0f);
    std::vector<float> x(3, 1.5f);
    s.applyGain(x.data(), 3);
    for (float v : x) EXPECT_EQ(v, 3.0f);
}

}  // namespace
}  // namespace plug
