// The soft-clipping stage of the overdrive: a drive factor that glides to its
// target, followed by the soft-limiter curve.
#pragma once

#include <cstdint>

namespace plug {

// A value that moves towards its target by 0.01 per request and may stop
// short of it by less than one step.
class GainRamp {
public:
    static constexpr float kStep = 0.01f;

    void setTarget(float target);
    // Advances by at most one step, then answers the current value.
    float next() {
        if (stepIndex_ < stepCount_) {
            ++stepIndex_;
            current_ += signedStep_;
        }
        return current_;
    }
    float current() const { return current_; }
    bool isMoving() const { return stepIndex_ < stepCount_; }
    // Takes every step that is left at once.
    void finish() {
        current_ += signedStep_ * static_cast<float>(stepCount_ - stepIndex_);
        stepIndex_ = stepCount_;
    }

private:
    float current_ = 0.0f;
    float signedStep_ = kStep;
    int32_t stepIndex_ = 0;
    int32_t stepCount_ = 0;
};

class ShaperStage {
public:
    // A new stage fades in: its drive ramps from 0 to 1.
    ShaperStage();

    void setDrive(float factor) { ramp_.setTarget(factor); }
    // The drive jumps to where its ramp would stop.
    void settle() { ramp_.finish(); }
    const GainRamp& ramp() const { return ramp_; }

    // Shapes `frames` samples of one or two channels in place. The ramp
    // advances once per frame and every channel of the frame gets the same drive.
    void process(float* const* channels, int channelCount, int frames);
    // The same for a signal that carries `offset` on top of its audio: what
    // the curve makes of the offset alone at the same drive is taken away, so
    // silence gives exactly 0 however the drive moves, and only the asymmetry
    // the offset gives the clipping stays.
    void processCentred(float* const* channels, int channelCount, int frames, float offset);

private:
    GainRamp ramp_;
};

}  // namespace plug
