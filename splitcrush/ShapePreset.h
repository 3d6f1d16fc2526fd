// A named sound setting of the distortion: band layout, band drives, band
// output gains, input and output gain and the transfer curve. Stored as a
// 100-byte little-endian record; a program holds a list of 64 of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plug {

struct ShapePreset {
    static constexpr int kBandCount = 4;
    static constexpr int kEdgeCount = 5;
    static constexpr int kNameBytes = 36;
    static constexpr int kByteSize = 100;
    // Names typed for a new preset keep at most this many characters.
    static constexpr int kMaxTypedNameChars = 17;

    static constexpr float kMinDriveDb = -20.0f;
    static constexpr float kMaxDriveDb = 20.0f;
    static constexpr float kMinBandGainDb = -12.0f;
    static constexpr float kMaxBandGainDb = 12.0f;
    static constexpr float kMinLevelDb = -20.0f;  // input and output gain
    static constexpr float kMaxLevelDb = 20.0f;
    static constexpr float kLowestEdgeHz = 25.0f;
    static constexpr int32_t kCurveCount = 5;

    float driveDb[kBandCount];
    float edgeHz[kEdgeCount];
    float bandGainDb[kBandCount];
    float inputGainDb;
    float outputGainDb;
    int32_t curve;
    char name[kNameBytes];

    // The record a newly created preset starts from: everything at 0 dB,
    // edges 20, 200, 1000, 2000 and 20000 Hz, curve 0, name "Default".
    static ShapePreset newPresetTemplate();

    static ShapePreset fromBytes(const uint8_t* bytes);
    void toBytes(uint8_t* bytes) const;

    // Makes the record safe to use: non-finite fields take the template's
    // values, gains and drives are limited to their ranges, the curve to
    // 0..4, edges to 25 Hz .. maxEdgeHz in ascending order, and the name is
    // terminated inside its field. Answers whether anything changed.
    bool sanitise(float maxEdgeHz);
};

static_assert(sizeof(ShapePreset) == ShapePreset::kByteSize, "a shape preset is a 100-byte record");
static_assert(offsetof(ShapePreset, edgeHz) == 16, "");
static_assert(offsetof(ShapePreset, bandGainDb) == 36, "");
static_assert(offsetof(ShapePreset, inputGainDb) == 52, "");
static_assert(offsetof(ShapePreset, outputGainDb) == 56, "");
static_assert(offsetof(ShapePreset, curve) == 60, "");
static_assert(offsetof(ShapePreset, name) == 64, "");

}  // namespace plug
