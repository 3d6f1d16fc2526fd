/*
 * Splits the input into bands and recombines them. setEdge moves an edge and redesigns the one or
 * two bands it bounds. process filters every band from the same inputs into its own slice of one
 * flat buffer, and lets the subclass's processBands shape those slices. It then sums the slices,
 * or copies the soloed one. Slices are laid out band, then channel, each blockSize floats long.
 */
#include "splitcrush/BandFilterBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plug {

namespace {
// The lower corner of each band sits this far above its edge, so that
// neighbouring bands leave a small gap between them.
constexpr double kLowerCornerFactor = 1.15;
constexpr double kLowestInitialEdgeHz = 20.0;
}  // namespace

// Channels, band count and block size are raised to at least 1 before anything is sized. The inner
// edges split the octaves from 20 Hz to half the sample rate evenly, since log2(fs * 0.025) =
// log2((fs / 2) / 20). At 48 kHz with four bands this gives 20, about 118, 693 and 4079 Hz, then
// 24000.
BandFilterBank::BandFilterBank(double sampleRate, int channels, int bandCount, int order, int blockSize)
    : sampleRate_(static_cast<float>(sampleRate)),
      channels_(std::max(channels, 1)),
      bandCount_(std::max(bandCount, 1)),
      order_(order),
      blockSize_(std::max(blockSize, 1)),
      bands_(static_cast<std::size_t>(bandCount_)),
      buffers_(static_cast<std::size_t>(bandCount_ * channels_ * blockSize_), 0.0f),
      bandPointers_(static_cast<std::size_t>(channels_), nullptr) {
    // Log-spaced layout from 20 Hz up to half the sample rate.
    const double fs = sampleRate_;
    std::vector<double> edges(static_cast<std::size_t>(bandCount_ + 1));
    edges[0] = kLowestInitialEdgeHz;
    for (int j = 1; j < bandCount_; ++j) {
        edges[static_cast<std::size_t>(j)] =
            std::exp2(std::log2(kLowestInitialEdgeHz) + j * std::log2(fs * 0.025) / bandCount_);
    }
    edges[static_cast<std::size_t>(bandCount_)] = fs * 0.5;
    filters_.reserve(static_cast<std::size_t>(bandCount_));
    for (int k = 0; k < bandCount_; ++k) {
        BandEdges& b = bands_[static_cast<std::size_t>(k)];
        b.lowerHz = edges[static_cast<std::size_t>(k)];
        b.upperHz = edges[static_cast<std::size_t>(k + 1)];
        filters_.push_back(std::make_unique<BandpassFilter>(channels_, fs, b.lowerHz, b.upperHz, order_));
    }
}

BandFilterBank::~BandFilterBank() = default;

void BandFilterBank::reset() {
    for (auto& f : filters_) f->clear();
}

void BandFilterBank::copyStateFrom(const BandFilterBank& other) {
    if (&other == this || other.bandCount_ != bandCount_ || other.channels_ != channels_ ||
        other.blockSize_ != blockSize_) {
        return;
    }
    soloIndex_ = other.soloIndex_;
    soloActive_ = other.soloActive_;
    bands_ = other.bands_;
    for (std::size_t k = 0; k < filters_.size(); ++k) filters_[k]->copyFrom(*other.filters_[k]);
}

// Edge i is the upper edge of band i-1 and the lower edge of band i, so edge 0 and edge bandCount
// each touch only one band.
void BandFilterBank::setEdge(int index, double hz) {
    if (index < 0 || index > bandCount_) return;
    if (index > 0) bands_[static_cast<std::size_t>(index - 1)].upperHz = hz;
    if (index < bandCount_) {
        bands_[static_cast<std::size_t>(index)].lowerHz = hz;
        retune(index);
    }
    if (index > 0) retune(index - 1);
}

void BandFilterBank::setSolo(int index) {
    soloIndex_ = index;
    soloActive_ = index >= 0 && index < bandCount_;
}

void BandFilterBank::retune(int band) {
    BandEdges& b = bands_[static_cast<std::size_t>(band)];
    const double fs = sampleRate_;
    // The clamped corners are written back, so lowerHz() and upperHz() report them. The filter's
    // lower corner is raised by kLowerCornerFactor: an edge at 1000 Hz gives the band above a
    // corner at 1150 Hz, while the band below ends at 1000 Hz.
    b.lowerHz = std::min(b.lowerHz, 0.48 * fs);
    b.upperHz = std::min(b.upperHz, 0.49 * fs);
    BandpassFilter& f = *filters_[static_cast<std::size_t>(band)];
    f.design(kLowerCornerFactor * b.lowerHz, b.upperHz);
}

void BandFilterBank::process(const float* const* inputs, float* const* outputs, int frames) {
    // Frames past blockSize are neither read nor written, and a count of zero or less leaves the
    // outputs untouched.
    frames = std::min(frames, blockSize_);
    if (frames <= 0) return;
    // Every band reads the full inputs, and no output is written until all bands have been
    // filtered and shaped.
    for (int k = 0; k < bandCount_; ++k) {
        for (int c = 0; c < channels_; ++c) bandPointers_[static_cast<std::size_t>(c)] = bandBuffer(k, c);
        filters_[static_cast<std::size_t>(k)]->process(inputs, bandPointers_.data(), frames);
    }
    processBands(frames);
    const std::size_t bytes = static_cast<std::size_t>(frames) * sizeof(float);
    for (int c = 0; c < channels_; ++c) {
        float* out = outputs[c];
        if (soloActive()) {
            std::memcpy(out, bandBuffer(soloIndex_, c), bytes);
            continue;
        }
        // The sum starts from a copy of band 0, so the outputs need no clearing first.
        std::memcpy(out, bandBuffer(0, c), bytes);
        for (int k = 1; k < bandCount_; ++k) {
            const float* band = bandBuffer(k, c);
            for (int i = 0; i < frames; ++i) out[i] += band[i];
        }
    }
}

}  // namespace plug
