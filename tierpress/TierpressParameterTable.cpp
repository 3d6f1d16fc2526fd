/*
 * Builds the compressor's parameter table from a list of definitions, and gives each entry with a
 * non-plain data size its own block of atomic bytes. The constructor defines every row through
 * this class's define, which allocates and zeroes the block. It then writes the straight default
 * curves through setData. setData and getData check the range against the entry's data size, then
 * copy byte by byte with relaxed atomics. setData calls the base-class setData only after every
 * byte is stored.
 */
#include "tierpress/TierpressParameterTable.h"

#include <cstring>

namespace plug {

namespace {

// One row of defaults, with its fields in the order define takes them. dataSize is the byte size
// of the entry's stored value; the curve entry's size is the whole curve block.
struct Definition {
    int32_t index;
    float value, min, max, step;
    const char* unit;
    const char* name;
    int32_t attribute;
    bool tracked;
    int32_t dataSize;
};

// In order of definition.
const Definition kDefinitions[] = {
    {TierpressParam::kGain, 0.0f, -12.0f, 12.0f, 0.1f, "dB", "Gain", 1, true, 4},
    {TierpressParam::kBands, 3.0f, 1.0f, 5.0f, 1.0f, "#", "Bands", 1, true, 4},
    {TierpressParam::kActiveBand, 1.0f, 0.0f, 4.0f, 1.0f, "#", "ActBand", 1, true, 4},
    {TierpressParam::kSolo, 0.0f, 0.0f, 1.0f, 1.0f, "on/off", "Solo", 1, true, 4},
    {TierpressParam::kType, 1.0f, 0.0f, 1.0f, 1.0f, "", "Type", 1, true, 4},
    {TierpressParam::kLimiter, 0.0f, 0.0f, 1.0f, 1.0f, "on/off", "Limiter", 1, true, 4},
    {TierpressParam::kBandGain1, 0.0f, -12.0f, 12.0f, 0.1f, "dB", "BandGain1", 1, true, 4},
    {TierpressParam::kBandGain2, 0.0f, -12.0f, 12.0f, 0.1f, "dB", "BandGain2", 1, true, 4},
    {TierpressParam::kBandGain3, 0.0f, -12.0f, 12.0f, 0.1f, "dB", "BandGain3", 1, true, 4},
    {TierpressParam::kBandGain4, 0.0f, -12.0f, 12.0f, 0.1f, "dB", "BandGain4", 1, true, 4},
    {TierpressParam::kBandGain5, 0.0f, -12.0f, 12.0f, 0.1f, "dB", "BandGain5", 1, true, 4},
    {TierpressParam::kBorder1, 8.0f, 4.0f, 16.0f, 0.1f, "", "Border1", 1, true, 4},
    {TierpressParam::kBorder2, 11.0f, 4.0f, 16.0f, 0.1f, "", "Border2", 1, true, 4},
    {TierpressParam::kBorder3, 15.0f, 4.0f, 16.0f, 0.1f, "", "Border3", 1, true, 4},
    {TierpressParam::kBorder4, 16.0f, 4.0f, 16.0f, 0.1f, "", "Border4", 1, true, 4},
    {TierpressParam::kPeak, 0.0f, 0.0f, 1.0f, 0.01f, "", "Peak", 0, false, 4},
    {TierpressParam::kCurves, 0.0f, 0.0f, 1.0f, 0.0f, "", "", 1, true, TierpressCurveLayout::kBlockBytes},
};

// The rounding bias of stepped normalised values: to the nearest step.
constexpr float kRoundingBias = 0.5f;

}  // namespace

// Rows are defined in list order, not index order, because each row carries its own index. The
// unqualified define call runs this class's override, so the curve block exists before the setData
// call below writes into it.
TierpressParameterTable::TierpressParameterTable() : ParameterTable(TierpressParam::kCount, kRoundingBias) {
    for (const Definition& d : kDefinitions)
        define(d.index, d.value, d.min, d.max, d.step, d.unit, d.name, d.attribute, d.tracked, d.dataSize);
    // The default block is built on the stack (5 bands of 260 bytes, 1300 in all) and copied in at
    // offset 0, so the base class also receives it.
    uint8_t curves[TierpressCurveLayout::kBlockBytes];
    writeDefaultCurves(curves);
    setData(TierpressParam::kCurves, curves, sizeof curves, 0);
}

TierpressParameterTable::~TierpressParameterTable() = default;

void TierpressParameterTable::define(int32_t index, float value, float min, float max, float step,
                                     const char* unit, const char* name, int32_t attribute,
                                     bool tracked, int32_t dataSize) {
    ParameterTable::define(index, value, min, max, step, unit, name, attribute, tracked, dataSize);
    // These entries keep a null block: an invalid index, the plain size, or a non-positive size.
    // validRange then refuses every data access to them.
    if (!isValid(index) || dataSize == kPlainSize || dataSize <= 0) return;
    // A second define of the same index frees the earlier block and its bytes. Each new byte is
    // stored as zero so that a fresh block reads as zeros.
    blocks_[index].reset(new std::atomic<uint8_t>[static_cast<std::size_t>(dataSize)]);
    for (int32_t i = 0; i < dataSize; ++i) blocks_[index][i].store(0, std::memory_order_relaxed);
}

// Accepts only an entry that has a block and a non-negative range that lies inside its data size.
// The end is summed in 64 bits so that offset plus count cannot overflow. Example: in the
// 1300-byte curve block, offset 1040 with 260 bytes ends at 1300 and is accepted; 261 bytes are
// refused.
bool TierpressParameterTable::validRange(int32_t index, int32_t byteCount, int32_t offset) const {
    if (!isValid(index) || !blocks_[index] || byteCount < 0 || offset < 0) return false;
    return static_cast<int64_t>(offset) + byteCount <= dataSize(index);
}

void TierpressParameterTable::setData(int32_t index, const void* source, int32_t byteCount, int32_t offset) {
    // A null source is allowed only with a zero count. A refused call returns before the base
    // class is reached.
    if (!validRange(index, byteCount, offset) || (!source && byteCount > 0)) return;
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    for (int32_t i = 0; i < byteCount; ++i) blocks_[index][offset + i].store(bytes[i], std::memory_order_relaxed);
    ParameterTable::setData(index, source, byteCount, offset);
}

int32_t TierpressParameterTable::getData(int32_t index, void* destination, int32_t byteCount, int32_t offset) {
    // Answers 0 for a refused range, or for a null destination with a nonzero count. Otherwise it
    // answers the count that was asked for.
    if (!validRange(index, byteCount, offset) || (!destination && byteCount > 0)) return 0;
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < byteCount; ++i) bytes[i] = blocks_[index][offset + i].load(std::memory_order_relaxed);
    return byteCount;
}

// Band b starts at b × 260 bytes, so band 4 ends at byte 1300, the end of the block.
void TierpressParameterTable::writeDefaultCurves(uint8_t* block) {
    using L = TierpressCurveLayout;
    for (int band = 0; band < TierpressParam::kMaxBands; ++band) writeStraightCurve(block + band * L::kBandBytes);
}

// The zero fill makes point 0 (0, 0). The two memcpy calls put point 1 at (1, 1), at byte 4 of the
// x and y arrays, and the count field at byte 256 receives 2. All values are in host byte order.
void TierpressParameterTable::writeStraightCurve(uint8_t* curve) {
    using L = TierpressCurveLayout;
    std::memset(curve, 0, L::kBandBytes);
    const float one = 1.0f;
    const int32_t two = 2;
    std::memcpy(curve + L::kXOffset + 4, &one, 4);
    std::memcpy(curve + L::kYOffset + 4, &one, 4);
    std::memcpy(curve + L::kCountOffset, &two, 4);
}

}  // namespace plug
