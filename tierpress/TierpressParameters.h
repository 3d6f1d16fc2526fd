// Parameter indices and the fixed sizes of the multiband compressor's
// parameter set, curve block and program images.
#pragma once

#include <cstdint>

namespace plug {

struct TierpressParam {
    enum Index : int32_t {
        kGain = 0,
        kSolo = 1,
        kBandGain1 = 2,  // kBandGain1 + b for band b (0..4)
        kBandGain2 = 3,
        kBandGain3 = 4,
        kBandGain4 = 5,
        kBandGain5 = 6,
        kActiveBand = 7,
        kBands = 8,
        kBorder1 = 9,  // kBorder1 + k - 1 for border k (1..4)
        kBorder2 = 10,
        kBorder3 = 11,
        kBorder4 = 12,
        kType = 13,
        kLimiter = 14,
        kCurves = 15,
        kPeak = 16,
        kCount = 17,
    };
    static constexpr int32_t kHostCount = 7;  // the host sees entries 0..6
    static constexpr int32_t kStoredCount = 16;  // entries 0..15 are stored in programs
    static constexpr int32_t kMaxBands = 5;
};

// The curve block: per band 32 x values, 32 y values (floats) and a 32-bit
// point count.
struct TierpressCurveLayout {
    static constexpr int32_t kMaxPoints = 32;
    static constexpr int32_t kBandBytes = 260;
    static constexpr int32_t kXOffset = 0;
    static constexpr int32_t kYOffset = 128;
    static constexpr int32_t kCountOffset = 256;
    static constexpr int32_t kBlockBytes = 5 * kBandBytes;  // 1300
};

}  // namespace plug
