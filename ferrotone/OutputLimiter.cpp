/*
 * Works one sample frame at a time: the scaled input's channel peak feeds an overs density and the
 * attack and hold tests, and the frame enters a ring and comes back window - 1 samples later,
 * scaled by the gain of that moment, before a hard ceiling. The gain ramps down linearly in an
 * attack, stays put in a hold, and releases at a table rate chosen by overs density, lowered to a
 * rate remembered at the current gain. Counters are tested for zero before they are decremented.
 */
#include "ferrotone/OutputLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace plug {

namespace {

// The input is scaled down by about 6 dB before the tests and back up by kMakeUp at the output;
// 0.5012 × 1.995262 ≈ 1.00003.
constexpr float kInputScale = 0.5012f;
constexpr float kThreshold = 0.501187f;      // -6 dB
constexpr float kHoldThreshold = 0.486968f;  // -6.25 dB
constexpr float kMakeUp = 1.995262f;         // +6 dB
constexpr float kCeilingKnee = 0.56234f;
// Above the knee the ceiling curve is a straight line up to 1.0, sampled at
// most 0.9999 of the way: the identity up to this ceiling, then flat.
constexpr float kCeiling = kCeilingKnee + (1.0f - kCeilingKnee) * 0.9999f;
// Applied after the ceiling at kCeiling ≈ 0.99996, so no output exceeds about 0.9997 in magnitude.
constexpr float kOutputTrim = 0.99974f;
constexpr float kRateFactor = 1.15f;
constexpr float kGainLimit = 0.9999f;

// Two milliseconds of look-ahead, never shorter than two samples.
int windowFor(int workingRate) { return std::max(2, 2 * (workingRate / 1000)); }

}  // namespace

// At 48000 Hz the window is 2 × 48 = 96 samples, so windowStep is 1/95; at 44100 Hz, 44100 / 1000
// truncates to 44, giving 88.
OutputLimiter::OutputLimiter(int channels, int workingRate)
    : channels_(channels > 0 ? channels : 0),
      samplesPerMs_(static_cast<float>(workingRate) / 1000.0f),
      window_(windowFor(workingRate)),
      ring_(channels, windowFor(workingRate)),
      frame_(static_cast<std::size_t>(channels_), 0.0f) {
    const double s = samplesPerMs_;
    windowStep_ = 1.0f / static_cast<float>(window_ - 1);
    densityCoefficient_ = static_cast<float>(std::exp(-window_ * 0.011111111 / (20.0 * s)));
    approachCoefficient_ = static_cast<float>(std::exp(-1.0 / (2.0 * s)));
    rateCoefficient_ = static_cast<float>(std::exp(-1.0 / (35.0 * s)));
    smoothing_ = rateCoefficient_;
    // Bin timeout of 500 ms plus one sample: 24001 at 48 samples per ms.
    binTimeout_ = static_cast<int>(std::floor(samplesPerMs_ * 500.0f + 1.0f));
    // Rates are per millisecond and are made per sample in startRelease by kRateFactor /
    // samplesPerMs. Indices 0 to 5 use the fastest rate; above that, each table falls linearly
    // toward its value at index 127.
    for (int i = 0; i < kRateTableSize; ++i) {
        const double t = i / 127.0;
        const bool fastest = i <= 5;
        initialRate_[static_cast<std::size_t>(i)] =
            fastest ? 0.0125f : static_cast<float>((1.0 - t) * 0.00952381 + t * 0.00028571428);
        targetRate_[static_cast<std::size_t>(i)] =
            fastest ? 0.0125f : static_cast<float>((1.0 - t) * 0.0007142857 + t * 0.0002);
    }
}

int OutputLimiter::memoryBin(float scaledGain) {
    const float bin = std::floor(scaledGain);
    // NaN and negatives go to bin 0 and anything from 19 up to bin 19: a gain of 0.5 scaled by 20
    // gives bin 10.
    if (!(bin >= 0.0f)) return 0;
    return bin >= kMemoryBins - 1 ? kMemoryBins - 1 : static_cast<int>(bin);
}

void OutputLimiter::clearMemory() {
    memoryRate_.fill(0.0f);
    memoryTimeout_.fill(0);
}

