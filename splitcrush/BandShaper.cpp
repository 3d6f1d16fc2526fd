/*
 * Drives each band buffer through the selected curve table. processBands runs between the bank's
 * filtering and summing. For each band it ramps a pre factor (input gain × drive) and a post
 * factor (output gain × compensation × band gain), then applies both per channel through transfer.
 * Setters only store targets, which take effect on the next block. A driven level beyond full
 * scale raises the clip flag, and the flag stays up until takeClipFlag reads it.
 */
#include "splitcrush/BandShaper.h"

#include <algorithm>
#include <cmath>

#include "splitcrush/ShapeTable.h"

namespace plug {

namespace {
constexpr float kRoundingShift = 12582912.0f;
}  // namespace

// The base may raise a band count or block size below 1, so the vectors are sized from its getters
// rather than the arguments. selectShape must run first because the post smoothers start at
// compensation_. At 44.1 kHz the ramp length of 220.5 samples rounds to 221.
BandShaper::BandShaper(double sampleRate, int channels, int blockSize, int bandCount, int order)
    : BandFilterBank(sampleRate, channels, bandCount, order, blockSize),
      drives_(static_cast<std::size_t>(this->bandCount()), 1.0f),
      gains_(static_cast<std::size_t>(this->bandCount()), 1.0f),
      preRamp_(static_cast<std::size_t>(this->blockSize()), 0.0f),
      postRamp_(static_cast<std::size_t>(this->blockSize()), 0.0f) {
    selectShape(1);
    const int rampSamples = std::max(1, static_cast<int>(sampleRate * kRampSeconds + 0.5));
    pre_.assign(static_cast<std::size_t>(this->bandCount()), LinearSmoother(rampSamples, 1.0f));
    post_.assign(static_cast<std::size_t>(this->bandCount()), LinearSmoother(rampSamples, compensation_));
}

void BandShaper::copyStateFrom(const BandShaper& other) {
    if (&other == this || other.bandCount() != bandCount() || other.blockSize() != blockSize()) return;
    BandFilterBank::copyStateFrom(other);
    table_ = other.table_;
    shapeIndex_ = other.shapeIndex_;
    compensation_ = other.compensation_;
    inputGain_ = other.inputGain_;
    outputGain_ = other.outputGain_;
    drives_ = other.drives_;
    gains_ = other.gains_;
    pre_ = other.pre_;
    post_ = other.post_;
    ramping_ = other.ramping_;
}

void BandShaper::setBandDrive(int band, float gain) {
    if (band >= 0 && band < bandCount()) drives_[static_cast<std::size_t>(band)] = gain;
}

void BandShaper::setBandGain(int band, float gain) {
    if (band >= 0 && band < bandCount()) gains_[static_cast<std::size_t>(band)] = gain;
}

void BandShaper::selectShape(int index) {
    shapeIndex_ = index >= 0 && index < ShapeTable::kCurveCount ? index : 0;
    table_ = ShapeTable::curve(shapeIndex_);
    // The compensation entry is read as decibels to take away: an entry of 6 gives 10^(-0.3),
    // about 0.501.
    compensation_ = static_cast<float>(std::pow(10.0, -table_[ShapeTable::kCompensationEntry] * 0.05));
}

float BandShaper::takeClipFlag() {
    const float flag = clipFlag_;
    clipFlag_ = 0.0f;
    return flag;
}

float BandShaper::transfer(const float* table, float u) {
    // Rounding to the nearest entry (not truncating) leaves a correction of
    // -0.5..+0.5 steps, interpolated along the segment to the right.
    const float t = u * 254.0f;
    // Adding and removing 1.5 * 2^23 rounds t to the nearest integer (ties to
    // even) in plain float arithmetic; exact for 0 <= t <= 254.
    const float nearest = (t + kRoundingShift) - kRoundingShift;
    // For u in 0..1, i runs 0..254 and i + 1 reaches 255. For u = 0.503, t = 127.762 rounds to
    // 128, so the result is table[128] minus 0.238 of the step to table[129].
    const int i = static_cast<int>(nearest);
    const float lo = table[i];
    return lo + (table[i + 1] - lo) * (t - nearest);
}

namespace {

// One sample through the curve: driven by `pre`, clipped at full scale,
// scaled by `post`.
inline float shapeSample(const float* table, float x, float pre, float post, bool& clipped) {
    const float v = pre * x;
    const float a = std::fabs(v);
    float y;
    if (a <= 1.0f) {
        y = BandShaper::transfer(table, a);
    } else if (a > 1.0f) {
        y = 1.0f;
        clipped = true;
    } else {
        y = 0.0f;  // NaN: never index the table with it
    }
    // The curve shapes the magnitude and the sign is put back, so negative inputs mirror positive
    // ones.
    return (v < 0.0f ? -y : y) * post;
}

}  // namespace

bool BandShaper::shapeBand(float* band, int frames, const float* preRamp, const float* postRamp, float pre,
                           float post) const {
    const float* table = table_;
    bool clipped = false;
    if (preRamp) {
        for (int i = 0; i < frames; ++i) band[i] = shapeSample(table, band[i], preRamp[i], postRamp[i], clipped);
    } else {
        for (int i = 0; i < frames; ++i) band[i] = shapeSample(table, band[i], pre, post, clipped);
    }
    return clipped;
}

void BandShaper::processBands(int frames) {
    bool clipped = false;
    for (int k = 0; k < bandCount(); ++k) {
        LinearSmoother& pre = pre_[static_cast<std::size_t>(k)];
        LinearSmoother& post = post_[static_cast<std::size_t>(k)];
        const float preTarget = inputGain_ * drives_[static_cast<std::size_t>(k)];
        const float postTarget = outputGain_ * compensation_ * gains_[static_cast<std::size_t>(k)];
        // Before the first block, or after jumpToTargets, the smoothers jump straight to their
        // targets; after that, changes ramp.
        if (ramping_) {
            pre.setTarget(preTarget);
            post.setTarget(postTarget);
        } else {
            pre.reset(preTarget);
            post.reset(postTarget);
        }
        // A moving factor is written out once and shared by every channel.
        const float* preRamp = nullptr;
        const float* postRamp = nullptr;
        // Both smoothers advance once per frame of the block, whatever the channel count, so all
        // channels get the same gain path.
        if (pre.isMoving() || post.isMoving()) {
            for (int i = 0; i < frames; ++i) {
                preRamp_[static_cast<std::size_t>(i)] = pre.next();
                postRamp_[static_cast<std::size_t>(i)] = post.next();
            }
            preRamp = preRamp_.data();
            postRamp = postRamp_.data();
        }
        for (int c = 0; c < channels(); ++c)
            clipped = shapeBand(bandBuffer(k, c), frames, preRamp, postRamp, pre.current(), post.current()) || clipped;
    }
    ramping_ = true;
    if (clipped) clipFlag_ = 1.0f;
}

}  // namespace plug
