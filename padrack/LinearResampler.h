// Load-time sample-rate conversion by linear interpolation, so playback needs
// no conversion at all. Ratios beyond a factor of four are refused.
#pragma once

#include <cstdint>

namespace plug {

class LinearResampler {
public:
    // Sets `step` = source / destination; 0 (refused) when a rate is not
    // positive or the step lies outside 0.25...4. Resets the running state.
    void configure(double sourceRate, double destinationRate);

    // Frames `convert` may write for `inputCount` input frames (0 when refused).
    int64_t outputCapacity(int64_t inputCount) const;

    // Converts `inputCount` samples into `output` (room for `capacity`
    // samples); answers the samples written, 0 when refused. Raising the rate
    // starts with a ramp from the previous sample (silence for a fresh
    // resampler) to x[0]; lowering it starts at x[0].
    int64_t convert(const float* input, float* output, int64_t inputCount, int64_t capacity);

    double step() const { return step_; }

private:
    double sourceRate_ = 0.0;
    double destinationRate_ = 0.0;
    double step_ = 0.0;
    double phase_ = 0.0;
    float previousSample_ = 0.0f;
    bool pending_ = false;
};

}  // namespace plug
