// A fixed delay of D samples for C channels, processing at most M samples a
// step (longer calls go in pieces). Inputs may be the outputs.
#pragma once

#include <vector>

namespace plug {

class DelayLine {
public:
    DelayLine(int channels, int delaySamples, int maxStep);

    void process(const float* const* inputs, int inputOffset, float* const* outputs,
                 int outputOffset, int count);
    void reset();
    int delay() const { return delay_; }

private:
    int channels_;
    int delay_;
    int maxStep_;
    // Per channel D + M floats: the last D inputs, then room for one step.
    std::vector<float> buffer_;
};

}  // namespace plug
