/*
 * Adds a per-band gain and compressor to the band splitter; both run in processBands on each band
 * before the bands are summed. Each band's gain is a linear smoother: setBandGain ramps it while
 * running_ is set and jumps it otherwise. The first processBands sets running_, and reset clears
 * it. Type and latency are read from or set on all compressors alike, with the first compressor
 * standing for all of them.
 */
#include "tierpress/CompressorBank.h"

#include <algorithm>
#include <cmath>

namespace plug {

CompressorBank::CompressorBank(int rate, int channels, int blockSize, int bands, int maxOrder, int tailSize)
    : BandSplitter(rate, channels, blockSize, bands, maxOrder, tailSize),
      gains_(static_cast<std::size_t>(bandCount()),
             LinearSmoother(std::max(static_cast<int>(std::lround(this->rate() * kGainRampSeconds)), 1), 1.0f)) {
    for (int b = 0; b < bandCount(); ++b)
        compressors_.push_back(std::make_unique<BandCompressor>(rate, channelCount()));
}

void CompressorBank::setBandGain(double gainDb, int band) {
    if (band < 0 || band >= bandCount()) return;
    // Decibels to linear: -6 dB gives about 0.501, and 0 dB gives exactly 1.
    const float gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    LinearSmoother& smoother = gains_[static_cast<std::size_t>(band)];
    if (running_)
        smoother.setTarget(gain);
    else
        smoother.reset(gain);
}

void CompressorBank::setBandTable(const float* table, int band) {
    if (band < 0 || band >= bandCount()) return;
    compressors_[static_cast<std::size_t>(band)]->setTable(table);
}

void CompressorBank::setType(int type) {
    for (auto& c : compressors_) c->setType(type);
}

float CompressorBank::bandLevel(int band) const {
    if (band < 0 || band >= bandCount()) return 0.0f;
    return compressors_[static_cast<std::size_t>(band)]->level();
}

float CompressorBank::bandGain(int band) const {
    if (band < 0 || band >= bandCount()) return 0.0f;
    return gains_[static_cast<std::size_t>(band)].target();
}

int CompressorBank::maxLatency() const {
    // There is always at least one band, so front() exists.
    return compressors_.front()->maxLatency() + tailSize();
}

int CompressorBank::currentLatency() const {
    return compressors_.front()->latency() + latency();
}

void CompressorBank::reset() {
    BandSplitter::reset();
    for (auto& c : compressors_) c->reset();
    // After a reset each gain sits at its target, with no ramp left.
    for (auto& g : gains_) g.reset(g.target());
    running_ = false;
}

void CompressorBank::processBands(float* const* const* bands, int count) {
    running_ = true;
    const int channels = channelCount();
    for (int b = 0; b < bandCount(); ++b) {
        float* const* band = bands[b];
        LinearSmoother& gain = gains_[static_cast<std::size_t>(b)];
        // A moving gain is applied sample by sample to all channels. A settled gain of exactly 1
        // is skipped.
        if (gain.isMoving()) {
            for (int i = 0; i < count; ++i) {
                const float g = gain.next();
                for (int c = 0; c < channels; ++c) band[c][i] *= g;
            }
        } else if (gain.current() != 1.0f) {
            const float g = gain.current();
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < count; ++i) band[c][i] *= g;
        }
        // The compressor sees the band after its gain, so the gain changes how hard the band is
        // compressed.
        compressors_[static_cast<std::size_t>(b)]->process(band, count);
    }
}

}  // namespace plug
