// Reader of AIFF and AIFF-C headers (big-endian sample data).
#pragma once

#include <cstdint>

#include "padrack/SoundFileHandler.h"

namespace plug {

// The 80-bit extended number AIFF stores its sample rate in: sign and 15-bit
// exponent, then a 64-bit mantissa with explicit integer bit, all big-endian.
double extendedToDouble(const uint8_t bytes[10]);

class AiffReader : public SoundFileHandler {
public:
    explicit AiffReader(SoundFile& file) : SoundFileHandler(file) {}

    bool readHeader() override;

protected:
    Step onChunk(uint32_t id, uint32_t size, int64_t start, int64_t fileSize) override;

private:
    Step readForm();
    Step readCommon(uint32_t size);
    Step readApplication(uint32_t size);
    Step readSoundData(uint32_t size, int64_t start, int64_t fileSize);

    bool seenForm_ = false;
    bool seenCommon_ = false;
    bool seenSoundData_ = false;
    bool compressed_ = false;  // form type "AIFC"
    bool floatMark_ = false;   // an application chunk marked the data as floats
};

}  // namespace plug
