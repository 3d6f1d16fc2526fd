// The look-ahead output limiter of the tape path: a gain that ramps down over
// the look-ahead window before a peak reaches the output, holds, and releases
// at a rate chosen from how often the signal went over the threshold and from
// the rates remembered at each gain level. A hard ceiling follows.
#pragma once

#include <array>
#include <vector>

#include "ferrotone/ChannelBuffers.h"

namespace plug {

class OutputLimiter {
public:
    static constexpr int kRateTableSize = 128;
    static constexpr int kMemoryBins = 20;

    OutputLimiter(int channels, int workingRate);

    // The signal comes out windowLength() - 1 samples late.
    int windowLength() const { return window_; }
    int delay() const { return window_ - 1; }
    float gain() const { return gain_; }

    // audio thread: back to the state at creation (unity gain, nothing
    // remembered, an empty look-ahead window).
    void reset();

    // audio thread: inputs may be the outputs.
    void process(const float* const* inputs, float* const* outputs, int count);

    // Release-memory bin of a gain scaled by the bin count, always inside the
    // table (a gain of exactly 0 would otherwise give bin -1).
    static int memoryBin(float scaledGain);

private:
    void startRelease();
    void clearMemory();

    int channels_;
    float samplesPerMs_;
    int window_;
    float windowStep_;  // 1 / (window - 1)
    float densityCoefficient_;
    float approachCoefficient_;  // 2 ms
    float rateCoefficient_;      // 35 ms
    int binTimeout_;
    std::array<float, kRateTableSize> initialRate_;
    std::array<float, kRateTableSize> targetRate_;
    std::array<float, kMemoryBins> memoryRate_{};
    std::array<int, kMemoryBins> memoryTimeout_{};

    float gain_ = 1.0f;
    float attackStep_ = 0.0f;
    float attackPeak_ = 0.0f;
    int attackCounter_ = -1;
    int holdCounter_ = -1;
    bool releasing_ = false;
    bool holding_ = false;
    bool attacking_ = false;
    int oversCount_ = 0;
    int windowCount_ = 0;
    float oversDensity_ = 0.0f;
    float releaseRate_ = 0.0f;
    float releaseTarget_ = 0.0f;
    float smoothing_ = 0.0f;
    float predictedLevel_ = 0.0f;
    int rateIndex_ = 0;

    ChannelBuffers ring_;
    int ringPos_ = 0;
    std::vector<float> frame_;
};

}  // namespace plug
