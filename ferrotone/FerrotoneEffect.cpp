/*
 * Runs the tape saturator effect. It holds the parameter table, one byte image per program and the
 * processing engine. Host parameters are stored normalised; the others, the meter switches and
 * readings, are stored in real units. storeProgram and loadProgram copy big-endian values between
 * the table and an image, and the state calls save or restore those images, converting blocks of
 * the previous eleven-value layout. initialize must run before the rest, because it creates the
 * table. The engine is rebuilt whenever the rate, the block size or the connected channel counts
 * change, behind a gate that process must enter.
 */
#include "ferrotone/FerrotoneEffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ferrotone/FerrotoneFactoryBank.h"
#include "shell/ByteOrder.h"
#include "shell/EditorCore.h"
#include "shell/TextFormat.h"

namespace plug {

namespace {

constexpr int kPreviousValueCount = 11;
// Characteristics of a program from the previous version, which had none.
constexpr float kPreviousCharacteristics = 0.6f;

// Parameters up to this index are stored normalised, the rest in real units.
bool storedNormalised(int index) { return index < kFerrotoneHostParameterCount; }

// Layout change: old values 0..2 keep their slots, and old values 3..10 move up one slot to 4..11.
// The name moves from byte 44 (11 * 4) to kNameOffset. The freed slot gets the fixed
// Characteristics value.
void convertPreviousImage(const uint8_t* old, uint8_t* image) {
    std::memcpy(image, old, 3 * 4);
    writeBigEndianFloat(image + FerrotoneParam::kCharacteristics * 4, kPreviousCharacteristics);
    std::memcpy(image + 4 * 4, old + 3 * 4, (kPreviousValueCount - 3) * 4);
    std::memcpy(image + FerrotoneEffect::kNameOffset, old + kPreviousValueCount * 4, FerrotoneEffect::kNameSize);
}

}  // namespace

FerrotoneEffect::FerrotoneEffect(HostCallback callback, EditorMaker makeEditor)
    : EffectBase(callback, kProgramCount, kFerrotoneHostParameterCount), makeEditor_(makeEditor) {
    assignPluginId(kPluginId);
    assignInputCount(2);
    assignOutputCount(2);
    enableMono(true);
    enableReplacing(true);
    enableStateChunks(true);
}

FerrotoneEffect::~FerrotoneEffect() = default;

bool FerrotoneEffect::initialize() {
    // The table must exist before the editor maker runs, since the editor keeps a pointer to it.
    table_.reset(new FerrotoneParameterTable(kFerrotoneParameterCount));
    defineFerrotoneParameters(*table_);
    if (!editor_ && makeEditor_) makeEditor_(*this, *table_);
    for (int k = 0; k < kProgramCount; ++k) {
        // Each program first takes the table's current values and an "Init k" name, numbered from
        // 1. A factory bank that decodes in full then replaces all of them.
        storeProgram(k);
        char name[16];
        std::snprintf(name, sizeof name, "Init %d", k + 1);
        copyText(reinterpret_cast<char*>(image(k) + kNameOffset), name, kMaxProgramNameText);
    }
    loadFactoryBank();
    // The current table goes into the image of the starting program, then program 0 is loaded,
    // which sends each value to the editor.
    if (editor_) selectProgram(0);
    return true;
}

void FerrotoneEffect::applyParameter(int32_t index, float value) {
    // An index the table calls invalid is ignored. Otherwise the editor is told with the same
    // value in the same units that were stored.
    if (!table_ || !table_->isValid(index)) return;
    if (storedNormalised(index)) {
        table_->setNormalised(index, value);
    } else {
        table_->setReal(index, value);
    }
    if (editor_) editor_->parameterChanged(index, value);
}

float FerrotoneEffect::parameterValue(int32_t index) {
    if (!table_) return 0.0f;
    return storedNormalised(index) ? table_->getNormalised(index) : table_->getReal(index);
}

void FerrotoneEffect::copyParameterText(int32_t index, char* text) {
    if (!table_ || !table_->isValid(index)) {
        copyText(text, "", 0);
        return;
    }
    char buffer[64];
    // Characteristics is printed with no decimals and every other parameter with one, so a real
    // value of 3.27 shows as "3.3".
    std::snprintf(buffer, sizeof buffer, index == FerrotoneParam::kCharacteristics ? "%.f" : "%.1f",
                  static_cast<double>(table_->getReal(index)));
    copyText(text, buffer, kMaxDisplayText);
}

void FerrotoneEffect::copyParameterUnit(int32_t index, char* text) {
    copyText(text, table_ ? table_->unit(index) : "", kMaxLabelText);
}

void FerrotoneEffect::copyParameterName(int32_t index, char* text) {
    copyText(text, table_ ? table_->name(index) : "", kMaxLabelText);
}

bool FerrotoneEffect::parameterFromText(int32_t index, const char* text) {
    // Typed values are for the host's parameters; the others belong to the
    // editor and the meters.
    if (!text || !table_ || index < 0 || index >= kFerrotoneHostParameterCount) return true;
    float value = 0.0f;
    // A text that does not begin with a number leaves the value as it was.
    if (!readTypedNumber(text, value)) return true;
    // Typed values are clamped to the parameter's range and set in real units. The editor is not
    // told here, so its widgets follow at the next change they are told of.
    value = std::fmin(std::fmax(value, table_->minimum(index)), table_->maximum(index));
    table_->setReal(index, value);
    return true;
}

void FerrotoneEffect::selectProgram(int32_t index) {
    if (index < 0 || index >= kProgramCount || !table_) return;
    // The current program's image takes the live values before the switch, so edits survive moving
    // between programs.
    storeProgram(currentProgram_);
    loadProgram(index);
    currentProgram_ = index;
}

void FerrotoneEffect::renameCurrentProgram(char* text) {
    // The name is cut to kMaxProgramNameText characters.
    copyText(reinterpret_cast<char*>(image(currentProgram_) + kNameOffset), text, kMaxProgramNameText);
}

void FerrotoneEffect::copyCurrentProgramName(char* text) {
    // The field came from a state block and may lack its terminator; at most
    // 63 of its 64 bytes are read.
    copyText(text, reinterpret_cast<const char*>(image(currentProgram_) + kNameOffset), kMaxProgramNameText);
}

void FerrotoneEffect::storeProgram(int index) {
    if (!table_) return;
    // Value i is written as a big-endian float at byte 4 * i.
    uint8_t* p = image(index);
    for (int i = 0; i < kFerrotoneParameterCount; ++i)
        writeBigEndianFloat(p + 4 * i, storedNormalised(i) ? table_->getNormalised(i) : table_->getReal(i));
}

void FerrotoneEffect::loadProgram(int index) {
    if (!table_) return;
    // The image is decoded into separate values and stays as it was, so it
    // can be loaded again.
    const uint8_t* p = image(index);
    // While the update is open, process skips engine_->apply, so the engine never takes a
    // half-loaded program.
    table_->beginUpdate();
    for (int i = 0; i < kFerrotoneParameterCount; ++i) {
        const float value = readBigEndianFloat(p + 4 * i);
        if (storedNormalised(i)) {
            table_->setNormalised(i, value);
        } else {
            table_->setReal(i, value);
        }
        if (editor_) editor_->parameterChanged(i, value);
    }
    table_->endUpdate();
}

int32_t FerrotoneEffect::saveState(void** data, bool programOnly) {
    storeProgram(currentProgram_);
    if (programOnly) {
        *data = image(currentProgram_);
        return kImageSize;
    }
    *data = programs_;
    return kProgramCount * kImageSize;
}

int32_t FerrotoneEffect::loadState(void* data, int32_t byteCount, bool programOnly) {
    // The sizes this version and the previous one (eleven values) write; any
    // other block is refused and changes nothing.
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!bytes) return -1;
    if (programOnly) {
        if (byteCount == kImageSize) {
            // A program-only block replaces only the current program's image.
            std::memcpy(image(currentProgram_), bytes, kImageSize);
        } else if (byteCount == kPreviousImageSize) {
            convertPreviousImage(bytes, image(currentProgram_));
        } else {
            return -1;
        }
    } else if (byteCount == kProgramCount * kImageSize) {
        std::memcpy(programs_, bytes, sizeof programs_);
    } else if (byteCount == kProgramCount * kPreviousImageSize) {
        for (int k = 0; k < kProgramCount; ++k) convertPreviousImage(bytes + k * kPreviousImageSize, image(k));
    } else {
        return -1;
    }
    // Only the current program reaches the table; the other images wait until they are selected.
    loadProgram(currentProgram_);
    return 0;
}

