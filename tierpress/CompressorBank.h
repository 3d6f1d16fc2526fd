// The crossover with a gain and a compressor on every band. A changed band
// gain ramps over kGainRampSeconds, sample by sample, so automating it does
// not step at block edges; a gain set before the first block after a reset
// takes effect at once.
#pragma once

#include <memory>
#include <vector>

#include "dsp/LinearSmoother.h"
#include "tierpress/BandCompressor.h"
#include "tierpress/BandSplitter.h"

namespace plug {

class CompressorBank : public BandSplitter {
public:
    static constexpr double kGainRampSeconds = 0.005;

    // `tailSize` as for BandSplitter.
    CompressorBank(int rate, int channels, int blockSize, int bands, int maxOrder, int tailSize = -1);

    // Band indices outside 0..B-1 are ignored (and give level 0).
    void setBandGain(double gainDb, int band);
    // The gain a band is heading for (linear).
    void setBandTable(const float* table, int band);
    void setType(int type);
    float bandLevel(int band) const;
    float bandGain(int band) const;
    // The most any band count and type can take: both compressor stages'
    // look-ahead and the splits' tail (which one band does without).
    int maxLatency() const;
    int currentLatency() const;
    void reset() override;
    const BandCompressor& compressor(int band) const { return *compressors_[static_cast<std::size_t>(band)]; }

protected:
    void processBands(float* const* const* bands, int count) override;

private:
    std::vector<LinearSmoother> gains_;
    std::vector<std::unique_ptr<BandCompressor>> compressors_;
    // False from a reset until the first block: gains set meanwhile jump.
    bool running_ = false;
};

}  // namespace plug
