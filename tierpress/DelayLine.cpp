/*
 * Delays every channel by a fixed number of samples, using one ring buffer per channel and one
 * read/write position that all channels share. process may run in place, with inputs equal to
 * outputs. A zero delay only moves input to output.
 */
#include "tierpress/DelayLine.h"

#include <algorithm>
#include <cstring>

namespace plug {

DelayLine::DelayLine(int channels, int delaySamples)
    : channels_(std::max(channels, 0)),
      delay_(std::max(delaySamples, 0)),
      buffer_(static_cast<std::size_t>(channels_) * static_cast<std::size_t>(delay_), 0.0f) {}

void DelayLine::reset() { std::fill(buffer_.begin(), buffer_.end(), 0.0f); }

void DelayLine::process(const float* const* inputs, int inputOffset, float* const* outputs,
                        int outputOffset, int count) {
    // With zero delay the samples go straight across; memmove allows the input and output ranges
    // to overlap.
    if (delay_ == 0) {
        for (int c = 0; c < channels_; ++c) {
            const float* in = inputs[c] + inputOffset;
            float* out = outputs[c] + outputOffset;
            if (in != out) std::memmove(out, in, sizeof(float) * static_cast<std::size_t>(std::max(count, 0)));
        }
        return;
    }
    for (int done = 0; done < count;) {
        // Up to the ring's end: the stored samples there leave, the new ones
        // take their place.
        const int piece = std::min(count - done, delay_ - position_);
        for (int c = 0; c < channels_; ++c) {
            float* stored = buffer_.data() + static_cast<std::size_t>(c) * delay_ + position_;
            const float* in = inputs[c] + inputOffset + done;
            float* out = outputs[c] + outputOffset + done;
            // In place, swapping writes the stored samples out and the new ones in without a
            // scratch copy. For example, with delay 3 at position 2, a call for four samples runs
            // as pieces of 1 and 3.
            if (in == out) {
                std::swap_ranges(stored, stored + piece, out);
            } else {
                std::memcpy(out, stored, sizeof(float) * static_cast<std::size_t>(piece));
                std::memcpy(stored, in, sizeof(float) * static_cast<std::size_t>(piece));
            }
        }
        position_ = position_ + piece == delay_ ? 0 : position_ + piece;
        done += piece;
    }
}

}  // namespace plug
