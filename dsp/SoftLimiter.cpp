/*
 * Runs the per-sample soft-limit curve over every channel of a block; nothing is kept between
 * samples or between calls.
 */
#include "dsp/SoftLimiter.h"

namespace plug {

void SoftLimiter::process(const float* const* inputs, float* const* outputs, int count) const {
    for (int c = 0; c < channels_; ++c) {
        const float* in = inputs[c];
        float* out = outputs[c];
        // Each output sample depends only on the input sample at the same index, so in-place use
        // (out == in) gives the same result.
        for (int i = 0; i < count; ++i) out[i] = softLimit(in[i]);
    }
}

}  // namespace plug
