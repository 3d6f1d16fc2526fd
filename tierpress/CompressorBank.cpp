#include "tierpress/CompressorBank.h"

#include <cmath>

namespace plug {

CompressorBank::CompressorBank(int rate, int channels, int blockSize, int bands, int maxOrder)
    : BandSplitter(rate, channels, blockSize, bands, maxOrder),
      gains_(static_cast<std::size_t>(bandCount()), 1.0f) {
    for (int b = 0; b < bandCount(); ++b)
        compressors_.push_back(std::make_unique<BandCompressor>(rate, channelCount()));
}

void CompressorBank::setBandGain(double gainDb, int band) {
    if (band < 0 || band >= bandCount()) return;
    gains_[static_cast<std::size_t>(band)] = static_cast<float>(std::pow(10.0, gainDb / 20.0));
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
    return gains_[static_cast<std::size_t>(band)];
}

int CompressorBank::maxLatency() const {
    return compressors_.front()->maxLatency() + 4 * tailSize();
}

int CompressorBank::currentLatency() const {
    return compressors_.front()->latency() + latency();
}

void CompressorBank::reset() {
    BandSplitter::reset();
    for (auto& c : compressors_) c->reset();
}

void CompressorBank::processBands(float* const* const* bands, int count) {
    for (int b = 0; b < bandCount(); ++b) {
        float* const* band = bands[b];
        const float gain = gains_[static_cast<std::size_t>(b)];
        if (gain != 1.0f) {
            for (int c = 0; c < channelCount(); ++c)
                for (int i = 0; i < count; ++i) band[c][i] *= gain;
        }
        compressors_[static_cast<std::size_t>(b)]->process(band, count);
    }
}

}  // namespace plug
