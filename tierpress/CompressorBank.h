// The crossover with a gain and a compressor on every band.
#pragma once

#include <memory>
#include <vector>

#include "tierpress/BandCompressor.h"
#include "tierpress/BandSplitter.h"

namespace plug {

class CompressorBank : public BandSplitter {
public:
    CompressorBank(int rate, int channels, int blockSize, int bands, int maxOrder);

    // Band indices outside 0..B-1 are ignored (and give level 0).
    void setBandGain(double gainDb, int band);
    void setBandTable(const float* table, int band);
    void setType(int type);
    float bandLevel(int band) const;
    float bandGain(int band) const;
    int maxLatency() const;
    int currentLatency() const;
    void reset() override;
    const BandCompressor& compressor(int band) const { return *compressors_[static_cast<std::size_t>(band)]; }

protected:
    void processBands(float* const* const* bands, int count) override;

private:
    std::vector<float> gains_;
    std::vector<std::unique_ptr<BandCompressor>> compressors_;
};

}  // namespace plug
