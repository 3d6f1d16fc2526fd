// One complete tape signal path: input gain, pre-emphasis, band-limited
// harmonic saturation, de-emphasis, high-frequency adjustment, DC removal and
// the look-ahead output limiter. With oversampling it runs at twice the host
// rate (host rates up to 48 kHz) between a halfband interpolator and decimator.
#pragma once

#include <memory>

#include "ferrotone/ChannelBuffers.h"
#include "dsp/DcBlocker.h"
#include "ferrotone/HalfbandResampler.h"
#include "ferrotone/HarmonicSaturator.h"
#include "ferrotone/OutputLimiter.h"
#include "ferrotone/SymmetricFir.h"
#include "ferrotone/TapeFilterSet.h"
#include "dsp/LatencyDelay.h"
#include "dsp/LinearSmoother.h"

namespace plug {

class TapeChannel {
public:
    TapeChannel(int channels, int hostRate, int blockLength, bool oversample);

    // Length of the ramp a changed gain or high-frequency amount takes.
    static constexpr double kRampSeconds = 0.005;

    // audio thread, between process calls.
    // Combined input gain = input gain x drive (both linear).
    void setInputGain(float gain);
    void setDrive(float gain);
    // 0..1: the saturator's third-order share grows from 0.25 to 0.49.
    void setShape(float shape);
    // Linear amount of the high band added to the signal (0 = none).
    void setHighFrequencyAdjust(float amount);
    // 0 = 15 ips, 1 = 30 ips: chooses the emphasis curves.
    void setSpeed(int speed);

    int channelCount() const { return channels_; }
    int workingRate() const { return workingRate_; }
    bool oversampled() const { return resampler_ != nullptr; }
    float combinedGain() const { return inputGain_ * drive_; }
    // Delay from input to output in host samples.
    int latency() const;

    // audio thread: forgets the past signal (filters, delays, envelope,
    // limiter), so that a path left idle starts from a clean state.
    void reset();

    // audio thread: n <= blockLength host samples; inputs may be the outputs.
    void process(const float* const* inputs, float* const* outputs, int n);

private:
    int channels_;
    int blockLength_;
    int workingRate_;
    int workBlock_;
    int lookAhead_;
    float inputGain_ = 2.0f;
    float drive_ = 1.0f;
    int speed_ = 0;
    LinearSmoother gain_;
    LinearSmoother highFrequencyAdjust_;
    // Settings made before the first call after creation or a reset take
    // effect at once; later ones ramp.
    bool ramping_ = false;

    TapeFilterSet filters_;
    SymmetricFir preEmphasis_;
    SymmetricFir bandLimit_;
    SymmetricFir postFilter_;  // carries the harmonics' factor of three
    SymmetricFir deEmphasis_;
    SymmetricFir highBand_;
    HarmonicSaturator saturator_;
    LatencyDelay dryDelay_;
    LatencyDelay saturatedDryDelay_;
    LatencyDelay highBandDelay_;
    DcBlocker dcBlocker_;
    OutputLimiter limiter_;
    std::unique_ptr<HalfbandResampler> resampler_;

    ChannelBuffers signal_;     // working rate
    ChannelBuffers harmonics_;  // working rate
    ChannelBuffers highBandOut_;
    ChannelBuffers hostRate_;  // decimated signal when oversampling
};

}  // namespace plug
