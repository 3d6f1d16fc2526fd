// The multiband compressor's parameter table: a ParameterTable whose data
// entries own a byte block (the curve block). Bytes are atomics, copied with
// relaxed order: a block read while it is written may mix old and new bytes,
// but the writer raises the change bit after its copy, so the reader takes
// the complete block again on its next pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "dsp/ParameterTable.h"
#include "tierpress/TierpressParameters.h"

namespace plug {

class TierpressParameterTable : public ParameterTable {
public:
    // Defines all 17 entries and writes the straight default curves.
    TierpressParameterTable();
    ~TierpressParameterTable() override;

    // Copies bytes into / out of a data block; ranges outside the block are
    // refused (nothing copied, no change mark). getData answers the bytes copied.
    void setData(int32_t index, const void* source, int32_t byteCount, int32_t offset) override;
    int32_t getData(int32_t index, void* destination, int32_t byteCount, int32_t offset) override;
    void define(int32_t index, float value, float min, float max, float step, const char* unit,
                const char* name, int32_t attribute, bool tracked, int32_t dataSize) override;

    // The curve block with the straight curve (0, 0)-(1, 1) on every band.
    static void writeDefaultCurves(uint8_t* block);
    // One band's curve (kBandBytes): the straight line from (0, 0) to (1, 1).
    static void writeStraightCurve(uint8_t* curve);

private:
    bool validRange(int32_t index, int32_t byteCount, int32_t offset) const;

    std::unique_ptr<std::atomic<uint8_t>[]> blocks_[TierpressParam::kCount];
};

}  // namespace plug
