/*
 * Implements the overdrive effect on top of EffectBase: a parameter store, a bank of program
 * images and a processing engine guarded by gate_. Each program image holds kStoredCount
 * big-endian floats followed by its name. storeProgram and loadProgram copy between the current
 * image and the store, and saveState and loadState hand those bytes to and from the host.
 * processBlock applies pending store changes to the engine at the start of each block, unless a
 * program is loading. Rate, block-size and channel changes are noted, and the engine is rebuilt
 * when onResume finds them with needsRebuild; a rate change also rebuilds at once.
 */
#include "overdrive/OverdriveEffect.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "overdrive/OverdriveFactoryBank.h"
#include "shell/ByteOrder.h"
#include "shell/EditorCore.h"
#include "shell/TextFormat.h"

namespace plug {

namespace {

constexpr int32_t kPluginId = fourCharCode("OVDR");
constexpr const char* kEffectName = "Overdrive";
// Parameters with fewer steps than this report their old value before a change
// from the editor, so the host records the switch as a jump.
constexpr float kFewSteps = 5.0f;

bool isParameter(int32_t index) { return index >= 0 && index < kOverdriveParameterCount; }

// The speaker switch typed: "off", "no" or a number below one half (in any
// case, spaces around ignored) is off, "on", "yes" or a larger number on;
// false for any other text.
bool readSwitchText(const char* text, float& value) {
    while (*text == ' ' || *text == '\t') ++text;
    char word[8] = {};
    std::size_t n = 0;
    for (; text[n] != '\0' && text[n] != ' ' && text[n] != '\t'; ++n) {
        if (n + 1 >= sizeof word) return false;
        word[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[n])));
    }
    // Anything after the word other than spaces or tabs refuses the text, so "on off" is false.
    for (const char* rest = text + n; *rest; ++rest) {
        if (*rest != ' ' && *rest != '\t') return false;
    }
    float number = 0.0f;
    if (std::strcmp(word, "off") == 0 || std::strcmp(word, "no") == 0) {
        value = 0.0f;
    } else if (std::strcmp(word, "on") == 0 || std::strcmp(word, "yes") == 0) {
        value = 1.0f;
    } else if (readTypedNumber(word, number)) {
        // A number exactly 0.5 counts as on.
        value = number >= 0.5f ? 1.0f : 0.0f;
    } else {
        return false;
    }
    return true;
}

// A style's name, or its display text: names longer than a display text are
// shown cut to its length ("fat drive" as "fat driv"), and that text is typed
// back too.
int styleNumber(const char* text) {
    // Exact names are tried before shortened ones, so a full name always wins.
    for (int s = 0; s < kStyleCount; ++s) {
        if (std::strcmp(text, kOverdriveStyleNames[s]) == 0) return s;
    }
    const std::size_t shown = static_cast<std::size_t>(kMaxDisplayText);
    for (int s = 0; s < kStyleCount; ++s) {
        const char* name = kOverdriveStyleNames[s];
        if (std::strlen(name) > shown && std::strlen(text) == shown && std::strncmp(text, name, shown) == 0) {
            return s;
        }
    }
    return -1;
}

}  // namespace

OverdriveEffect::OverdriveEffect(HostCallback callback, EditorMaker makeEditor)
    : EffectBase(callback, kProgramCount, kOverdriveParameterCount), makeEditor_(makeEditor) {
    assignPluginId(kPluginId);
    assignInputCount(2);
    assignOutputCount(2);
    enableMono(true);
    enableReplacing(true);
    enableStateChunks(true);
}

// Waiting on the gate first ensures no processBlock is running while the store and engine are
// destroyed.
OverdriveEffect::~OverdriveEffect() {
    gate_.closeAndWait();
    store_.reset();
    engine_.reset();
}

// initialised_ is set first because applyParameter, selectProgram and loadState do nothing before
// it. The store is built before createEditor, which needs it. Every program starts from the
// defaults and is named "Init 1", "Init 2" and so on. The factory bank then overwrites them if it
// decodes.
bool OverdriveEffect::initialize() {
    initialised_ = true;
    store_.reset(new OverdriveParameters(kOverdriveParameterCount));
    for (int32_t i = 0; i < kOverdriveParameterCount; ++i) {
        const OverdriveParameterInfo& p = kOverdriveParameterInfo[i];
        store_->define(i, p.defaultValue, p.min, p.max, p.step, p.unit, p.name, 1, true, 4);
    }
    createEditor();
    for (int32_t k = 0; k < kProgramCount; ++k) {
        storeProgram(k);
        char name[kNameLength];
        std::snprintf(name, sizeof name, "Init %d", static_cast<int>(k + 1));
        // Names sit right after the stored floats, at byte offset 4*kStoredCount, and are cut to
        // kNameLength - 1 characters.
        copyText(reinterpret_cast<char*>(image(k) + 4 * kStoredCount), name, kNameLength - 1);
    }
    loadFactoryBank();
    if (editor_) selectProgram(0);
    return true;
}

