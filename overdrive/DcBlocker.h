// One-pole DC remover: subtracts a slowly following average from the signal.
#pragma once

namespace plug {

class DcBlocker {
public:
    // `keep` weights the old average, `take` the new sample.
    DcBlocker(float keep, float take) : keep_(keep), take_(take) {}

    // Processes one channel (0 or 1) in place.
    void process(float* samples, int frames, int channel) {
        float s = state_[channel];
        for (int i = 0; i < frames; ++i) {
            s = keep_ * s + take_ * samples[i];
            samples[i] -= s;
        }
        state_[channel] = s;
    }

    float state(int channel) const { return state_[channel]; }

private:
    float keep_;
    float take_;
    float state_[2] = {0.0f, 0.0f};
};

}  // namespace plug
