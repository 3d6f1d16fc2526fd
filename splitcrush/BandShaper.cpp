#include "splitcrush/BandShaper.h"

#include <cmath>

#include "splitcrush/ShapeTable.h"

namespace plug {

namespace {
constexpr float kRoundingShift = 12582912.0f;
}  // namespace

BandShaper::BandShaper(double sampleRate, int channels, int blockSize, int bandCount, int order)
    : BandFilterBank(sampleRate, channels, bandCount, order, blockSize),
      drives_(static_cast<std::size_t>(this->bandCount()), 1.0f),
      gains_(static_cast<std::size_t>(this->bandCount()), 1.0f) {
    selectShape(1);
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
    const int i = static_cast<int>(nearest);
    const float lo = table[i];
    return lo + (table[i + 1] - lo) * (t - nearest);
}

void BandShaper::processBands(int frames) {
    const float* table = table_;
    bool clipped = false;
    for (int k = 0; k < bandCount(); ++k) {
        const float pre = inputGain_ * drives_[static_cast<std::size_t>(k)];
        const float post = outputGain_ * compensation_ * gains_[static_cast<std::size_t>(k)];
        for (int c = 0; c < channels(); ++c) {
            float* band = bandBuffer(k, c);
            for (int i = 0; i < frames; ++i) {
                const float v = pre * band[i];
                const float a = std::fabs(v);
                float y;
                if (a <= 1.0f) {
                    y = transfer(table, a);
                } else if (a > 1.0f) {
                    y = 1.0f;
                    clipped = true;
                } else {
                    y = 0.0f;  // NaN: never index the table with it
                }
                band[i] = (v < 0.0f ? -y : y) * post;
            }
        }
    }
    if (clipped) clipFlag_ = 1.0f;
}

}  // namespace plug
