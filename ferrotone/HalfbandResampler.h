// Doubles and halves the sampling rate with a 119-tap halfband lowpass whose
// centre tap is 0.5 and whose other even-offset taps are 0.
#pragma once

#include "ferrotone/ChannelBuffers.h"

namespace plug {

class HalfbandResampler {
public:
    static constexpr int kTaps = 119;
    static constexpr int kOddTaps = 30;  // taps at offsets 1, 3, ... 59 on each side
    // Odd-offset taps, doubled (the interpolator's gain of two is built in).
    static const float kDoubledTaps[kOddTaps];
    // Delay of the interpolator in output samples and of the decimator in
    // output samples.
    static constexpr int kInterpolatorLatency = 60;
    static constexpr int kDecimatorLatency = 29;

    // The interpolator with `early` starts each pair of outputs with the
    // point between two inputs: the same output one working sample sooner
    // (kInterpolatorLatency - 1).
    static constexpr int kEarlyInterpolatorLatency = kInterpolatorLatency - 1;

    // `blockLength` is the longest input of one interpolate call.
    HalfbandResampler(int channels, int blockLength, bool early = false);

    // audio thread: forgets every past sample.
    void reset();

    // audio thread: `count` inputs give 2 * count outputs at unity gain.
    void interpolate(const float* const* inputs, float* const* outputs, int count);
    // audio thread: `count` (even) inputs give count / 2 outputs.
    void decimate(const float* const* inputs, float* const* outputs, int count);

private:
    int channels_;
    int blockLength_;
    bool early_;
    ChannelBuffers upHistory_;  // 59 past inputs, then room for a block
    // The decimator's input split into even and odd samples, each with 59
    // past samples and room for a block.
    ChannelBuffers downEven_;
    ChannelBuffers downOdd_;
};

}  // namespace plug