void OutputLimiter::reset() {
    clearMemory();
    gain_ = 1.0f;
    attackStep_ = 0.0f;
    attackPeak_ = 0.0f;
    attackCounter_ = -1;
    holdCounter_ = -1;
    releasing_ = holding_ = attacking_ = false;
    oversCount_ = windowCount_ = 0;
    oversDensity_ = 0.0f;
    releaseRate_ = releaseTarget_ = 0.0f;
    smoothing_ = rateCoefficient_;
    predictedLevel_ = 0.0f;
    rateIndex_ = 0;
    ring_.clear();
    ringPos_ = 0;
    std::fill(frame_.begin(), frame_.end(), 0.0f);
}

void OutputLimiter::startRelease() {
    holding_ = false;
    holdCounter_ = -1;
    releasing_ = true;
    // Density picks the table row, clamped to 0..127: a density of 0.1 gives floor(33.792) = 33.
    rateIndex_ = std::min(static_cast<int>(std::floor(oversDensity_ * 337.92f)), kRateTableSize - 1);
    rateIndex_ = std::max(rateIndex_, 0);
    const float perSample = kRateFactor / samplesPerMs_;
    releaseRate_ = initialRate_[static_cast<std::size_t>(rateIndex_)] * perSample;
    const float remembered = memoryRate_[static_cast<std::size_t>(memoryBin(gain_ * 20.0f))];
    // A zero entry means the bin is empty; otherwise the slower of the table rate and the rate
    // remembered at this gain is used.
    if (remembered != 0.0f && remembered < releaseRate_) releaseRate_ = remembered;
    smoothing_ = rateCoefficient_;
    releaseTarget_ = targetRate_[static_cast<std::size_t>(rateIndex_)] * perSample;
}

