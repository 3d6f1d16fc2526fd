#include "tierpress/DelayLine.h"

#include <algorithm>
#include <cstring>

namespace plug {

DelayLine::DelayLine(int channels, int delaySamples, int maxStep)
    : channels_(std::max(channels, 0)),
      delay_(std::max(delaySamples, 0)),
      maxStep_(std::max(maxStep, 1)),
      buffer_(static_cast<std::size_t>(channels_) * static_cast<std::size_t>(delay_ + maxStep_), 0.0f) {}

void DelayLine::reset() { std::fill(buffer_.begin(), buffer_.end(), 0.0f); }

void DelayLine::process(const float* const* inputs, int inputOffset, float* const* outputs,
                        int outputOffset, int count) {
    const std::size_t stride = static_cast<std::size_t>(delay_ + maxStep_);
    for (int done = 0; done < count;) {
        const int piece = std::min(count - done, maxStep_);
        const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(piece);
        for (int c = 0; c < channels_; ++c) {
            // Stored samples followed by the new ones; the first `piece` of
            // them leave, the last D stay for the next step.
            float* b = buffer_.data() + static_cast<std::size_t>(c) * stride;
            std::memcpy(b + delay_, inputs[c] + inputOffset + done, bytes);
            std::memcpy(outputs[c] + outputOffset + done, b, bytes);
            std::memmove(b, b + piece, sizeof(float) * static_cast<std::size_t>(delay_));
        }
        done += piece;
    }
}

}  // namespace plug
