#include "tierpress/TierpressEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "shell/ByteOrder.h"
#include "shell/EditorCore.h"
#include "shell/TextFormat.h"
#include "tierpress/TierpressFactoryBank.h"

namespace plug {

namespace {

using P = TierpressParam;
constexpr int32_t kValueWords = 15;  // entries 0..14
constexpr int32_t kCurveWords = TierpressCurveLayout::kBlockBytes / 4;
constexpr int32_t kCurveOffset = 4 * kValueWords;

bool machineIsLittleEndian() {
    const uint16_t one = 1;
    uint8_t first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

uint32_t swapWord(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

uint32_t nativeWord(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool implausibleNormalised(float v) {
    return v < -0.1f || v > 1.1f || std::isnan(v) || (v > 0.0f && v < 1e-20f);
}

// True when the image's words are in the opposite order to the machine's.
// The seven normalised values decide when they are plausible in one order
// only. When they read as plausible both ways (all exactly 0, or values whose
// reversed bytes make tiny negative numbers) the band count, which is 1 to 5,
// decides. A band count that fits both ways (a damaged word whose bytes read
// the same reversed) leaves the order this effect saves in, big-endian, so
// that saving and loading such an image again gives the same program.
bool imageLooksSwapped(const uint8_t* image) {
    bool swappedPlausible = true;
    for (int32_t i = 0; i < P::kHostCount; ++i) {
        const uint32_t word = nativeWord(image + 4 * i);
        if (implausibleNormalised(floatFromBits(word))) return true;
        if (implausibleNormalised(floatFromBits(swapWord(word)))) swappedPlausible = false;
    }
    if (!swappedPlausible) return false;
    const float bands = floatFromBits(nativeWord(image + 4 * P::kBands));
    const float swapped = floatFromBits(swapWord(nativeWord(image + 4 * P::kBands)));
    const bool nativeFits = bands >= 1.0f && bands <= 5.0f, swappedFits = swapped >= 1.0f && swapped <= 5.0f;
    if (nativeFits && swappedFits) return machineIsLittleEndian();
    return !nativeFits && swappedFits;
}

bool imageIsBigEndian(const uint8_t* image) {
    return imageLooksSwapped(image) == machineIsLittleEndian();
}

// An active band the engine would take: 0 to 4. Others are ignored rather
// than limited, since a band limited to 4 is beyond a four-band split and
// the solo would then sum every band while Solo reads "on".
bool usableActiveBand(float v) { return v >= 0.0f && v < static_cast<float>(P::kMaxBands); }

}  // namespace

TierpressEffect::TierpressEffect(HostCallback callback, EditorMaker makeEditor)
    : EffectBase(callback, kProgramCount, P::kHostCount), makeEditor_(makeEditor) {
    assignPluginId(kPluginId);
    assignInputCount(2);
    assignOutputCount(2);
    enableMono(true);
    enableReplacing(true);
    enableStateChunks(true);
}

TierpressEffect::~TierpressEffect() { destroyEngine(); }

bool TierpressEffect::initialize() {
    table_.reset(new (std::nothrow) TierpressParameterTable());
    if (!table_) return false;
    if (!editor_ && makeEditor_) editorLink_ = makeEditor_(*this, *table_);
    changeSampleRate(44100.0f);
    for (int32_t k = 0; k < kProgramCount; ++k) {
        storeProgram(k);
        char name[kNameBytes];
        std::snprintf(name, sizeof name, "Init %d", static_cast<int>(k + 1));
        copyText(reinterpret_cast<char*>(image(k) + kNameOffset), name, kNameBytes - 1);
    }
    loadFactoryBank();
    return true;
}

uint8_t* TierpressEffect::image(int32_t k) { return programs_ + static_cast<std::size_t>(k) * kProgramBytes; }

const uint8_t* TierpressEffect::programImage(int32_t k) const {
    if (k < 0 || k >= kProgramCount) return nullptr;
    return programs_ + static_cast<std::size_t>(k) * kProgramBytes;
}

void TierpressEffect::setRealValue(int32_t index, float value) {
    if (!table_ || !table_->isValid(index)) return;
    if (index == P::kActiveBand && !usableActiveBand(value)) return;
    float v;
    if (index == P::kPeak)
        v = !(value >= 0.0f) ? -1.0f : (value > 1.0f ? 1.0f : value);  // -1: no meter value
    else
        v = table_->clampToRange(index, value);
    table_->setReal(index, v);
    if ((index == P::kBands || index == P::kType) && engine_) engine_->rebuildIfBandsChanged(*table_, index);
}

void TierpressEffect::applyParameter(int32_t index, float value) {
    if (!table_ || !table_->isValid(index)) return;
    if (index >= P::kHostCount)
        setRealValue(index, value);
    else
        table_->setNormalised(index, value);  // limited to [0, 1], NaN gives the default
    tellEditor(index);
}

void TierpressEffect::tellEditor(int32_t index) {
    if (editor_) editor_->parameterChanged(index, parameterValue(index));
}

float TierpressEffect::parameterValue(int32_t index) {
    if (!table_) return 0.0f;
    return index >= P::kHostCount ? table_->getReal(index) : table_->getNormalised(index);
}

void TierpressEffect::copyParameterText(int32_t index, char* text) {
    if (!table_ || !table_->isValid(index)) {
        copyText(text, "", kMaxDisplayText);
        return;
    }
    const float v = table_->getReal(index);
    if (index == P::kSolo) {
        copyText(text, v > 0.5f ? "on" : "off", kMaxDisplayText);
        return;
    }
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(v));
    copyText(text, buffer, kMaxDisplayText);
}

void TierpressEffect::copyParameterUnit(int32_t index, char* text) {
    copyText(text, table_ ? table_->unitText(index) : "", kMaxLabelText);
}

void TierpressEffect::copyParameterName(int32_t index, char* text) {
    copyText(text, table_ ? table_->nameText(index) : "", kMaxLabelText);
}

bool TierpressEffect::parameterFromText(int32_t index, const char* text) {
    if (!text) return true;
    // Typed values reach the host's parameters only.
    if (!table_ || index < 0 || index >= P::kHostCount) return false;
    float value = 0.0f;
    if (!readTypedNumber(text, value)) return false;
    setRealValue(index, table_->clampToRange(index, value));
    return true;
}

void TierpressEffect::selectProgram(int32_t index) {
    if (index < 0 || index >= kProgramCount || !table_) return;
    storeProgram(currentProgram_);
    loadProgram(index);
    currentProgram_ = index;
}

void TierpressEffect::renameCurrentProgram(char* text) {
    if (!text) return;
    copyText(reinterpret_cast<char*>(image(currentProgram_) + kNameOffset), text, kNameBytes - 1);
}

void TierpressEffect::copyCurrentProgramName(char* text) {
    char name[kNameBytes];
    std::memcpy(name, image(currentProgram_) + kNameOffset, kNameBytes);
    name[kNameBytes - 1] = '\0';
    copyText(text, name, kMaxProgramNameText);
}

void TierpressEffect::storeProgram(int32_t k) {
    if (k < 0 || k >= kProgramCount || !table_) return;
    uint8_t* img = image(k);
    for (int32_t i = 0; i < kValueWords; ++i) {
        const float v = i < P::kHostCount ? table_->getNormalised(i) : table_->getReal(i);
        writeBigEndianFloat(img + 4 * i, v);
    }
    uint8_t curves[TierpressCurveLayout::kBlockBytes];
    table_->getData(P::kCurves, curves, sizeof curves, 0);
    for (int32_t w = 0; w < kCurveWords; ++w) writeBigEndian32(img + kCurveOffset + 4 * w, nativeWord(curves + 4 * w));
}

void TierpressEffect::loadProgram(int32_t k) {
    if (k < 0 || k >= kProgramCount || !table_) return;
    const uint8_t* img = image(k);
    const bool big = imageIsBigEndian(img);
    auto word = [&](int32_t offset) {
        return big ? readBigEndian32(img + offset) : nativeWord(img + offset);
    };
    if (editor_ && editorLink_) editorLink_->programLoading();
    table_->beginUpdate();
    bool layoutMoved = false;
    for (int32_t j = 0; j < kValueWords; ++j) {
        const float v = floatFromBits(word(4 * j));
        if (j < P::kHostCount) {
            table_->setNormalised(j, v);
        } else if (j != P::kActiveBand || usableActiveBand(v)) {
            const float real = table_->clampToRange(j, v);
            if (j >= P::kBorder1 && j <= P::kBorder4 && table_->getReal(j) != real) layoutMoved = true;
            table_->setReal(j, real);
        }
    }
    uint8_t curves[TierpressCurveLayout::kBlockBytes];
    for (int32_t w = 0; w < kCurveWords; ++w) {
        const uint32_t v = word(kCurveOffset + 4 * w);
        std::memcpy(curves + 4 * w, &v, 4);
    }
    uint8_t heldCurves[TierpressCurveLayout::kBlockBytes];
    table_->getData(P::kCurves, heldCurves, sizeof heldCurves, 0);
    if (std::memcmp(heldCurves, curves, sizeof curves) != 0) layoutMoved = true;
    table_->setData(P::kCurves, curves, sizeof curves, 0);
    // New borders or curves are a new band layout: built beside the running
    // one and crossfaded to, as a band-count change is, so the program does
    // not click.
    if (engine_) engine_->rebuildIfBandsChanged(*table_, P::kBands, layoutMoved);
    // The editor hears the program once every value is in the table, so
    // each value it shows sits beside the program's others.
    if (editor_ && editorLink_) {
        for (int32_t j = 0; j < kValueWords; ++j) tellEditor(j);
        editorLink_->dataChanged(P::kCurves, curves, sizeof curves);
    }
    table_->endUpdate();
}

void TierpressEffect::canonicaliseImage(int32_t k, int32_t bytes) {
    uint8_t* img = image(k);
    if (bytes >= kNameOffset + kNameBytes) img[kNameOffset + kNameBytes - 1] = '\0';
    if (bytes < 4 * P::kHostCount || imageIsBigEndian(img)) return;
    const int32_t words = std::min(bytes, kNameOffset) / 4;
    auto reorder = [&] {
        for (int32_t w = 0; w < words; ++w) writeBigEndian32(img + 4 * w, nativeWord(img + 4 * w));
    };
    reorder();
    // An image whose order cannot be told (seven values of 0 and a band count
    // unusable in either order) is read in the machine's order; converted, it
    // would read differently on the next load. It is kept as it came, so that
    // saving and loading it again gives the same program.
    if (!imageIsBigEndian(img)) reorder();
}

void TierpressEffect::loadFactoryBank() {
    std::vector<uint8_t> bank(kBankBytes);
    if (decodeHex(kTierpressFactoryBank, bank.data(), bank.size()) != bank.size()) return;
    loadState(bank.data(), kBankBytes, false);
    copyText(reinterpret_cast<char*>(image(0) + kNameOffset), "Default", kNameBytes - 1);
}

int32_t TierpressEffect::saveState(void** data, bool programOnly) {
    if (!data) return 0;
    storeProgram(currentProgram_);
    *data = programOnly ? image(currentProgram_) : programs_;
    return programOnly ? kProgramBytes : kBankBytes;
}

int32_t TierpressEffect::loadState(void* data, int32_t byteCount, bool programOnly) {
    // Only the sizes saveState writes are taken; anything else is refused
    // before a byte is copied, so a damaged block changes nothing.
    if (!data || byteCount != (programOnly ? kProgramBytes : kBankBytes)) return -1;
    if (programOnly) {
        std::memmove(image(currentProgram_), data, static_cast<std::size_t>(kProgramBytes));
        canonicaliseImage(currentProgram_, kProgramBytes);
    } else {
        std::memmove(programs_, data, static_cast<std::size_t>(kBankBytes));
        for (int32_t k = 0; k < kProgramCount; ++k) canonicaliseImage(k, kProgramBytes);
    }
    loadProgram(currentProgram_);
    return 0;
}

int32_t TierpressEffect::connectedInputs() {
    if (record_.inputCount <= 1) return 1;
    return inputConnected(0) && inputConnected(1) ? 2 : 1;
}

int32_t TierpressEffect::connectedOutputs() {
    if (record_.outputCount <= 1) return 1;
    return outputConnected(0) && outputConnected(1) ? 2 : 1;
}

void TierpressEffect::destroyEngine() {
    gate_.closeAndWait();
    engine_.reset();
}

void TierpressEffect::createEngine(int32_t inputs, int32_t rate, int32_t outputs) {
    // The engine's own block, not the host's: host calls of any length are
    // gathered into it, so the sound does not change with the host's blocks.
    const int32_t frames = TierpressEngine::internalBlockSize(rate);
    engine_.reset(new (std::nothrow) TierpressEngine(frames, inputs, rate, outputs));
    monoScratch_.assign(inputs == 1 && outputs > 1 ? 2 * static_cast<std::size_t>(frames) : 0, 0.0f);
    if (engine_) {
        engine_->resume();
        assignLatency(engine_->latency());
        engine_->apply(*table_);
    }
    table_->markAllTracked();
}

void TierpressEffect::changeSampleRate(float rate) {
    if (!(rate >= 1.0f && rate <= 10.0e6f)) return;
    sampleRate_ = rate;
    if (!table_) return;
    table_->markAllTracked();
    destroyEngine();
    inputs_ = connectedInputs();
    outputs_ = connectedOutputs();
    createEngine(inputs_, static_cast<int32_t>(rate), outputs_);
    if (!engine_) return;
    engine_->resume();
    assignLatency(engine_->latency());
    engine_->rebuildIfBandsChanged(*table_, P::kBands);
    engine_->apply(*table_);
    gate_.open();
    if (editor_ && editorLink_) editorLink_->sampleRateChanged(rate);
}

// The engine's block does not follow the host's, so nothing is rebuilt: calls
// shorter or longer than announced are gathered into engine blocks alike.
void TierpressEffect::changeBlockSize(int32_t frames) {
    if (frames < 1) return;
    blockSize_ = frames;
}

void TierpressEffect::onSuspend() {
    if (engine_) engine_->suspend();
    applyParameter(P::kPeak, -1.0f);
}

void TierpressEffect::onResume() {
    if (connectedInputs() != inputs_ || connectedOutputs() != outputs_) changeSampleRate(sampleRate_);
    if (engine_) engine_->resume();
}

void TierpressEffect::process(float** inputs, float** outputs, int32_t frames, bool accumulate) {
    if (!inputs || !outputs || frames <= 0) return;
    for (int32_t c = 0; c < inputs_; ++c)
        if (!inputs[c]) return;
    for (int32_t c = 0; c < outputs_; ++c)
        if (!outputs[c]) return;
    if (!gate_.enter()) {
        if (!accumulate)
            for (int32_t c = 0; c < outputs_; ++c) std::memset(outputs[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
        return;
    }
    if (!table_->isUpdating()) engine_->applyFromAudio(*table_);
    if (inputs_ == 1 && outputs_ > 1) {
        processMono(inputs[0], outputs, frames, accumulate);
    } else {
        engine_->process(inputs, outputs, frames, accumulate);
    }
    // The editor raises the request flag each time it has read the meter.
    if (table_->requestFlag().load(std::memory_order_acquire) != 0 &&
        table_->readerBusy().load(std::memory_order_acquire) == 0) {
        engine_->updateMeter(*table_);
        table_->requestFlag().store(0, std::memory_order_release);
    }
    gate_.leave();
}

// The engine writes a mono input's result to the first output only: it goes
// to both, replacing or added, through the scratch pair sized with the engine.
void TierpressEffect::processMono(const float* input, float** outputs, int32_t frames, bool accumulate) {
    const auto room = static_cast<int32_t>(monoScratch_.size() / 2);
    if (room <= 0) return;
    float* scratch[2] = {monoScratch_.data(), monoScratch_.data() + room};
    for (int32_t done = 0; done < frames;) {
        const int32_t piece = std::min(frames - done, room);
        const float* in[1] = {input + done};
        engine_->process(in, scratch, piece, false);
        for (int32_t c = 0; c < outputs_; ++c) {
            float* out = outputs[c] + done;
            for (int32_t i = 0; i < piece; ++i) out[i] = accumulate ? out[i] + scratch[0][i] : scratch[0][i];
        }
        done += piece;
    }
}

void TierpressEffect::processAdd(float** inputs, float** outputs, int32_t frames) {
    process(inputs, outputs, frames, true);
}

void TierpressEffect::processReplace(float** inputs, float** outputs, int32_t frames) {
    process(inputs, outputs, frames, false);
}

int32_t TierpressEffect::category() { return kCategoryDynamics; }

bool TierpressEffect::copyVendorName(char* text) {
    if (!text) return false;
    copyText(text, kVendorName, kMaxVendorText);
    return true;
}

AbiWord TierpressEffect::vendorCall(int32_t index, AbiWord value, void* ptr, float option) {
    return forwardMouseWheel(index, value, option);
}

}  // namespace plug
