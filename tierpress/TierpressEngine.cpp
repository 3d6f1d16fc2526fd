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

int samplesIn(double seconds, int rate) { return std::max(static_cast<int>(std::lround(rate * seconds)), 1); }

// A unit gain table for bands without a usable curve.
struct UnitTable {
    float values[CompressorStage::kTableSize];
    UnitTable() { std::fill(values, values + CompressorStage::kTableSize, 1.0f); }
};
const UnitTable kUnitTable;

}  // namespace

int TierpressEngine::internalBlockSize(int rate) {
    const int r = std::max(rate, 1);
    const double ideal = 512.0 * r / 44100.0;
    const int exponent = static_cast<int>(std::lround(std::log2(ideal)));
    const int nearest = 1 << std::min(std::max(exponent, 4), 14);
    // 14.5 ms in frames, down to a multiple of 16.
    const long long cap = 640LL * r / 44100 / 16 * 16;
    return nearest <= cap ? nearest : static_cast<int>(std::max(cap, 16LL));
}

int TierpressEngine::splitTailSize(int rate) { return samplesIn(kSplitTailSeconds, std::max(rate, 1)); }

TierpressEngine::Path::Path(int rate, int channels, int blockSize, int tailSize, int bands, int type,
                            int maxLatency)
    : bank(rate, channels, blockSize, bands, kMaxOrder, tailSize),
      delay(channels, maxLatency >= 0 ? maxLatency : bank.maxLatency()) {
    maxLatency = delay.maxDelay();
    bank.setType(type);
    delay.setDelay(maxLatency - bank.currentLatency());
}

TierpressEngine::TierpressEngine(int blockSize, int inputs, int rate, int outputs)
    : BlockAdapter(limitChannels(inputs), blockSize, limitChannels(outputs)),
      rate_(std::max(rate, 1)),
      tailSize_(splitTailSize(rate_)),
      scratch_(static_cast<std::size_t>(outputCount()) * static_cast<std::size_t>(this->blockSize()), 0.0f),
      handOverStorage_(static_cast<std::size_t>(inputCount()) * static_cast<std::size_t>(this->blockSize()), 0.0f),
      curveTable_(CurveTable::kStoreGain),
      meterSlew_(0.3f, 0.02f),
      limiterStage_(inputCount()) {
    const std::size_t n = static_cast<std::size_t>(this->blockSize());
    for (int c = 0; c < outputCount(); ++c) scratchPointers_.push_back(scratch_.data() + c * n);
    for (int c = 0; c < inputCount(); ++c) handOverPointers_.push_back(handOverStorage_.data() + c * n);
    active_ = new Path(rate_, inputCount(), this->blockSize(), tailSize_, kInitialBands, requestedType_, -1);
    maxLatency_ = active_->delay.maxDelay();
    unheardFrames_ = maxLatency_ + samplesIn(kWarmUpSeconds, rate_);
    const int fade = samplesIn(kCrossfadeSeconds, rate_);
    fadeCurve_.resize(static_cast<std::size_t>(fade));
    for (int i = 0; i < fade; ++i)
        fadeCurve_[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(3.14159265358979323846 * (i + 1) / (fade + 1)));
    masterGain_.configure(samplesIn(CompressorBank::kGainRampSeconds, rate_), 1.0f);
    limiterMix_.configure(samplesIn(kCrossfadeSeconds, rate_), 0.0f);
}

TierpressEngine::~TierpressEngine() {
    freeReturnedPaths();
    delete offered_.exchange(nullptr, std::memory_order_acquire);
    delete incoming_;
    delete active_;
}

