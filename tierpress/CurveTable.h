// Turns a band curve (up to 32 points, levels in [0, 1]) into a 256-entry
// table over the input level: either the output level itself or the gain
// (output / input), linear or in decibels.
#pragma once

#include "dsp/ScaleMap.h"

namespace plug {

class CurveTable {
public:
    static constexpr int kSize = 256;
    static constexpr int kMaxPoints = 32;
    static constexpr int kMinPoints = 2;
    // Flag bits.
    static constexpr int kStoreGain = 1;
    static constexpr int kStoreDecibels = 2;
    // Smallest level of the mapped axes.
    static constexpr float kFloor = 1.0e-6f;

    explicit CurveTable(int flags);

    // Builds the table from `count` points. A count outside 2..32 changes
    // nothing. Points are limited to [0, 1] (NaN counts as 0) and x is made
    // non-decreasing; a zero-width segment gives a step.
    void load(const float* x, const float* y, int count);

    const float* table() const { return table_; }
    int flags() const { return flags_; }
    int pointCount() const { return count_; }

    // For displays: limits the mapped level `level` to the loaded points and
    // answers 1 above them, -1 below them, 0 inside; `normalisedX` receives
    // the limited level in curve units, `normalisedY` the curve's value there
    // (read from the table as the compressor reads it).
    int evaluate(float level, float* normalisedX, float* normalisedY) const;

private:
    ScaleMap xMap_;
    ScaleMap yMap_;
    ScaleMap positionMap_;
    float pointX_[kMaxPoints] = {};
    float pointY_[kMaxPoints] = {};
    int count_ = 0;
    float largestX_ = 1.0f;
    float smallestX_ = kFloor;
    float table_[kSize];
    int flags_;
};

}  // namespace plug
