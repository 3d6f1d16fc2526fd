/*
 * Converts one buffer of samples to another rate. configure fixes the step and clears the carried
 * state, outputCapacity sizes the destination, and convert interpolates linearly, keeping the last
 * input sample for the opening ramp of the next call.
 */
#include "padrack/LinearResampler.h"

#include <cmath>

namespace plug {

void LinearResampler::configure(double sourceRate, double destinationRate) {
    sourceRate_ = sourceRate;
    destinationRate_ = destinationRate;
    step_ = 0.0;
    if (sourceRate > 0.0 && destinationRate > 0.0) {
        const double step = sourceRate / destinationRate;
        // Example: 22050 Hz to 44100 Hz gives step 0.5; 8000 Hz to 48000 Hz gives 1/6, which is
        // refused and leaves step_ at 0.
        if (step >= 0.25 && step <= 4.0) step_ = step;
    }
    phase_ = 0.0;
    previousSample_ = 0.0f;
    pending_ = false;
}

int64_t LinearResampler::outputCapacity(int64_t inputCount) const {
    if (step_ <= 0.0 || inputCount <= 0) return 0;
    // The extra frame covers the early start when raising the rate: 3 inputs at step 0.5 allow 7
    // frames, and convert writes 6, at positions -1, -0.5, 0, 0.5, 1 and 1.5.
    return static_cast<int64_t>(std::ceil(static_cast<double>(inputCount) / step_)) + 1;
}

int64_t LinearResampler::convert(const float* input, float* output, int64_t inputCount, int64_t capacity) {
    if (step_ <= 0.0 || !input || !output || inputCount <= 0 || capacity <= 0) return 0;
    const double last = static_cast<double>(inputCount - 1);
    // Raising the rate starts one input sample early, between the previous sample and x[0].
    const double origin = step_ < 1.0 ? -1.0 : 0.0;
    int64_t k = 0;
    double position = origin;
    // Stopping before position reaches `last` keeps input[i + 1] in bounds.
    while (position < last && k < capacity) {
        const double floorPosition = std::floor(position);
        const int64_t i = static_cast<int64_t>(floorPosition);
        const double f = position - floorPosition;
        const long double a = i < 0 ? previousSample_ : input[i];
        const long double b = input[i + 1];
        output[k] = static_cast<float>((1.0L - f) * a + f * b);
        ++k;
        position = origin + static_cast<double>(k) * step_;
    }
    // Where a following call would continue, relative to its first input sample.
    phase_ = position - static_cast<double>(inputCount);
    previousSample_ = input[inputCount - 1];
    pending_ = phase_ < 0.0;
    return k;
}

}  // namespace plug