// The audio thread announces a block before it checks for a rebuild, and the
// parameter thread announces a rebuild before it checks for a block: with
// both in one total order (seq_cst) at least one of them sees the other, so
// a block never starts while the parameter thread holds the paths.
bool TierpressEngine::enterAudio() {
    blockInProgress_.store(true, std::memory_order_seq_cst);
    if (rebuildCounter_.load(std::memory_order_seq_cst) != 0) {
        blockInProgress_.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

// Release: the paths' state written by the block is complete before a
// waiting rebuild takes over.
void TierpressEngine::leaveAudio() { blockInProgress_.store(false, std::memory_order_release); }

void TierpressEngine::raiseRebuild() {
    rebuildCounter_.fetch_add(1, std::memory_order_seq_cst);
    while (blockInProgress_.load(std::memory_order_seq_cst))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Release: everything the parameter thread wrote is visible to the next block.
void TierpressEngine::lowerRebuild() { rebuildCounter_.fetch_sub(1, std::memory_order_release); }

void TierpressEngine::freeReturnedPaths() {
    // Acquire: pairs with the release in returnPath, so the audio thread's
    // last use of the path happens before it is freed.
    for (auto& slot : returned_) delete slot.exchange(nullptr, std::memory_order_acquire);
}

// Only the audio thread fills a slot and only the parameter thread empties
// one, so a slot seen empty here stays empty until it is filled.
bool TierpressEngine::returnPath(Path* path) {
    for (auto& slot : returned_) {
        if (slot.load(std::memory_order_relaxed) == nullptr) {
            slot.store(path, std::memory_order_release);
            return true;
        }
    }
    return false;
}

bool TierpressEngine::hasFreeReturnSlot() const {
    for (const auto& slot : returned_)
        if (slot.load(std::memory_order_relaxed) == nullptr) return true;
    return false;
}

void TierpressEngine::finishHandOver() {
    if (incoming_) {
        delete active_;
        active_ = incoming_;
        incoming_ = nullptr;
    }
    // Acquire: pairs with the release in rebuildIfBandsChanged.
    if (Path* offered = offered_.exchange(nullptr, std::memory_order_acquire)) {
        configure(*offered);
        delete active_;
        active_ = offered;
    }
    freeReturnedPaths();
}

void TierpressEngine::resume() {
    raiseRebuild();
    finishHandOver();
    active_->bank.reset();
    active_->delay.reset();
    BlockAdapter::reset();
    masterGain_.reset(masterGain_.target());
    limiterMix_.reset(limiterMix_.target());
    fresh_ = true;
    lowerRebuild();
    // Release: pairs with the acquire in updateMeter.
    meterEnabled_.store(true, std::memory_order_release);
}

void TierpressEngine::suspend() {
    meterEnabled_.store(false, std::memory_order_release);
    raiseRebuild();
    finishHandOver();
    active_->bank.reset();
    lowerRebuild();
}

void TierpressEngine::apply(ParameterTable& table) {
    rebuildIfBandsChanged(table, TierpressParam::kBands);
    raiseRebuild();
    finishHandOver();
    applyLocked(table);
    lowerRebuild();
}

void TierpressEngine::applyFromAudio(ParameterTable& table) {
    if (!table.anyChanged() || !enterAudio()) return;
    applyLocked(table);
    leaveAudio();
}

bool TierpressEngine::rebuildIfBandsChanged(ParameterTable& table, int32_t index, bool layoutMoved) {
    using P = TierpressParam;
    if (index != P::kBands && index != P::kType) return false;
    freeReturnedPaths();
    int bands = requestedBands_, type = requestedType_;
    if (table.isChanged(P::kBands)) {
        const float value = table.takeReal(P::kBands);
        if (value >= 1.0f) bands = truncated(value, 1, P::kMaxBands);
    }
    if (table.isChanged(P::kType)) type = truncated(table.takeReal(P::kType), 0, 1);
    if (bands == requestedBands_ && type == requestedType_ && !layoutMoved) return false;
    Path* path = new (std::nothrow) Path(rate_, inputCount(), blockSize(), tailSize_, bands, type, maxLatency_);
    if (!path) return false;
    requestedBands_ = bands;
    requestedType_ = type;
    // Release: the path is complete before the audio thread can take it. A
    // path offered earlier and not taken is never heard: it goes at once.
    delete offered_.exchange(path, std::memory_order_acq_rel);
    return true;
}

void TierpressEngine::takeOfferedPath() {
    if (incoming_ || !hasFreeReturnSlot() || offered_.load(std::memory_order_relaxed) == nullptr) return;
    // Acquire: pairs with the release in rebuildIfBandsChanged.
    Path* path = offered_.exchange(nullptr, std::memory_order_acquire);
    if (!path) return;
    configure(*path);
    if (fresh_) {
        // Nothing has been heard since the last resume: no fade needed.
        returnPath(active_);
        active_ = path;
        return;
    }
    incoming_ = path;
    handOverFrames_ = 0;
}

void TierpressEngine::configure(Path& path) {
    CompressorBank& bank = path.bank;
    for (int b = 0; b < TierpressParam::kMaxBands; ++b) bank.setBandGain(bandGainsDb_[b], b);
    for (int k = 1; k < TierpressParam::kMaxBands; ++k)
        if (bordersHz_[k - 1] > 0.0) bank.setBorder(bordersHz_[k - 1], k);
    bank.setSolo(solo_ ? activeBand_ : -1);
    loadCurves(bank);
}

void TierpressEngine::applyLocked(ParameterTable& table) {
    using P = TierpressParam;
    if (!table.anyChanged()) return;
    Path* const paths[2] = {active_, incoming_};
    // While a new path waits to take over, the running one keeps its borders
    // and curves until the crossfade: changing them now would click.
    const bool handOverPending = incoming_ || offered_.load(std::memory_order_relaxed) != nullptr;
    Path* const layoutPaths[2] = {handOverPending ? nullptr : active_, incoming_};
    if (table.isChanged(P::kGain)) {
        const float gain = static_cast<float>(std::pow(10.0, table.takeReal(P::kGain) / 20.0));
        if (fresh_)
            masterGain_.reset(gain);
        else
            masterGain_.setTarget(gain);
    }
    for (int b = 0; b < P::kMaxBands; ++b) {
        if (!table.isChanged(P::kBandGain1 + b)) continue;
        bandGainsDb_[b] = table.takeReal(P::kBandGain1 + b);
        for (Path* path : paths)
            if (path) path->bank.setBandGain(bandGainsDb_[b], b);
    }
    for (int k = 1; k <= 4; ++k) {
        const int32_t index = P::kBorder1 + k - 1;
        if (!table.isChanged(index)) continue;
        const float octave = table.takeReal(index);
        bordersHz_[k - 1] = std::pow(2.0, std::isnan(octave) ? 0.0 : octave);
        for (Path* path : layoutPaths)
            if (path) path->bank.setBorder(bordersHz_[k - 1], k);
    }
    if (table.isChanged(P::kActiveBand)) {
        const float v = table.takeReal(P::kActiveBand);
        if (v >= 0.0f && v < 5.0f) {
            activeBand_ = static_cast<int>(v);
            for (Path* path : paths)
                if (path && solo_) path->bank.setSolo(activeBand_);
        }
    }
    if (table.isChanged(P::kSolo)) {
        solo_ = truncated(table.takeReal(P::kSolo), 0, 1) != 0;
        for (Path* path : paths)
            if (path) path->bank.setSolo(solo_ ? activeBand_ : -1);
    }
    if (table.isChanged(P::kLimiter)) {
        limiter_ = truncated(table.takeReal(P::kLimiter), 0, 1) != 0;
        if (fresh_)
            limiterMix_.reset(limiter_ ? 1.0f : 0.0f);
        else
            limiterMix_.setTarget(limiter_ ? 1.0f : 0.0f);
    }
    if (table.isChanged(P::kCurves)) {
        table.takeData(P::kCurves, incomingCurves_, TierpressCurveLayout::kBlockBytes, 0);
        // A writer holds the update counter up while it writes and raises the
        // changed flag when done: either seen after the copy means the copy
        // may be torn. The curves in use stay, and the next block reads again.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (table.isUpdating() || table.isChanged(P::kCurves)) {
            table.markChanged(P::kCurves);
        } else {
            std::memcpy(curves_, incomingCurves_, sizeof curves_);
            for (Path* path : layoutPaths)
                if (path) loadCurves(path->bank);
        }
    }
}

void TierpressEngine::loadCurves(CompressorBank& bank) {
    using L = TierpressCurveLayout;
    for (int band = 0; band < bank.bandCount(); ++band) {
        const uint8_t* curve = curves_ + band * L::kBandBytes;
        int32_t count = 0;
        std::memcpy(&count, curve + L::kCountOffset, sizeof count);
        if (count < CurveTable::kMinPoints || count > CurveTable::kMaxPoints) {
            // No usable curve: the band passes at unit gain.
            bank.setBandTable(kUnitTable.values, band);
            continue;
        }
        float x[L::kMaxPoints], y[L::kMaxPoints];
        std::memcpy(x, curve + L::kXOffset, sizeof x);
        std::memcpy(y, curve + L::kYOffset, sizeof y);
        curveTable_.load(x, y, count);
        bank.setBandTable(curveTable_.table(), band);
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
            // The parameter thread holds the engine: the input passes unprocessed.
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

void TierpressEngine::runPath(Path& path, float* const* inputs, float* const* outputs) {
    path.bank.process(inputs, outputs);
    path.delay.process(outputs, outputs, blockSize());
}

// Mixes the incoming path's block into the output block: silent while the
// new path fills its delays and settles, then faded in while the old path
// fades out; the shares add up to 1, as both carry the same aligned signal.
void TierpressEngine::crossfade(float* const* outputs) {
    const int n = blockSize(), channels = inputCount();
    const int fade = static_cast<int>(fadeCurve_.size());
    for (int i = 0; i < n; ++i) {
        const int t = handOverFrames_ + i - unheardFrames_;
        if (t < 0) continue;
        const float share = t < fade ? fadeCurve_[static_cast<std::size_t>(t)] : 1.0f;
        for (int c = 0; c < channels; ++c)
            outputs[c][i] += share * (handOverPointers_[static_cast<std::size_t>(c)][i] - outputs[c][i]);
    }
    handOverFrames_ = std::min(handOverFrames_ + n, unheardFrames_ + fade);
}

void TierpressEngine::processBlock(float* const* inputs, float* const* outputs) {
    const int n = blockSize(), channels = inputCount();
    // Non-finite samples would stay in the filter and detector state for
    // good; they count as silence.
    for (int c = 0; c < channels; ++c) {
        float* x = inputs[c];
        for (int i = 0; i < n; ++i) x[i] = std::fabs(x[i]) <= FLT_MAX ? x[i] : 0.0f;
    }
    takeOfferedPath();
    fresh_ = false;
    runPath(*active_, inputs, outputs);
    if (incoming_) {
        runPath(*incoming_, inputs, handOverPointers_.data());
        crossfade(outputs);
        // Faded in: the old path is no longer heard. A return slot was free
        // when the hand-over began, and only this thread fills them.
        if (handOverFrames_ >= unheardFrames_ + static_cast<int>(fadeCurve_.size()) && returnPath(active_)) {
            active_ = incoming_;
            incoming_ = nullptr;
        }
    }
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
    if (limiterMix_.isMoving()) {
        // The hand-over's block is free again: it takes the limited output.
        float* const* limited = handOverPointers_.data();
        limiterStage_.process(outputs, limited, n);
        for (int i = 0; i < n; ++i) {
            const float share = limiterMix_.next();
            for (int c = 0; c < channels; ++c) outputs[c][i] += share * (limited[c][i] - outputs[c][i]);
        }
    } else if (limiterMix_.current() > 0.0f) {
        limiterStage_.process(outputs, outputs, n);
    }
}

void TierpressEngine::updateMeter(ParameterTable& table) {
    // Acquire: pairs with the release in resume.
    if (!meterEnabled_.load(std::memory_order_acquire) || !enterAudio()) {
        table.setReal(TierpressParam::kPeak, -1.0f);
        return;
    }
    float v = std::fabs(active_->bank.bandLevel(activeBand_));
    leaveAudio();
    v = meterDelay_.push(v);
    v = meterSlew_.next(v);
    table.setReal(TierpressParam::kPeak, v);
}

}  // namespace plug