void OverdriveEffect::createEditor() {
    if (!editor_ && makeEditor_ && store_) makeEditor_(*this, *store_);
}

// Each row is kProgramSize bytes of programMemory_. An out-of-range row gives null, which every
// caller checks.
uint8_t* OverdriveEffect::image(int32_t row) {
    return row >= 0 && row < kProgramCount ? programMemory_ + row * kProgramSize : nullptr;
}

// The hex text must be exactly twice the bank size and must decode to exactly kBankSize bytes.
// Otherwise false is returned and the programs keep their initial values.
bool OverdriveEffect::loadFactoryBank() {
    if (std::strlen(kOverdriveFactoryBank) != 2 * static_cast<std::size_t>(kBankSize)) return false;
    uint8_t bank[kBankSize];
    if (decodeHex(kOverdriveFactoryBank, bank, sizeof bank) != sizeof bank) return false;
    loadState(bank, kBankSize, false);
    return true;
}

// Stores the normalised value for automatable parameters and the real value for the rest, in a
// fixed byte order.
void OverdriveEffect::storeProgram(int32_t row) {
    uint8_t* p = image(row);
    if (!p || !store_) return;
    for (int32_t i = 0; i < kStoredCount; ++i) writeBigEndianFloat(p + 4 * i, parameterValue(i));
}

// The load is bracketed by beginLoad and endLoad, and processBlock skips applyPendingChanges while
// isLoading, so the engine never takes a half-loaded program. Each value also reaches the editor
// through applyParameter.
void OverdriveEffect::loadProgram(int32_t row) {
    const uint8_t* p = image(row);
    if (!p || !store_) return;
    store_->beginLoad();
    for (int32_t i = 0; i < kStoredCount; ++i) applyParameter(i, readBigEndianFloat(p + 4 * i));
    store_->endLoad();
}

// Indices below kAutomatableCount are taken as normalised and the rest as real values. The editor
// is told either way, from whatever thread called.
void OverdriveEffect::applyParameter(int32_t index, float value) {
    if (!initialised_ || !isParameter(index)) return;
    if (index < kAutomatableCount) {
        store_->setNormalised(index, value);
    } else {
        store_->setReal(index, value);
    }
    if (editor_) editor_->parameterChanged(index, value);
}

float OverdriveEffect::parameterValue(int32_t index) {
    if (!store_ || !isParameter(index)) return 0.0f;
    return index < kAutomatableCount ? store_->getNormalised(index) : store_->getReal(index);
}

void OverdriveEffect::applyAndReportParameter(int32_t index, float value) {
    // For the speaker switch and style and anything else with under five steps, the host first
    // hears the value takeNormalised returns, then the new one.
    if (store_ && isParameter(index) && store_->steps(index) < kFewSteps) {
        callHost(kHostParameterChanged, index, 0, nullptr, store_->takeNormalised(index));
    }
    EffectCore::applyAndReportParameter(index, value);
}

void OverdriveEffect::processAdd(float** inputs, float** outputs, int32_t frames) {
    processBlock(inputs, outputs, frames, true);
}

void OverdriveEffect::processReplace(float** inputs, float** outputs, int32_t frames) {
    processBlock(inputs, outputs, frames, false);
}

// Blocks longer than the engine was built for are cut into chunks by the
// engine; nothing is rebuilt or allocated here.
void OverdriveEffect::processBlock(float** inputs, float** outputs, int32_t frames, bool accumulate) {
    if (!gate_.enter()) return;
    if (store_ && !store_->isLoading()) engine_->applyPendingChanges(*store_);
    engine_->process(inputs, outputs, frames, accumulate);
    gate_.leave();
}

// The current program's edits are written back to its image before switching, so returning to it
// restores them.
void OverdriveEffect::selectProgram(int32_t index) {
    if (!initialised_ || !image(index)) return;
    storeProgram(currentProgram_);
    loadProgram(index);
    currentProgram_ = index;
}

void OverdriveEffect::renameCurrentProgram(char* text) {
    uint8_t* p = image(currentProgram_);
    if (!p || !text) return;
    copyText(reinterpret_cast<char*>(p + 4 * kStoredCount), text, kNameLength - 1);
}

void OverdriveEffect::copyCurrentProgramName(char* text) {
    const uint8_t* p = image(currentProgram_);
    // A loaded image may fill all 64 name bytes; at most 63 are read.
    copyText(text, p ? reinterpret_cast<const char*>(p + 4 * kStoredCount) : "", kMaxProgramNameText);
}

