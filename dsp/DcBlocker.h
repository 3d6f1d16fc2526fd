// One-pole DC remover: subtracts a slowly following average from every
// channel (average = keep * average + take * sample).
#pragma once

#include <cstddef>
#include <vector>

namespace plug {

class DcBlocker {
public:
    // Sized for `channels` channels when the engine is built.
    DcBlocker(int channels, float keep, float take)
        : keep_(keep), take_(take), state_(static_cast<std::size_t>(channels > 0 ? channels : 0), 0.0f) {}

    // audio thread: the first `channelCount` channels (at most the built
    // count); the outputs may be the inputs. Pairs of channels run in one loop
    // so the two recursions overlap.
    void process(const float* const* inputs, float* const* outputs, int channelCount, int frames) {
        const int channels = channelCount < static_cast<int>(state_.size()) ? channelCount
                                                                             : static_cast<int>(state_.size());
        int c = 0;
        for (; c + 1 < channels; c += 2) {
            float s0 = state_[static_cast<std::size_t>(c)], s1 = state_[static_cast<std::size_t>(c + 1)];
            const float* x0 = inputs[c];
            const float* x1 = inputs[c + 1];
            float* y0 = outputs[c];
            float* y1 = outputs[c + 1];
            for (int i = 0; i < frames; ++i) {
                s0 = keep_ * s0 + take_ * x0[i];
                s1 = keep_ * s1 + take_ * x1[i];
                y0[i] = x0[i] - s0;
                y1[i] = x1[i] - s1;
            }
            state_[static_cast<std::size_t>(c)] = s0;
            state_[static_cast<std::size_t>(c + 1)] = s1;
        }
        if (c < channels) {
            float s = state_[static_cast<std::size_t>(c)];
            const float* x = inputs[c];
            float* y = outputs[c];
            for (int i = 0; i < frames; ++i) {
                s = keep_ * s + take_ * x[i];
                y[i] = x[i] - s;
            }
            state_[static_cast<std::size_t>(c)] = s;
        }
    }

    void process(float* const* channels, int channelCount, int frames) {
        process(channels, channels, channelCount, frames);
    }

    // audio thread: forgets the average of every channel.
    void reset() {
        for (float& s : state_) s = 0.0f;
    }

private:
    float keep_;
    float take_;
    std::vector<float> state_;
};

}  // namespace plug
