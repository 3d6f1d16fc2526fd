/*
 * Runs one tape signal path over a set of channels, either at the host rate or at twice the host
 * rate between a halfband interpolator and decimator. The constructor derives the working rate,
 * the work block, a one-millisecond look-ahead and every filter and delay from a TapeFilterSet for
 * that rate. Its initialisers depend on one another in declaration order. process moves a block
 * through gain, a dry path and a harmonics path delayed to line up, their sum, an added high band,
 * then decimation, DC removal and the limiter. The setters only move smoother targets or swap
 * emphasis taps, and latency() adds the same delays in host samples.
 */
#include "ferrotone/TapeChannel.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace plug {

namespace {

// Oversampling is granted only up to this host rate: 44100 runs at 88200, while 96000 stays at
// 96000 even when oversampling is asked for.
constexpr int kMaxOversampledHostRate = 48000;
constexpr float kHarmonicsGain = 3.0f;

int workingRateFor(int hostRate, bool oversample) {
    return oversample && hostRate <= kMaxOversampledHostRate ? 2 * hostRate : hostRate;
}

// Delay of the dry path that keeps it aligned with the emphasised and
// band-limited harmonics source.
int emphasisDelay(const TapeFilterSet& filters) {
    // Every list is symmetric and of odd length, so its delay is its length halved with the
    // remainder dropped; in the 44.1 kHz band the emphasis list has 7 taps and the band limit 11,
    // giving 3 + 5 = 8 samples.
    return filters.emphasisLength() / 2 + filters.bandLimitLength() / 2;
}

// The model's delay at the working rate.
int modelDelay(const TapeFilterSet& filters, int lookAhead) {
    // The emphasis delay counts twice because the dry signal passes both dryDelay_ and
    // saturatedDryDelay_; at 44.1 kHz without oversampling this is 3 + 2 × 8 + 44 = 63 samples.
    return filters.highBandLength() / 2 + 2 * emphasisDelay(filters) + lookAhead;
}

// With an odd model delay the interpolator runs one working sample early, so
// that the path's delay is a whole number of host samples.
bool earlyInterpolator(const TapeFilterSet& filters, int lookAhead) {
    return (modelDelay(filters, lookAhead) + HalfbandResampler::kInterpolatorLatency) % 2 != 0;
}

// A delay of `samples` whose ring is at least a block long, so that a block
// moves through it in one or two copies.
LatencyDelay makeDelay(int channels, int samples, int blockLength) {
    LatencyDelay delay(channels, std::max(samples, blockLength));
    delay.setDelay(samples);
    return delay;
}

}  // namespace

TapeChannel::TapeChannel(int channels, int hostRate, int blockLength, bool oversample)
    : channels_(std::max(channels, 1)),
      blockLength_(std::max(blockLength, 1)),
      workingRate_(workingRateFor(hostRate, oversample)),
      workBlock_(workingRate_ == hostRate ? blockLength_ : 2 * blockLength_),
      lookAhead_(std::max(workingRate_ / 1000, 1)),
      filters_(workingRate_),
      preEmphasis_(channels_, filters_.taps(TapeFilter::kPreEmphasis15), workBlock_),
      bandLimit_(channels_, filters_.taps(TapeFilter::kBandLimit), workBlock_),
      postFilter_(channels_, filters_.taps(TapeFilter::kPostFilter), workBlock_, kHarmonicsGain),
      deEmphasis_(channels_, filters_.taps(TapeFilter::kDeEmphasis15), workBlock_),
      highBand_(channels_, filters_.taps(TapeFilter::kHighBand), workBlock_),
      saturator_(channels_, workingRate_, workBlock_, lookAhead_),
      dryDelay_(makeDelay(channels_, emphasisDelay(filters_), workBlock_)),
      saturatedDryDelay_(makeDelay(channels_, emphasisDelay(filters_), workBlock_)),
      highBandDelay_(makeDelay(channels_, filters_.highBandLength() / 2, workBlock_)),
      dcBlocker_(channels_, 0.997f, 0.003f),
      limiter_(channels_, workingRate_),
      signal_(channels_, workBlock_),
      harmonics_(channels_, workBlock_),
      highBandOut_(channels_, workBlock_),
      hostRate_(channels_, workingRate_ == hostRate ? 0 : blockLength_) {
    // At 88200 Hz the 5 ms ramp is 441 samples; at 44100 Hz, 220.5 + 0.5 truncates to 221.
    const int rampSamples = std::max(1, static_cast<int>(workingRate_ * kRampSeconds + 0.5));
    gain_.configure(rampSamples, inputGain_ * drive_);
    highFrequencyAdjust_.configure(rampSamples, 0.0f);
    if (workingRate_ != hostRate) {
        // The interpolator's early setting follows the parity of model delay plus interpolator
        // latency, so latency() can halve the sum without losing a sample.
        resampler_.reset(new HalfbandResampler(channels_, blockLength_, earlyInterpolator(filters_, lookAhead_)));
    }
}

void TapeChannel::setInputGain(float gain) {
    inputGain_ = gain;
    // The smoother follows the product, so changing either gain or drive ramps the combined gain.
    gain_.setTarget(inputGain_ * drive_);
}

void TapeChannel::setDrive(float gain) {
    drive_ = gain;
    gain_.setTarget(inputGain_ * drive_);
}

