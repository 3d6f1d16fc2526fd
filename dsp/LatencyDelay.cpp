/*
 * Implements the delay as one ring per channel, twice the maximum delay long, with a read position
 * trailing the write position by the delay. Both positions advance together, so the stored audio
 * survives a delay change. Block processing copies in pieces that never wrap either position. A
 * maximum of zero leaves no ring, and the delay becomes a plain copy.
 */
#include "dsp/LatencyDelay.h"

#include <algorithm>
#include <cstring>

namespace plug {

LatencyDelay::LatencyDelay(int channels, int maxDelaySamples)
    : channels_(std::max(channels, 0)),
      maxDelay_(std::max(maxDelaySamples, 0)),
      ringSize_(2 * maxDelay_),
      writePos_(maxDelay_),
      readPos_(0),
      delay_(maxDelay_),
      ring_(static_cast<std::size_t>(channels_) * static_cast<std::size_t>(ringSize_), 0.0f) {}

void LatencyDelay::setDelay(int delaySamples) {
    delay_ = std::min(std::max(delaySamples, 0), maxDelay_);
    // Only the read position moves. E.g. with a maximum of 4 (ring 8), write at 4 and delay 1,
    // read = (4 + 8 − 1) % 8 = 3.
    if (ringSize_ > 0) readPos_ = (writePos_ + ringSize_ - delay_) % ringSize_;
}

// Positions are kept, so the delay stays the same; only the stored audio is silenced.
void LatencyDelay::reset() { std::fill(ring_.begin(), ring_.end(), 0.0f); }

void LatencyDelay::process(const float* const* inputs, float* const* outputs, int count) {
    if (ringSize_ == 0) {
        for (int c = 0; c < channels_; ++c)
            if (inputs[c] != outputs[c] && count > 0)
                std::memmove(outputs[c], inputs[c], sizeof(float) * static_cast<std::size_t>(count));
        return;
    }
    int done = 0;
    while (done < count) {
        // A piece never longer than the maximum delay cannot overwrite the
        // stored samples it still has to read, so in-place use is safe.
        int piece = std::min(count - done, maxDelay_);
        // Each piece is cut at the ring's end for both positions, so every memcpy is one
        // contiguous run.
        piece = std::min(piece, ringSize_ - writePos_);
        piece = std::min(piece, ringSize_ - readPos_);
        const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(piece);
        for (int c = 0; c < channels_; ++c) {
            float* ring = ring_.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(ringSize_);
            // Write comes before read: with delay 0 the read position equals the write position
            // and returns the sample just stored.
            std::memcpy(ring + writePos_, inputs[c] + done, bytes);
            std::memcpy(outputs[c] + done, ring + readPos_, bytes);
        }
        writePos_ = (writePos_ + piece) % ringSize_;
        readPos_ = (readPos_ + piece) % ringSize_;
        done += piece;
    }
}

void LatencyDelay::processFrame(const float* input, float* output) {
    if (ringSize_ == 0) {
        for (int c = 0; c < channels_; ++c) output[c] = input[c];
        return;
    }
    for (int c = 0; c < channels_; ++c) {
        float* ring = ring_.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(ringSize_);
        // Writing first lets a zero delay pass the sample straight through, and it also lets input
        // and output be the same array.
        ring[writePos_] = input[c];
        output[c] = ring[readPos_];
    }
    writePos_ = (writePos_ + 1) % ringSize_;
    readPos_ = (readPos_ + 1) % ringSize_;
}

}  // namespace plug
