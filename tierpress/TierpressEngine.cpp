#include "tierpress/TierpressEngine.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

namespace plug {

namespace {

int limitChannels(int n) { return std::min(std::max(n, 1), 2); }

// Truncates a stored real value to an integer in [low, high]; NaN gives low.
int truncated(float v, int low, int high) {
    if (!(v >= static_cast<float>(low))) return low;
    if (v >= static_cast<float>(high)) return high;
    return static_cast<int>(v);
}

// A unit gain table for bands without a usable curve.
struct UnitTable {
    float values[CompressorStage::kTableSize];
    UnitTable() { std::fill(values, values + CompressorStage::kTableSize, 1.0f); }
};
const UnitTable kUnitTable;

}  // namespace

int TierpressEngine::internalBlockSize(int rate) {
    const double ideal = 512.0 * std::max(rate, 1) / 44100.0;
    const int exponent = static_cast<int>(std::lround(std::log2(ideal)));
    return 1 << std::min(std::max(exponent, 4), 14);
}

TierpressEngine::TierpressEngine(int blockSize, int inputs, int rate, int outputs)
    : BlockAdapter(limitChannels(inputs), blockSize, limitChannels(outputs)),
      rate_(std::max(rate, 1)),
      scratch_(static_cast<std::size_t>(outputCount()) * static_cast<std::size_t>(this->blockSize()), 0.0f),
      curveTable_(CurveTable::kStoreGain),
      bank_(std::make_unique<CompressorBank>(rate_, inputCount(), this->blockSize(), kInitialBands, kMaxOrder)),
      maxLatency_(bank_->maxLatency()),
      delay_(inputCount(), maxLatency_),
      meterSlew_(0.3f, 0.02f),
      limiterStage_(inputCount()) {
    masterGain_.configure(std::max(static_cast<int>(std::lround(rate_ * CompressorBank::kGainRampSeconds)), 1), 1.0f);
    for (int c = 0; c < outputCount(); ++c)
        scratchPointers_.push_back(scratch_.data() + static_cast<std::size_t>(c) * this->blockSize());
    bank_->setType(type_);
    alignLatency();
}

TierpressEngine::~TierpressEngine() = default;

// The audio thread announces a block before it checks for a rebuild, and the
// parameter thread announces a rebuild before it checks for a block: with
// both in one total order (seq_cst) at least one of them sees the other, so
// a block never starts on a bank that is being replaced.
bool TierpressEngine::enterAudio() {
    blockInProgress_.store(true, std::memory_order_seq_cst);
    if (rebuildCounter_.load(std::memory_order_seq_cst) != 0) {
        blockInProgress_.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

// Release: the bank's state written by the block is complete before a
// waiting rebuild takes over.
void TierpressEngine::leaveAudio() { blockInProgress_.store(false, std::memory_order_release); }

void TierpressEngine::raiseRebuild() {
    rebuildCounter_.fetch_add(1, std::memory_order_seq_cst);
    while (blockInProgress_.load(std::memory_order_seq_cst))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Release: everything the rebuild wrote is visible to the next block.
void TierpressEngine::lowerRebuild() { rebuildCounter_.fetch_sub(1, std::memory_order_release); }

void TierpressEngine::alignLatency() { delay_.setDelay(maxLatency_ - bank_->currentLatency()); }

void TierpressEngine::resume() {
    raiseRebuild();
    bank_->reset();
    delay_.reset();
    BlockAdapter::reset();
    masterGain_.reset(masterGain_.target());
    fresh_ = true;
    lowerRebuild();
    // Release: pairs with the acquire in updateMeter.
    meterEnabled_.store(true, std::memory_order_release);
}

void TierpressEngine::suspend() {
    meterEnabled_.store(false, std::memory_order_release);
    raiseRebuild();
    bank_->reset();
    lowerRebuild();
}

void TierpressEngine::apply(ParameterTable& table) {
    rebuildIfBandsChanged(table, TierpressParam::kBands);
    raiseRebuild();
    applyLocked(table);
    lowerRebuild();
}

void TierpressEngine::applyFromAudio(ParameterTable& table) {
    if (!table.anyChanged() || !enterAudio()) return;
    applyLocked(table);
    leaveAudio();
}

bool TierpressEngine::rebuildIfBandsChanged(ParameterTable& table, int32_t index) {
    if (index != TierpressParam::kBands) return false;
    const float value = table.takeReal(TierpressParam::kBands);
    if (!(value >= 1.0f)) return false;
    const int bands = truncated(value, 1, TierpressParam::kMaxBands);
    if (bands == bands_) return false;
    std::unique_ptr<CompressorBank> other(
        new (std::nothrow) CompressorBank(rate_, inputCount(), blockSize(), bands, kMaxOrder));
    if (!other) return false;

    raiseRebuild();
    table.beginUpdate();
    bank_.swap(other);
    bands_ = bands;
    // The new bank starts from every current setting.
    table.markAllTracked();
    table.takeReal(TierpressParam::kBands);
    applyLocked(table);
    alignLatency();
    table.endUpdate();
    lowerRebuild();
    return true;  // the old bank goes with `other`, after the last block that used it
}

void TierpressEngine::applyLocked(ParameterTable& table) {
    using P = TierpressParam;
    if (!table.anyChanged()) return;
    if (table.isChanged(P::kGain)) {
        const float gain = static_cast<float>(std::pow(10.0, table.takeReal(P::kGain) / 20.0));
        if (fresh_)
            masterGain_.reset(gain);
        else
            masterGain_.setTarget(gain);
    }
    for (int b = 0; b < P::kMaxBands; ++b)
        if (table.isChanged(P::kBandGain1 + b)) bank_->setBandGain(table.takeReal(P::kBandGain1 + b), b);
    for (int k = 1; k <= 4; ++k) {
        const int32_t index = P::kBorder1 + k - 1;
        if (table.isChanged(index)) {
            const float octave = table.takeReal(index);
            bank_->setBorder(std::pow(2.0, std::isnan(octave) ? 0.0 : octave), k);
        }
    }
    if (table.isChanged(P::kActiveBand)) {
        const float v = table.takeReal(P::kActiveBand);
        if (v >= 0.0f && v < 5.0f) {
            activeBand_ = static_cast<int>(v);
            if (solo_) bank_->setSolo(activeBand_);
        }
    }
    if (table.isChanged(P::kType)) {
        type_ = truncated(table.takeReal(P::kType), 0, 1);
        bank_->setType(type_);
        alignLatency();
    }
    if (table.isChanged(P::kSolo)) {
        solo_ = truncated(table.takeReal(P::kSolo), 0, 1) != 0;
        bank_->setSolo(solo_ ? activeBand_ : -1);
    }
    if (table.isChanged(P::kLimiter)) limiter_ = truncated(table.takeReal(P::kLimiter), 0, 1) != 0;
    if (table.isChanged(P::kCurves)) {
        table.takeData(P::kCurves, curves_, TierpressCurveLayout::kBlockBytes, 0);
        loadCurves();
    }
}

void TierpressEngine::loadCurves() {
    using L = TierpressCurveLayout;
    for (int band = 0; band < bands_; ++band) {
        const uint8_t* curve = curves_ + band * L::kBandBytes;
        int32_t count = 0;
        std::memcpy(&count, curve + L::kCountOffset, sizeof count);
        if (count < CurveTable::kMinPoints || count > CurveTable::kMaxPoints) {
            // No usable curve: the band passes at unit gain.
            bank_->setBandTable(kUnitTable.values, band);
            continue;
        }
        float x[L::kMaxPoints], y[L::kMaxPoints];
        std::memcpy(x, curve + L::kXOffset, sizeof x);
        std::memcpy(y, curve + L::kYOffset, sizeof y);
        curveTable_.load(x, y, count);
        bank_->setBandTable(curveTable_.table(), band);
    }
}

void TierpressEngine::process(const float* const* inputs, float* const* outputs, int frames,
                              bool accumulate) {
    const int n = blockSize(), cin = inputCount(), cout = outputCount();
    for (int done = 0; done < frames;) {
        const int piece = std::min(frames - done, n);
        const float* in[2] = {inputs[0] + done, cin > 1 ? inputs[1] + done : nullptr};
        float* out[2] = {outputs[0] + done, cout > 1 ? outputs[1] + done : nullptr};
        if (enterAudio()) {
            if (!accumulate) {
                feed(in, out, piece);
            } else {
                feed(in, scratchPointers_.data(), piece);
                for (int c = 0; c < cout; ++c)
                    for (int i = 0; i < piece; ++i) out[c][i] += scratchPointers_[c][i];
            }
            leaveAudio();
        } else {
            // Rebuild in progress: the input passes unprocessed.
            for (int c = 0; c < cout; ++c) {
                const float* src = in[std::min(c, cin - 1)];
                if (!accumulate) {
                    if (src != out[c]) std::memmove(out[c], src, sizeof(float) * static_cast<std::size_t>(piece));
                } else {
                    for (int i = 0; i < piece; ++i) out[c][i] += src[i];
                }
            }
        }
        done += piece;
    }
}

void TierpressEngine::processBlock(float* const* inputs, float* const* outputs) {
    const int n = blockSize(), channels = inputCount();
    // Non-finite samples would stay in the filter and detector state for
    // good; they count as silence.
    for (int c = 0; c < channels; ++c) {
        float* x = inputs[c];
        for (int i = 0; i < n; ++i) x[i] = std::fabs(x[i]) <= FLT_MAX ? x[i] : 0.0f;
    }
    fresh_ = false;
    bank_->process(inputs, outputs);
    if (masterGain_.isMoving()) {
        for (int i = 0; i < n; ++i) {
            const float g = masterGain_.next();
            for (int c = 0; c < channels; ++c) outputs[c][i] *= g;
        }
    } else if (masterGain_.current() != 1.0f) {
        const float g = masterGain_.current();
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i) outputs[c][i] *= g;
    }
    if (limiter_) limiterStage_.process(outputs, outputs, n);
    delay_.process(outputs, outputs, n);
}

void TierpressEngine::updateMeter(ParameterTable& table) {
    // Acquire: pairs with the release in resume.
    if (!meterEnabled_.load(std::memory_order_acquire) || !enterAudio()) {
        table.setReal(TierpressParam::kPeak, -1.0f);
        return;
    }
    float v = std::fabs(bank_->bandLevel(activeBand_));
    leaveAudio();
    v = meterDelay_.push(v);
    v = meterSlew_.next(v);
    table.setReal(TierpressParam::kPeak, v);
}

}  // namespace plug