void OverdriveEffect::copyParameterUnit(int32_t index, char* text) {
    copyText(text, store_ ? store_->unit(index) : "", kMaxLabelText);
}

void OverdriveEffect::copyParameterName(int32_t index, char* text) {
    copyText(text, store_ ? store_->name(index) : "", kMaxLabelText);
}

// Text uses real values: drive 42.6 shows "43", any non-zero speaker value shows "on", and a style
// outside the table is clamped to the nearest name. The result is cut to kMaxDisplayText.
void OverdriveEffect::copyParameterText(int32_t index, char* text) {
    const float value = store_ ? store_->getReal(index) : 0.0f;
    char buffer[64];
    switch (index) {
        case OverdriveParam::kDrive:
            std::snprintf(buffer, sizeof buffer, "%2.0f", static_cast<double>(value));
            break;
        case OverdriveParam::kSpeaker:
            std::snprintf(buffer, sizeof buffer, "%s", value != 0.0f ? "on" : "off");
            break;
        case OverdriveParam::kStyle: {
            int style = static_cast<int>(value);
            style = style < 0 ? 0 : (style >= kStyleCount ? kStyleCount - 1 : style);
            std::snprintf(buffer, sizeof buffer, "%s", kOverdriveStyleNames[style]);
            break;
        }
        case OverdriveParam::kBass:
        case OverdriveParam::kMid:
        case OverdriveParam::kHi:
        case OverdriveParam::kInput:
        case OverdriveParam::kOutput:
            std::snprintf(buffer, sizeof buffer, "%2.1f", static_cast<double>(value));
            break;
        default:
            std::snprintf(buffer, sizeof buffer, "%2.2f", static_cast<double>(value));
            break;
    }
    copyText(text, buffer, kMaxDisplayText);
}

// The current program is stored first so unsaved edits are included. The host gets a pointer into
// programMemory_ itself: one image for a program, or the whole bank.
int32_t OverdriveEffect::saveState(void** data, bool programOnly) {
    if (!initialised_ || !data) return 0;
    storeProgram(currentProgram_);
    if (programOnly) {
        *data = image(currentProgram_);
        return kProgramSize;
    }
    *data = programMemory_;
    return kBankSize;
}

int32_t OverdriveEffect::loadState(void* data, int32_t byteCount, bool programOnly) {
    if (!initialised_ || !data) return 0;
    // Only the sizes saveState writes are taken; anything else is refused
    // before a byte is copied, so a damaged block changes nothing.
    const int32_t expected = programOnly ? kProgramSize : kBankSize;
    if (byteCount != expected) return -1;
    // A bank load keeps currentProgram_, and the program at that index is then loaded into the
    // store.
    uint8_t* destination = programOnly ? image(currentProgram_) : programMemory_;
    if (!destination) return -1;
    std::memcpy(destination, data, static_cast<std::size_t>(expected));
    loadProgram(currentProgram_);
    return 0;
}

// preparedRate_ keeps the old rate, so needsRebuild at the next onResume still sees a change and
// rebuilds once more, then with the channel counts connected at that time.
void OverdriveEffect::changeSampleRate(float rate) {
    preparedRate_ = sampleRate_;
    sampleRate_ = rate;
    prepareProcessing();
}

// No rebuild happens here; the differing preparedBlockSize_ makes the next onResume rebuild.
void OverdriveEffect::changeBlockSize(int32_t frames) {
    if (frames == blockSize_) return;
    preparedBlockSize_ = blockSize_;
    blockSize_ = frames;
}

void OverdriveEffect::onSuspend() {
    if (engine_) engine_->suspend();
}

// The engine is reset on every resume, rebuilt or not.
void OverdriveEffect::onResume() {
    if (needsRebuild()) prepareProcessing();
    if (engine_) engine_->reset();
}

// The parameters are passed to the engine in a different order than they are taken here. nothrow
// makes a failed allocation return an empty pointer.
std::unique_ptr<OverdriveEngine> OverdriveEffect::createEngine(int32_t inputs, double rateHz, int32_t outputs,
                                                               int32_t blockFrames) {
    return std::unique_ptr<OverdriveEngine>(new (std::nothrow) OverdriveEngine(inputs, outputs, blockFrames, rateHz));
}

