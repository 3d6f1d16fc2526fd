#include "overdrive/ShaperStage.h"

#include <cmath>

#include "tierpress/SoftLimiter.h"

namespace plug {

void GainRamp::setTarget(float target) {
    if (!std::isfinite(target)) return;
    const float steps = std::fabs((target - current_) / kStep);
    // Targets come from a bounded drive range; the cap only keeps the
    // conversion defined.
    stepCount_ = steps < 1.0e9f ? static_cast<int32_t>(steps) : 1000000000;
    signedStep_ = target > current_ ? kStep : -kStep;
    stepIndex_ = 0;
}

ShaperStage::ShaperStage() { ramp_.setTarget(1.0f); }

void ShaperStage::process(float* const* channels, int channelCount, int frames) {
    for (int i = 0; i < frames; ++i) {
        const float drive = ramp_.next();
        for (int c = 0; c < channelCount; ++c) channels[c][i] = softLimit(drive * channels[c][i]);
    }
}

}  // namespace plug
