// One-pole DC remover: subtracts a slowly following average from the signal.
#pragma once

namespace plug {

class DcBlocker {
public:
    // `keep` weights the old average, `take` the new sample.
    DcBlocker(float keep, float take) : keep_(keep), take_(take) {}

    // Processes one or two channels in place, frame by frame so the two
    // recursions overlap.
    void process(float* const* channels, int channelCount, int frames) {
        if (channelCount == 2) {
            float s0 = state_[0], s1 = state_[1];
            float* c0 = channels[0];
            float* c1 = channels[1];
            for (int i = 0; i < frames; ++i) {
                s0 = keep_ * s0 + take_ * c0[i];
                s1 = keep_ * s1 + take_ * c1[i];
                c0[i] -= s0;
                c1[i] -= s1;
            }
            state_[0] = s0;
            state_[1] = s1;
        } else if (channelCount == 1) {
            float s = state_[0];
            float* c = channels[0];
            for (int i = 0; i < frames; ++i) {
                s = keep_ * s + take_ * c[i];
                c[i] -= s;
            }
            state_[0] = s;
        }
    }

private:
    float keep_;
    float take_;
    float state_[2] = {0.0f, 0.0f};
};

}  // namespace plug
