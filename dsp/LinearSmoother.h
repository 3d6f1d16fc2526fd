// Moves a value in equal steps to a new target over a fixed number of
// samples, so that a changed gain sweeps instead of jumping at a block edge
// (zipper noise). A value at rest costs one comparison per call.
#pragma once

namespace plug {

class LinearSmoother {
public:
    // Sized when the engine is built: `rampSamples` samples per change (at
    // least 1) and the value to start from.
    explicit LinearSmoother(int rampSamples = 1, float value = 0.0f) { configure(rampSamples, value); }

    void configure(int rampSamples, float value) {
        rampSamples_ = rampSamples > 0 ? rampSamples : 1;
        reset(value);
    }

    // Jumps to `value` at once (a new engine, a program load).
    void reset(float value) {
        current_ = target_ = value;
        step_ = 0.0f;
        remaining_ = 0;
    }

    // audio thread: the value moves from where it is now to `target` over
    // the ramp length; an unchanged target leaves a running ramp alone.
    void setTarget(float target) {
        if (target == target_) return;
        target_ = target;
        remaining_ = rampSamples_;
        step_ = (target_ - current_) / static_cast<float>(rampSamples_);
    }

    // audio thread: the value for the next sample.
    float next() {
        if (remaining_ == 0) return current_;
        if (--remaining_ == 0) {
            current_ = target_;
        } else {
            current_ += step_;
        }
        return current_;
    }

    // audio thread: multiplies `count` samples by the moving value.
    void applyGain(float* samples, int count) {
        if (remaining_ == 0) {
            const float g = current_;
            for (int i = 0; i < count; ++i) samples[i] *= g;
            return;
        }
        for (int i = 0; i < count; ++i) samples[i] *= next();
    }

    bool isMoving() const { return remaining_ != 0; }
    float current() const { return current_; }
    float target() const { return target_; }

private:
    float current_ = 0.0f;
    float target_ = 0.0f;
    float step_ = 0.0f;
    int rampSamples_ = 1;
    int remaining_ = 0;
};

}  // namespace plug
