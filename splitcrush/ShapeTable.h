// The five fixed transfer curves of the band shaper. Each curve holds its
// output for inputs 0..1 in 256 entries (the curve is odd-symmetric, so only
// the positive half is stored), followed by its loudness compensation in dB.
#pragma once

namespace plug {

struct ShapeTable {
    static constexpr int kCurveCount = 5;
    static constexpr int kEntryCount = 256;
    static constexpr int kCompensationEntry = 256;
    static constexpr int kTableSize = 257;

    // The table of curve `index`; an index outside 0..4 gives curve 0.
    static const float* curve(int index);
    static float compensationDb(int index) { return curve(index)[kCompensationEntry]; }
};

extern const float kShapeTables[ShapeTable::kCurveCount][ShapeTable::kTableSize];

inline const float* ShapeTable::curve(int index) {
    return kShapeTables[index >= 0 && index < kCurveCount ? index : 0];
}

}  // namespace plug