void FerrotoneEffect::loadFactoryBank() {
    uint8_t bank[kProgramCount * kImageSize];
    // The bank is used only if the text decodes to exactly one full bank; otherwise the programs
    // keep their "Init" values and names.
    if (decodeHex(kFerrotoneFactoryBank, bank, sizeof bank) == sizeof bank) loadState(bank, sizeof bank, false);
}

void FerrotoneEffect::createEngine(int inputs, int rate, int outputs) {
    engine_.reset(new FerrotoneEngine(inputs, rate, outputs, blockSize_));
}

void FerrotoneEffect::rebuildEngine() {
    // Waiting here ensures that no processing call is inside the engine while it is replaced.
    gate_.closeAndWait();
    engine_.reset();
    assignLatency(0);
    if (!table_) return;
    // Marking every value changed makes the apply below hand the whole table to the new engine.
    table_->markAllChanged();
    // When the rate is outside the supported range, the gate stays closed and process outputs
    // silence.
    if (!(sampleRate_ >= kMinimumSampleRate && sampleRate_ <= kMaximumSampleRate)) return;
    createEngine(activeInputs_, static_cast<int>(sampleRate_), activeOutputs_);
    engine_->reset();
    assignLatency(engine_->latency());
    engine_->apply(*table_);
    // The gate opens last, after the engine has been reset and given every value.
    gate_.open();
}

