// A delay of D samples (0 <= D <= a maximum fixed at construction) for C
// channels. Changing D keeps the stored audio, so the signal stays continuous.
#pragma once

#include <vector>

namespace plug {

class LatencyDelay {
public:
    // The delay starts at its maximum.
    LatencyDelay(int channels, int maxDelaySamples);

    // Limited to 0..maximum.
    void setDelay(int delaySamples);
    int delay() const { return delay_; }
    int maxDelay() const { return maxDelay_; }
    int channelCount() const { return channels_; }

    // Delays `count` samples of every channel; inputs may be the outputs.
    void process(const float* const* inputs, float* const* outputs, int count);
    // Delays one frame: one sample per channel, `input` may equal `output`.
    void processFrame(const float* input, float* output);
    void reset();

private:
    int channels_;
    int maxDelay_;
    int ringSize_;
    int writePos_;
    int readPos_;
    int delay_;
    std::vector<float> ring_;  // channels_ rings of ringSize_ samples
};

}  // namespace plug
