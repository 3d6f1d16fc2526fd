// Removes DC: subtracts a slow one-pole average from every channel.
#pragma once

#include <cstddef>
#include <vector>

namespace plug {

class TapeDcBlocker {
public:
    explicit TapeDcBlocker(int channels) : state_(static_cast<std::size_t>(channels > 0 ? channels : 0), 0.0f) {}

    // audio thread: inputs may be the outputs.
    void process(const float* const* inputs, float* const* outputs, int count) {
        for (std::size_t c = 0; c < state_.size(); ++c) {
            float s = state_[c];
            const float* x = inputs[c];
            float* y = outputs[c];
            for (int i = 0; i < count; ++i) {
                s = 0.997f * s + 0.003f * x[i];
                y[i] = x[i] - s;
            }
            state_[c] = s;
        }
    }

private:
    std::vector<float> state_;
};

}  // namespace plug
