// Splits a signal into adjacent bands with one Butterworth bandpass per band.
// Five edges e0 < e1 < ... bound four bands; band k spans e(k) .. e(k+1). A
// subclass processes the band signals before they are summed (or one band is
// passed alone when it is soloed).
#pragma once

#include <memory>
#include <vector>

#include "splitcrush/BandpassFilter.h"

namespace plug {

class BandFilterBank {
public:
    // UI thread: allocates every buffer for blocks of up to `blockSize` frames.
    BandFilterBank(double sampleRate, int channels, int bandCount, int order, int blockSize);
    virtual ~BandFilterBank();

    BandFilterBank(const BandFilterBank&) = delete;
    BandFilterBank& operator=(const BandFilterBank&) = delete;

    // Clears the state of every band filter.
    virtual void reset();
    // Becomes a copy of a bank built alike (edges, solo, filter histories);
    // allocates nothing.
    void copyStateFrom(const BandFilterBank& other);
    // audio thread: writes `channels()` output channels. At most blockSize()
    // frames are processed; callers cut longer runs into blocks.
    virtual void process(const float* const* inputs, float* const* outputs, int frames);

    // audio thread: moves edge `index` (0..bandCount) and retunes the bands
    // beside it, keeping their histories; any other index is ignored.
    void setEdge(int index, double hz);
    // Solo band `index`; an index outside 0..bandCount-1 sums all bands.
    void setSolo(int index);

    int channels() const { return channels_; }
    int bandCount() const { return bandCount_; }
    int blockSize() const { return blockSize_; }
    float sampleRate() const { return sampleRate_; }
    int soloIndex() const { return soloIndex_; }
    bool soloActive() const { return soloActive_; }
    // The edges a band keeps after clamping (without the lower-corner factor).
    double lowerHz(int band) const { return bands_[static_cast<std::size_t>(band)].lowerHz; }
    double upperHz(int band) const { return bands_[static_cast<std::size_t>(band)].upperHz; }
    const BandpassFilter& filter(int band) const { return *filters_[static_cast<std::size_t>(band)]; }

protected:
    // audio thread: shapes the band buffers in place.
    virtual void processBands(int frames) = 0;

    float* bandBuffer(int band, int channel) {
        return &buffers_[static_cast<std::size_t>((band * channels_ + channel) * blockSize_)];
    }

private:
    struct BandEdges {
        double lowerHz;
        double upperHz;
    };

    void retune(int band);

    float sampleRate_;
    int channels_;
    int bandCount_;
    int order_;
    int blockSize_;
    int soloIndex_ = 0;
    bool soloActive_ = false;
    std::vector<BandEdges> bands_;
    std::vector<std::unique_ptr<BandpassFilter>> filters_;
    std::vector<float> buffers_;
    std::vector<float*> bandPointers_;  // the channel buffers of one band at a time
};

}  // namespace plug
