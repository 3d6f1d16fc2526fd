/*
 * Builds a 256-entry lookup table from a band's points. load maps each point onto the table's
 * level axis, fills the entries between neighbouring points by straight-line interpolation, holds
 * the end values out to both ends of the table, and converts entries to gain or decibels as the
 * flags ask. evaluate reads the table back at one level for displays, after limiting that level to
 * the span of the loaded points.
 */
#include "tierpress/CurveTable.h"

#include <cmath>

namespace plug {

namespace {

float unitValue(float v) {
    if (!(v > 0.0f)) return 0.0f;  // also NaN
    return v < 1.0f ? v : 1.0f;
}

}  // namespace

CurveTable::CurveTable(int flags)
    : xMap_(0.0f, 1.0f, kFloor, 1.0f),
      yMap_(0.0f, 1.0f, kFloor, 1.0f),
      positionMap_(kFloor, 1.0f, 0.0f, kSize - 1.0f),
      flags_(flags) {
    // Until a curve is loaded the table describes the straight curve: unit
    // gain, or the input level itself.
    for (int k = 0; k < kSize; ++k) {
        // For the straight curve, gain is 1 everywhere; otherwise the entry holds the level that
        // positionMap_ gives back for index k.
        float v = (flags_ & kStoreGain) ? 1.0f : positionMap_.inverse(static_cast<float>(k));
        if (flags_ & kStoreDecibels) v = 20.0f * std::log10(v);
        table_[k] = v;
    }
}

void CurveTable::load(const float* x, const float* y, int count) {
    if (count > kMaxPoints || count < kMinPoints || !x || !y) return;
    count_ = count;
    for (int i = 0; i < count; ++i) {
        pointX_[i] = xMap_.forward(unitValue(x[i]));
        // Keeps x non-decreasing: a point left of its predecessor is moved onto it, which makes a
        // zero-width segment.
        if (i > 0 && pointX_[i] < pointX_[i - 1]) pointX_[i] = pointX_[i - 1];
        pointY_[i] = yMap_.forward(unitValue(y[i]));
    }
    smallestX_ = pointX_[0];
    largestX_ = pointX_[count - 1];

    // Turns a mapped level into a fractional table index: kFloor lands on 0 and 1 lands on 255.
    const float positionScale = (kSize - 1.0f) / (1.0f - kFloor);
    for (int i = 1; i < count; ++i) {
        const float a = (pointX_[i - 1] - kFloor) * positionScale;
        const float e = (pointX_[i] - kFloor) * positionScale;
        // Both ends round to the nearest entry. A segment's first entry is the previous segment's
        // last, and the later segment writes it again with its own start value.
        int j = static_cast<int>(std::floor(a + 0.5f));
        if (j < 0) j = 0;
        int kEnd = static_cast<int>(std::floor(e + 0.5f));
        if (kEnd > kSize - 1) kEnd = kSize - 1;
        const float y0 = pointY_[i - 1];
        const float dy = pointY_[i] - y0;
        const float width = e - a;
        // Example: with a = 10.2 and e = 20.2, j is 10, kEnd is 20 and width is 10, so k = 15
        // takes y0 + 0.5 * dy.
        for (int k = j; k <= kEnd; ++k) {
            // A segment narrower than its rounded span would overshoot its
            // end point; a zero-width one is a step to its end point.
            float fraction = width > 0.0f ? static_cast<float>(k - j) / width : 1.0f;
            if (fraction > 1.0f) fraction = 1.0f;
            float v = y0 + fraction * dy;
            if (flags_ & kStoreGain) v /= positionMap_.inverse(static_cast<float>(k));
            if (flags_ & kStoreDecibels) v = 20.0f * std::log10(v);
            table_[k] = v;
        }
        // Entries past the last point hold that point's value, and entries before the first point
        // hold the first value.
        if (i == count - 1)
            for (int k = kEnd + 1; k < kSize; ++k) table_[k] = table_[kEnd];
        if (i == 1)
            for (int k = 0; k < j; ++k) table_[k] = table_[j];
    }
}

int CurveTable::evaluate(float level, float* normalisedX, float* normalisedY) const {
    int code = 0;
    // Above the last point the level is held there with code 1. Below the first point, and for
    // NaN, which fails level >= smallestX_, the level is held at the first point with code -1.
    if (level > largestX_) {
        level = largestX_;
        code = 1;
    } else if (!(level >= smallestX_)) {
        level = smallestX_;
        code = -1;
    }
    if (normalisedX) *normalisedX = xMap_.inverse(level);
    const float q = 254.0f * level;
    float value;
    if (level > 1.0f) {
        value = table_[kSize - 1];
    } else if (level < 0.0f) {
        value = 0.0f;
    } else {
        const int idx = static_cast<int>(std::nearbyint(q));
        const int next = idx + 1 < kSize ? idx + 1 : kSize - 1;
        value = table_[idx] + (table_[next] - table_[idx]) * (q - static_cast<float>(idx));
    }
    if (normalisedY) *normalisedY = yMap_.inverse(value);
    return code;
}

}  // namespace plug
