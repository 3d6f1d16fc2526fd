// Reader of RIFF WAVE headers (little-endian sample data).
#pragma once

#include <cstdint>
#include <string>

#include "padrack/SoundFileHandler.h"

namespace plug {

class WaveReader : public SoundFileHandler {
public:
    explicit WaveReader(SoundFile& file) : SoundFileHandler(file) {}

    bool readHeader() override;

    // Format tag values defined by the WAVE format: 1 marks integer PCM, 3 IEEE float samples, and
    // 0xFFFE the extensible layout whose real subtype sits further into the fmt chunk.
    static constexpr uint16_t kFormatPcm = 1;
    static constexpr uint16_t kFormatFloat = 3;
    static constexpr uint16_t kFormatExtensible = 0xFFFE;

protected:
    Step onChunk(uint32_t id, uint32_t size, int64_t start, int64_t fileSize) override;

private:
    Step readRiff();
    Step readFormat(uint32_t size);
    Step readData(uint32_t size, int64_t start);
    Step stop(const std::string& reason);

    // Reader state kept between chunk callbacks; all start false or zero for a fresh reader.
    bool seenRiff_ = false;
    bool seenFormat_ = false;
    bool seenData_ = false;
    uint16_t blockAlign_ = 0;
};

}  // namespace plug
