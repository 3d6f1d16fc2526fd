// A memoryless soft limiter: a plain gain of about 0.8514 for small levels,
// bending smoothly into a ceiling of about 0.99873 at an input of 1.49619.
#pragma once

#include "dsp/ScaleMap.h"

namespace plug {

// The limiter curve for one sample; usable on its own in any per-sample
// chain. NaN gives 0.
inline float softLimit(float x) {
    constexpr float kInputCeiling = 1.49619f;
    constexpr float kKnee = 0.4f;
    constexpr float kSlope = 1.2738854f;
    float v = x < 0.0f ? -x : x;
    if (!(v < kInputCeiling)) v = kInputCeiling;
    if (x != x) return 0.0f;
    const float a = v / kInputCeiling;
    const float bend = a - kKnee;
    float f = a <= kKnee ? kSlope * a : kSlope * (a - bend * bend * bend);
    if (f > 1.0f) f = 1.0f;
    return x < 0.0f ? -f : f;
}

class SoftLimiter {
public:
    static constexpr float kInputCeiling = 1.49619f;

    explicit SoftLimiter(int channels) : channels_(channels > 0 ? channels : 0) {}

    // Limits `count` samples of each of the first `channels` buffers; input
    // and output may be the same buffers.
    void process(const float* const* inputs, float* const* outputs, int count) const;

    int channelCount() const { return channels_; }
    // The input level mapped onto [0, 1] (the curve's argument).
    const ScaleMap& inputMap() const { return inputMap_; }

private:
    int channels_;
    ScaleMap inputMap_{0.0f, kInputCeiling, 0.0f, 1.0f};
};

}  // namespace plug