// closeAndWait lets a running block finish before the old engine is destroyed. The rate is
// truncated, so 44100.7 becomes 44100. The gate reopens only if the new engine exists, which
// leaves processBlock returning early otherwise. refreshAll runs either way.
void OverdriveEffect::prepareProcessing() {
    gate_.closeAndWait();
    engine_.reset();
    engine_ = createEngine(processedInputs_, std::trunc(static_cast<double>(sampleRate_)), processedOutputs_,
                           blockSize_);
    if (engine_) {
        engine_->reset();
        assignLatency(engine_->latency());
        if (store_) engine_->applyPendingChanges(*store_);
        gate_.open();
    }
    if (store_) store_->refreshAll();
}

int32_t OverdriveEffect::connectedInputCount() {
    // A mono layout always counts one input. Otherwise the count runs up to the highest connected
    // channel: only channel 0 connected gives 1, and none gives 0.
    if (record_.inputCount == 1) return 1;
    for (int32_t i = record_.inputCount - 1; i >= 0; --i) {
        if (inputConnected(i)) return i + 1;
    }
    return 0;
}

int32_t OverdriveEffect::connectedOutputCount() {
    if (record_.outputCount == 1) return 1;
    for (int32_t i = record_.outputCount - 1; i >= 0; --i) {
        if (outputConnected(i)) return i + 1;
    }
    return 0;
}

// Connected counts are capped at the arranged ones. When anything differs, the new setup is
// recorded and true is returned, so a second call with nothing changed returns false.
bool OverdriveEffect::needsRebuild() {
    int32_t inputs = connectedInputCount();
    int32_t outputs = connectedOutputCount();
    if (inputs > arrangedInputs_) inputs = arrangedInputs_;
    if (outputs > arrangedOutputs_) outputs = arrangedOutputs_;
    if (engine_ && inputs == processedInputs_ && outputs == processedOutputs_ && !rebuildRequested_ &&
        sampleRate_ == preparedRate_ && blockSize_ == preparedBlockSize_) {
        return false;
    }
    processedInputs_ = inputs;
    processedOutputs_ = outputs;
    preparedRate_ = sampleRate_;
    preparedBlockSize_ = blockSize_;
    rebuildRequested_ = false;
    return true;
}

bool OverdriveEffect::acceptSpeakerArrangement(SpeakerArrangement* input, SpeakerArrangement* output) {
    // Only one or two output channels can be served; anything else is refused
    // and the current layout stays.
    if (!output || output->channelCount < 1 || output->channelCount > 2) return false;
    const int32_t outputs = output->channelCount;
    // A valid input arrangement narrower than the output limits the inputs read.
    const int32_t inputs =
        input && input->channelCount >= 1 && input->channelCount <= 2 ? input->channelCount : outputs;
    arrangedInputs_ = inputs;
    arrangedOutputs_ = outputs;
    processedInputs_ = inputs;
    processedOutputs_ = outputs;
    // The flag makes the next needsRebuild return true even if the counts match.
    rebuildRequested_ = true;
    return true;
}

bool OverdriveEffect::parameterFromText(int32_t index, const char* text) {
    // Null text is accepted and changes nothing.
    if (!text) return true;
    if (!store_ || !isParameter(index)) return false;
    char buffer[64];
    std::size_t n = 0;
    // Commas become points, so "2,5" reads as 2.5. At most 63 characters are copied.
    for (; n + 1 < sizeof buffer && text[n] != '\0'; ++n) buffer[n] = text[n] == ',' ? '.' : text[n];
    buffer[n] = '\0';

    float value = 0.0f;
    if (index == OverdriveParam::kSpeaker) {
        // Text that says neither on nor off changes nothing.
        if (!readSwitchText(buffer, value)) return false;
    } else if (index == OverdriveParam::kStyle && styleNumber(buffer) >= 0) {
        value = static_cast<float>(styleNumber(buffer));
    } else if (!readTypedNumber(buffer, value)) {
        // Text that does not begin with a number changes nothing and is reported as not taken.
        return false;
    }
    // The value goes to the store as a real value; no editor call is made here.
    store_->setReal(index, value);
    return true;
}

int32_t OverdriveEffect::category() { return kCategoryEffect; }

bool OverdriveEffect::copyEffectName(char* text) {
    if (!text) return false;
    copyText(text, kEffectName, kMaxEffectNameText);
    return true;
}

bool OverdriveEffect::copyVendorName(char* text) {
    if (!text) return false;
    copyText(text, kVendorName, kMaxVendorText);
    return true;
}

bool OverdriveEffect::copyProductName(char* text) {
    if (!text) return false;
    // The product name is the effect's name, cut to the vendor-text limit.
    copyText(text, kEffectName, kMaxVendorText);
    return true;
}

AbiWord OverdriveEffect::vendorCall(int32_t index, AbiWord value, void* ptr, float option) {
    // Every vendor call is passed to forwardMouseWheel with its index, value and option; ptr is
    // not used.
    return forwardMouseWheel(index, value, option);
}

}  // namespace plug
