/*
 * Builds, copies and repairs the fixed-size preset record. fromBytes and toBytes copy it as raw
 * bytes with no checks, so a loaded record can hold any value until sanitise pulls each field into
 * range.
 */
#include "splitcrush/ShapePreset.h"

#include <cmath>
#include <cstring>

namespace plug {

namespace {

// Every target is little-endian, which is the record's byte order.
static_assert(sizeof(float) == 4 && sizeof(int32_t) == 4, "");

// A non-finite value takes the fallback, which is then clamped as well. Change is judged on the
// bits, so a replaced NaN is reported as a change.
bool clampField(float& v, float lo, float hi, float fallback) {
    const float old = v;
    if (!std::isfinite(v)) v = fallback;
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return std::memcmp(&old, &v, sizeof v) != 0;
}

}  // namespace

ShapePreset ShapePreset::newPresetTemplate() {
    ShapePreset p;
    // Zeroing the whole record, padding included, leaves every field that is not set below as zero
    // bytes.
    std::memset(&p, 0, sizeof p);
    const float edges[kEdgeCount] = {20.0f, 200.0f, 1000.0f, 2000.0f, 20000.0f};
    std::memcpy(p.edgeHz, edges, sizeof edges);
    std::memcpy(p.name, "Default", 8);
    return p;
}

ShapePreset ShapePreset::fromBytes(const uint8_t* bytes) {
    ShapePreset p;
    std::memcpy(&p, bytes, sizeof p);
    return p;
}

void ShapePreset::toBytes(uint8_t* bytes) const { std::memcpy(bytes, this, sizeof *this); }

bool ShapePreset::sanitise(float maxEdgeHz) {
    const ShapePreset tmpl = newPresetTemplate();
    bool changed = false;
    for (int k = 0; k < kBandCount; ++k) {
        changed |= clampField(driveDb[k], kMinDriveDb, kMaxDriveDb, 0.0f);
        changed |= clampField(bandGainDb[k], kMinBandGainDb, kMaxBandGainDb, 0.0f);
    }
    changed |= clampField(inputGainDb, kMinLevelDb, kMaxLevelDb, 0.0f);
    changed |= clampField(outputGainDb, kMinLevelDb, kMaxLevelDb, 0.0f);
    const float top = std::isfinite(maxEdgeHz) && maxEdgeHz > kLowestEdgeHz ? maxEdgeHz : kLowestEdgeHz;
    float previous = kLowestEdgeHz;
    // Each edge is floored at the already-repaired edge before it, so the edges come out
    // non-decreasing: 200 followed by 100 becomes 200 and 200.
    for (int j = 0; j < kEdgeCount; ++j) {
        changed |= clampField(edgeHz[j], previous, top, tmpl.edgeHz[j]);
        previous = edgeHz[j];
    }
    if (curve < 0 || curve >= kCurveCount) {
        curve = 0;
        changed = true;
    }
    if (name[kNameBytes - 1] != '\0') {
        name[kNameBytes - 1] = '\0';
        changed = true;
    }
    return changed;
}

}  // namespace plug