void TapeChannel::setShape(float shape) {
    shape = std::min(std::max(shape, 0.0f), 1.0f);
    // A shape of 0.5 maps to 0.25 + 0.12 = 0.37; values outside 0..1 are clamped first.
    saturator_.setShape(0.25f + 0.24f * shape);
}

void TapeChannel::setHighFrequencyAdjust(float amount) { highFrequencyAdjust_.setTarget(amount); }

void TapeChannel::setSpeed(int speed) {
    // Any nonzero speed counts as 1. In every band the 15 and 30 ips emphasis lists have the same
    // length, so swapping taps leaves emphasisDelay and latency() unchanged.
    speed_ = speed != 0 ? 1 : 0;
    preEmphasis_.setTaps(filters_.taps(speed_ ? TapeFilter::kPreEmphasis30 : TapeFilter::kPreEmphasis15));
    deEmphasis_.setTaps(filters_.taps(speed_ ? TapeFilter::kDeEmphasis30 : TapeFilter::kDeEmphasis15));
}

int TapeChannel::latency() const {
    const int model = modelDelay(filters_, lookAhead_);
    if (!resampler_) return limiter_.delay() + model;
    const int interpolator = earlyInterpolator(filters_, lookAhead_) ? HalfbandResampler::kEarlyInterpolatorLatency
                                                                     : HalfbandResampler::kInterpolatorLatency;
    // Model and interpolator delays are in working samples, so their sum is halved into host
    // samples; the early interpolator keeps that sum even, and the decimator's latency is added
    // after the division.
    return limiter_.delay() + (model + interpolator) / 2 + HalfbandResampler::kDecimatorLatency;
}

void TapeChannel::reset() {
    if (resampler_) resampler_->reset();
    preEmphasis_.reset();
    bandLimit_.reset();
    postFilter_.reset();
    deEmphasis_.reset();
    highBand_.reset();
    saturator_.reset();
    dryDelay_.reset();
    saturatedDryDelay_.reset();
    highBandDelay_.reset();
    limiter_.reset();
    // Clearing this makes the next process call jump both smoothers to their targets instead of
    // ramping from stale values.
    ramping_ = false;
}

void TapeChannel::process(const float* const* inputs, float* const* outputs, int n) {
    // Frames past blockLength_ are neither read nor written.
    n = std::min(n, blockLength_);
    if (n <= 0) return;
    // k counts working-rate samples: two per host sample when oversampling.
    const int k = resampler_ ? 2 * n : n;
    if (!ramping_) {
        gain_.reset(gain_.target());
        highFrequencyAdjust_.reset(highFrequencyAdjust_.target());
        ramping_ = true;
    }
    float* const* signal = signal_.channels();
    float* const* harmonics = harmonics_.channels();

    if (resampler_) {
        resampler_->interpolate(inputs, signal, n);
    } else {
        for (int c = 0; c < channels_; ++c)
            std::memcpy(signal[c], inputs[c], sizeof(float) * static_cast<std::size_t>(n));
    }
    // Each ramp step is taken once per sample index and shared by every channel, so the channels
    // stay matched while the gain moves.
    if (gain_.isMoving()) {
        for (int i = 0; i < k; ++i) {
            const float g = gain_.next();
            for (int c = 0; c < channels_; ++c) signal[c][i] *= g;
        }
    } else {
        const float gain = gain_.current();
        for (int c = 0; c < channels_; ++c)
            for (int i = 0; i < k; ++i) signal[c][i] *= gain;
    }

    // The pre-emphasised copy goes to harmonics, leaving signal as the gained input for the dry
    // path.
    preEmphasis_.process(signal, harmonics, k);
    bandLimit_.process(harmonics, harmonics, k);
    // The dry path waits emphasisDelay samples, the centre delay of the pre-emphasis plus
    // band-limit filters, so it lines up with the harmonics source.
    dryDelay_.process(signal, signal, k);
    saturator_.process(signal, harmonics, k);
    // The post filter has the band limit's length and the de-emphasis the emphasis length, so this
    // second emphasisDelay matches the filters the harmonics still pass through.
    saturatedDryDelay_.process(signal, signal, k);
    postFilter_.process(harmonics, harmonics, k);
    deEmphasis_.process(harmonics, harmonics, k);
    for (int c = 0; c < channels_; ++c)
        for (int i = 0; i < k; ++i) signal[c][i] += harmonics[c][i];

    float* const* high = highBandOut_.channels();
    // The high band is taken from the combined signal, and the signal itself waits half the high
    // band's length so the two add in phase.
    highBand_.process(signal, high, k);
    highBandDelay_.process(signal, signal, k);
    if (highFrequencyAdjust_.isMoving()) {
        for (int i = 0; i < k; ++i) {
            const float h = highFrequencyAdjust_.next();
            for (int c = 0; c < channels_; ++c) signal[c][i] += h * high[c][i];
        }
    } else {
        const float h = highFrequencyAdjust_.current();
        for (int c = 0; c < channels_; ++c)
            for (int i = 0; i < k; ++i) signal[c][i] += h * high[c][i];
    }

    float* const* result = signal;
    if (resampler_) {
        result = hostRate_.channels();
        // Decimation turns k working samples back into n host samples in hostRate_, which is why
        // the DC blocker and limiter take n.
        resampler_->decimate(signal, result, k);
    }
    dcBlocker_.process(result, result, channels_, n);
    // The input was copied or interpolated into signal_ at the start, so outputs may be the same
    // buffers as inputs.
    limiter_.process(result, outputs, n);
}

}  // namespace plug
