// A linear-phase FIR filter with a symmetric list of odd length, for several
// channels; it delays the signal by half its length (rounded down).
#pragma once

#include <vector>

#include "ferrotone/ChannelBuffers.h"

namespace plug {

class SymmetricFir {
public:
    // `taps` must be symmetric and of odd length; `scale` multiplies every tap.
    SymmetricFir(int channels, const std::vector<float>& taps, int blockLength, float scale = 1.0f);

    // Replaces the list (same length) and keeps the history.
    void setTaps(const std::vector<float>& taps, float scale = 1.0f);

    // audio thread: forgets the past samples.
    void reset() { history_.clear(); }

    int delay() const { return length_ / 2; }
    int length() const { return length_; }

    // audio thread: filters `count` (<= blockLength) samples of every channel;
    // inputs may be the outputs.
    void process(const float* const* inputs, float* const* outputs, int count);

private:
    int channels_;
    int length_;
    int blockLength_;
    std::vector<float> half_;  // first half of the list, centre tap last
    ChannelBuffers history_;   // length - 1 past samples, then room for a block
};

}  // namespace plug