void OutputLimiter::process(const float* const* inputs, float* const* outputs, int count) {
    const float w = windowStep_;
    const float W = static_cast<float>(window_);
    for (int i = 0; i < count; ++i) {
        float level = 0.0f;
        for (int c = 0; c < channels_; ++c) {
            const float x = inputs[c][i] * kInputScale;
            frame_[static_cast<std::size_t>(c)] = x;
            level = std::max(level, std::fabs(x));
        }
        // Each time windowCount passes window, the density takes one step of a one-pole average of
        // whether any sample in that stretch was over the threshold, weighted 0.9 above 48 samples
        // per ms.
        if (level >= kThreshold) ++oversCount_;
        if (windowCount_ > window_) {
            float overs = 0.0f;
            if (oversCount_ != 0)
                overs = (1.0f - densityCoefficient_) * (samplesPerMs_ > 48.0f ? 0.9f : 1.0f);
            oversDensity_ = overs + densityCoefficient_ * oversDensity_;
            oversCount_ = 0;
            windowCount_ = 0;
        }
        ++windowCount_;

        // The tests below judge the level after the gain. During an attack
        // they refer it to the gain the attack started from, so a louder
        // peak than the one that started it is recognised.
        float tested = level * gain_;
        if (releasing_) {
            predictedLevel_ = level * (gain_ + W * releaseRate_);
        } else if (attacking_) {
            tested = level * (gain_ + static_cast<float>(window_ - attackCounter_) * attackStep_ * w);
        } else if (holding_) {
            predictedLevel_ = level * (gain_ + static_cast<float>(window_ - holdCounter_ + 1) * releaseRate_);
        }

        // A level near the threshold after a gain already below 0.95 freezes the gain for a window
        // instead of letting it release.
        if (tested >= kHoldThreshold && gain_ < 0.95f && !attacking_) {
            holding_ = true;
            releasing_ = false;
            holdCounter_ = window_;
        }
        if (tested >= kThreshold && tested >= attackPeak_) {
            attacking_ = true;
            holding_ = true;
            releasing_ = false;
            // Reduction from the current gain that brings this sample down
            // to the threshold.
            const float needed = gain_ - kThreshold / level;
            // A larger reduction restarts the ramp: at gain 1 and a scaled level of 1.0 the
            // reduction is 1 − 0.501187 = 0.498813, spread over window − 1 samples, with the hold
            // twice the window.
            if (needed >= attackStep_) {
                attackPeak_ = tested;
                holdCounter_ = 2 * window_;
                attackStep_ = needed;
                attackCounter_ = window_ - 1;
            } else {
                // Reduction the running ramp still makes. A shortfall below a
                // thousandth of a step is rounding of the ramp itself; an
                // extra step for it would push a large overload (where a step
                // is most of the remaining gain) to silence.
                const float pending = static_cast<float>(attackCounter_) * w * attackStep_;
                if (needed - pending > 1e-3f * attackStep_ * w) {
                    // Steps added to cover the shortfall: step 0.4, pending 0.3, needed 0.35 and W
                    // 96 give floor(0.05 × 96 / 0.4) + 1 = 13.
                    const int extra = static_cast<int>(std::floor((needed - pending) * W / attackStep_)) + 1;
                    attackCounter_ += extra;
                    holdCounter_ += extra;
                }
            }
        }

        for (int c = 0; c < channels_; ++c) ring_.channel(c)[ringPos_] = frame_[static_cast<std::size_t>(c)];
        ringPos_ = ringPos_ + 1 == window_ ? 0 : ringPos_ + 1;
        for (int c = 0; c < channels_; ++c) frame_[static_cast<std::size_t>(c)] = ring_.channel(c)[ringPos_];

        if (releasing_) {
            releaseRate_ = (1.0f - smoothing_) * releaseTarget_ + smoothing_ * releaseRate_;
            float step;
            // While the gain a window ahead would put the level over the threshold, the rate
            // glides toward zero; otherwise its target returns to the table rate.
            if (predictedLevel_ >= kThreshold) {
                releaseTarget_ = 0.0f;
                step = releaseRate_ - (predictedLevel_ - kGainLimit) * w;
            } else {
                smoothing_ = rateCoefficient_;
                releaseTarget_ = targetRate_[static_cast<std::size_t>(rateIndex_)] * kRateFactor / samplesPerMs_;
                step = releaseRate_;
            }
            // Near unity the gain approaches 1 exponentially with the 2 ms coefficient instead of
            // stepping past it.
            if (gain_ + releaseRate_ * W >= 1.0f) {
                smoothing_ = approachCoefficient_;
                gain_ = gain_ * approachCoefficient_ + (1.0f - approachCoefficient_);
            } else {
                gain_ += step;
            }
            // The 0.01 puts a gain exactly on a bin edge into the bin below (0.5 gives 9.99, bin
            // 9). Each bin keeps its smallest step while its timeout, refreshed here and counted
            // down on every release sample, stays non-negative.
            const std::size_t bin = static_cast<std::size_t>(memoryBin(gain_ * 20.0f - 0.01f));
            if (memoryRate_[bin] == 0.0f || memoryRate_[bin] > step) memoryRate_[bin] = step;
            memoryTimeout_[bin] = binTimeout_;
            for (int b = 0; b < kMemoryBins; ++b) {
                if (--memoryTimeout_[static_cast<std::size_t>(b)] < 0) {
                    memoryRate_[static_cast<std::size_t>(b)] = 0.0f;
                    memoryTimeout_[static_cast<std::size_t>(b)] = 0;
                }
            }
        } else if (attacking_ && attackCounter_ > 0) {
            // window - 1 steps of D / (window - 1): the gain arrives exactly
            // at its target as the peak leaves the delay, not one step below.
            gain_ -= attackStep_ * w;
        }
        // Reaching the limit ends the release and forgets the remembered rates.
        if (gain_ > kGainLimit) {
            gain_ = kGainLimit;
            releasing_ = false;
            clearMemory();
        }
        if (gain_ < 0.0f) gain_ = 0.0f;

        if (attackCounter_ == 0) {
            attacking_ = false;
            attackCounter_ = -1;
            attackPeak_ = 0.0f;
            attackStep_ = 0.0f;
        }
        if (holdCounter_ == 0) startRelease();
        if (holding_) --holdCounter_;
        if (attacking_) --attackCounter_;

        // At gain 0.9999 the whole path gives 0.5012 × 1.995262 × 0.999 × 0.9999 × 0.99974 ≈
        // 0.9987.
        const float scale = gain_ * kMakeUp * 0.999f;
        for (int c = 0; c < channels_; ++c) {
            const float y = frame_[static_cast<std::size_t>(c)] * scale;
            const float clipped = std::fabs(y) > kCeiling ? std::copysign(kCeiling, y) : y;
            outputs[c][i] = clipped * kOutputTrim;
        }
    }
}

}  // namespace plug
