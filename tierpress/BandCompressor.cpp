/*
 * Runs one band's compression through one or two CompressorStage objects, processing the channel
 * buffers in place. setType sets the first stage's attack and release and the second stage's mix,
 * then reloads both stages' tables. setTable copies the caller's table and reloads in the same
 * way. With type 1, both stages receive the square root of each entry instead of the table itself.
 */
#include "tierpress/BandCompressor.h"

#include <algorithm>
#include <cmath>

namespace plug {

BandCompressor::BandCompressor(double rate, int channels)
    : first_(channels, rate, 10.0, 1500.0, 60, 0.8f), second_(channels, rate, 2.0, 25.0, 30, 0.0f) {
    // Until setTable is called the table holds unity gain, so the loadStages call inside setType
    // below hands both stages a table of 1s.
    std::fill(table_, table_ + CompressorStage::kTableSize, 1.0f);
    setType(0);
}

void BandCompressor::setType(int type) {
    type_ = type > 0 ? 1 : 0;
    if (type_ == 0) {
        first_.setAttack(6.0);
        first_.setRelease(30.0);
        second_.setMix(0.5f);
    } else {
        first_.setAttack(10.0);
        first_.setRelease(100.0);
        second_.setMix(0.8f);
    }
    loadStages();
}

void BandCompressor::setTable(const float* table) {
    std::copy(table, table + CompressorStage::kTableSize, table_);
    loadStages();
}

void BandCompressor::loadStages() {
    if (type_ == 0) {
        first_.setTable(table_);
        second_.setTable(table_);
        return;
    }
    float roots[CompressorStage::kTableSize];
    // Negative entries become 0 before the root, so the stages never receive a NaN.
    for (int k = 0; k < CompressorStage::kTableSize; ++k) roots[k] = std::sqrt(std::max(table_[k], 0.0f));
    first_.setTable(roots);
    second_.setTable(roots);
}

void BandCompressor::reset() {
    first_.reset();
    second_.reset();
}

void BandCompressor::process(float* const* channels, int count) {
    first_.process(channels, channels, count);
    if (type_ == 1) second_.process(channels, channels, count);
}

}  // namespace plug