void FerrotoneEffect::changeSampleRate(float rate) {
    // A rate that is not a positive number is ignored; the previous one stays.
    if (!isUsableSampleRate(rate)) return;
    sampleRate_ = rate;
    rebuildEngine();
}

void FerrotoneEffect::changeBlockSize(int32_t frames) {
    if (frames <= 0) return;
    blockSize_ = frames;
    rebuildEngine();
}

void FerrotoneEffect::changeBlockSizeAndRate(int32_t frames, float rate) {
    // Each value is checked on its own, and the engine is rebuilt once for both.
    if (frames > 0) blockSize_ = frames;
    if (isUsableSampleRate(rate)) sampleRate_ = rate;
    rebuildEngine();
}

void FerrotoneEffect::onResume() {
    int inputs = 0;
    int outputs = 0;
    // The count is the highest connected index plus one: with only the second input connected it
    // is 2. A mono record always gives 1.
    if (record_.inputCount == 1) {
        inputs = 1;
    } else {
        for (int i = 0; i < 2; ++i)
            if (inputConnected(i)) inputs = i + 1;
    }
    if (record_.outputCount == 1) {
        outputs = 1;
    } else {
        for (int i = 0; i < 2; ++i)
            if (outputConnected(i)) outputs = i + 1;
    }
    // The engine is rebuilt only when a count actually changes.
    if (inputs != activeInputs_ || outputs != activeOutputs_) {
        activeInputs_ = inputs;
        activeOutputs_ = outputs;
        rebuildEngine();
    }
}

void FerrotoneEffect::onSuspend() {
    if (!engine_ || !table_) return;
    // Readings written at the suspend let the editor's needles show the suspended state.
    engine_->suspendMeters();
    engine_->updateMeters(*table_);
}

void FerrotoneEffect::process(float** inputs, float** outputs, int32_t frames, bool accumulate) {
    if (frames <= 0 || !outputs) return;
    // The gate opens only once the engine and the table exist.
    if (!gate_.enter()) {
        // Without an engine a replacing call leaves silence, not stale buffers.
        if (!accumulate)
            for (int c = 0; c < record_.outputCount; ++c)
                if (outputs[c]) std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
        return;
    }
    // While loadProgram holds the update open, this block runs on the engine's previous values.
    if (!table_->updating()) engine_->apply(*table_);
    engine_->process(inputs, outputs, frames, accumulate);
    // Meter readings are written after every block, and the editor's idle reads them back.
    engine_->updateMeters(*table_);
    gate_.leave();
}

void FerrotoneEffect::processAdd(float** inputs, float** outputs, int32_t frames) {
    process(inputs, outputs, frames, true);
}

void FerrotoneEffect::processReplace(float** inputs, float** outputs, int32_t frames) {
    process(inputs, outputs, frames, false);
}

int32_t FerrotoneEffect::category() { return kCategoryDynamics; }

bool FerrotoneEffect::copyVendorName(char* text) {
    if (text) copyText(text, kVendorName, kMaxVendorText);
    return true;
}

AbiWord FerrotoneEffect::vendorCall(int32_t index, AbiWord value, void* ptr, float option) {
    // index, value and option go to forwardMouseWheel; ptr is not used.
    return forwardMouseWheel(index, value, option);
}

}  // namespace plug
