// A fixed delay of D samples for C channels, for calls of any length. Inputs
// may be the outputs. A ring per channel, so a step costs its own length
// whatever D is.
#pragma once

#include <vector>

namespace plug {

class DelayLine {
public:
    DelayLine(int channels, int delaySamples);

    void process(const float* const* inputs, int inputOffset, float* const* outputs,
                 int outputOffset, int count);
    void reset();
    int delay() const { return delay_; }

private:
    int channels_;
    int delay_;
    int position_ = 0;  // where the oldest stored sample is, and the next input goes
    // Per channel D floats: the last D inputs, oldest at position_.
    std::vector<float> buffer_;
};

}  // namespace plug
