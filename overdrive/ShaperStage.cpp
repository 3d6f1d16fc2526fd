/*
 * Soft-clips one or two channels in place, multiplying by a drive held in a GainRamp that is set
 * up to reach its target in steps of kStep and is advanced once per frame. Both loops work on a
 * local copy of the ramp and store it back afterwards, so the drive carries over between calls.
 * processCentred also subtracts what the clip makes of a given offset alone, so an input equal to
 * the offset comes out as exactly 0.
 */
#include "overdrive/ShaperStage.h"

#include <cmath>

#include "dsp/SoftLimiter.h"

namespace plug {

// Non-finite targets are ignored. The step count is the distance in whole kStep steps, truncated,
// and the step index restarts at 0.
void GainRamp::setTarget(float target) {
    if (!std::isfinite(target)) return;
    const float steps = std::fabs((target - current_) / kStep);
    // Targets come from a bounded drive range; the cap only keeps the
    // conversion defined.
    stepCount_ = steps < 1.0e9f ? static_cast<int32_t>(steps) : 1000000000;
    signedStep_ = target > current_ ? kStep : -kStep;
    stepIndex_ = 0;
}

// Every stage starts out heading toward a drive of 1.
ShaperStage::ShaperStage() { ramp_.setTarget(1.0f); }

void ShaperStage::process(float* const* channels, int channelCount, int frames) {
    // A local ramp cannot alias the audio buffers, so it stays in registers.
    GainRamp ramp = ramp_;
    // Channel counts other than 1 or 2 leave both the samples and the ramp unchanged.
    if (channelCount == 2) {
        float* left = channels[0];
        float* right = channels[1];
        for (int i = 0; i < frames; ++i) {
            // One drive value per frame, shared by both channels.
            const float drive = ramp.next();
            left[i] = softLimit(drive * left[i]);
            right[i] = softLimit(drive * right[i]);
        }
    } else if (channelCount == 1) {
        float* samples = channels[0];
        for (int i = 0; i < frames; ++i) samples[i] = softLimit(ramp.next() * samples[i]);
    }
    ramp_ = ramp;
}

void ShaperStage::processCentred(float* const* channels, int channelCount, int frames, float offset) {
    // With the ramp at rest, the clipped offset is computed once for the whole call.
    if (!ramp_.isMoving()) {
        const float drive = ramp_.current();
        const float rest = softLimit(drive * offset);
        if (channelCount == 2) {
            float* left = channels[0];
            float* right = channels[1];
            for (int i = 0; i < frames; ++i) {
                left[i] = softLimit(drive * left[i]) - rest;
                right[i] = softLimit(drive * right[i]) - rest;
            }
        } else if (channelCount == 1) {
            float* samples = channels[0];
            for (int i = 0; i < frames; ++i) samples[i] = softLimit(drive * samples[i]) - rest;
        }
        return;
    }
    // While the drive moves, the clipped offset is recomputed each frame with that frame's drive,
    // so the subtraction still cancels it exactly.
    GainRamp ramp = ramp_;
    if (channelCount == 2) {
        float* left = channels[0];
        float* right = channels[1];
        for (int i = 0; i < frames; ++i) {
            const float drive = ramp.next();
            const float rest = softLimit(drive * offset);
            left[i] = softLimit(drive * left[i]) - rest;
            right[i] = softLimit(drive * right[i]) - rest;
        }
    } else if (channelCount == 1) {
        float* samples = channels[0];
        for (int i = 0; i < frames; ++i) {
            const float drive = ramp.next();
            samples[i] = softLimit(drive * samples[i]) - softLimit(drive * offset);
        }
    }
    ramp_ = ramp;
}

}  // namespace plug
