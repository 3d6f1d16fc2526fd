/*
 * Connects the host's calls to the parameter store, the audio processor and four program images
 * kept in one byte vector. Parameter writes from the host or the editor go into
 * SplitcrushParameters inside update brackets and mark entries changed. Each audio call takes
 * those changes into the processor at its start and then runs it. storeProgram writes the live
 * parameters into a big-endian program image and loadProgram reads one back; saveState and
 * loadState hand out or replace those bytes. Rate, block-size and channel changes rebuild the
 * processor behind the engine gate, which keeps audio calls out while it is replaced.
 */
#include "splitcrush/SplitcrushEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shell/ByteOrder.h"
#include "shell/EditorCore.h"
#include "shell/TextFormat.h"
#include "splitcrush/SplitcrushFactoryBank.h"

namespace plug {

namespace {

using P = SplitcrushParameters;

constexpr int32_t kPluginId = fourCharCode("ZKTW");
constexpr float kStartRate = 44100.0f;

// Integer part of a stored value; -1 (no band, no part) for non-finite values.
int32_t integerPart(float v) {
    // The 1e9 bound keeps the cast inside int32_t range, and truncation goes toward zero, so 2.7
    // gives 2 and -0.5 gives 0.
    return std::isfinite(v) && std::fabs(v) < 1e9f ? static_cast<int32_t>(v) : -1;
}

float clampUnit(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// Program images hold the preset list with every 4-byte group reversed.
void reverseGroups(const uint8_t* source, uint8_t* dest, std::size_t bytes) {
    // Bytes 0..3 of each group become 3..0, so the same function both writes an image and reads it
    // back.
    for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
        dest[i] = source[i + 3];
        dest[i + 1] = source[i + 2];
        dest[i + 2] = source[i + 1];
        dest[i + 3] = source[i];
    }
}

}  // namespace

SplitcrushEffect::SplitcrushEffect(HostCallback callback, EditorMaker makeEditor)
    : EffectBase(callback, kProgramCount, P::kHostParameterCount), makeEditor_(makeEditor) {
    // The id is a fixed four-character code; the effect runs two inputs and two outputs, with
    // mono, replacing processing and chunk state enabled.
    assignPluginId(kPluginId);
    assignInputCount(2);
    assignOutputCount(2);
    enableMono(true);
    enableReplacing(true);
    enableStateChunks(true);
}

SplitcrushEffect::~SplitcrushEffect() = default;

bool SplitcrushEffect::initialize() {
    initialised_ = true;
    // The parameters must exist before the editor is made, since the maker receives a reference to
    // them.
    parameters_ = std::make_unique<SplitcrushParameters>();
    if (!editor_ && makeEditor_) editorLink_ = makeEditor_(*this, *parameters_);
    // The first processor is built at 44.1 kHz, and it stays at that rate until the host sets
    // another.
    changeSampleRate(kStartRate);
    programs_.assign(static_cast<std::size_t>(kBankBytes), 0);
    // Every program first gets the default parameters and a name such as "Init 3" for p = 2, so
    // the images are complete even when the factory bank is not used.
    for (int32_t p = 0; p < kProgramCount; ++p) {
        storeProgram(p);
        char name[16];
        std::snprintf(name, sizeof name, "Init %d", static_cast<int>(p + 1));
        copyText(reinterpret_cast<char*>(programImage(p) + kNameOffset), name, kMaxProgramNameText);
    }
    // The factory bank is used only if its text has exactly two hex digits per bank byte and
    // decodes in full; otherwise the default programs stay.
    if (std::strlen(kSplitcrushFactoryBank) + 1 == 2 * static_cast<std::size_t>(kBankBytes) + 1) {
        std::vector<uint8_t> bank(static_cast<std::size_t>(kBankBytes));
        if (decodeHex(kSplitcrushFactoryBank, bank.data(), bank.size()) == bank.size()) {
            // Loading the whole bank also loads program 0, the current one, into the parameters.
            loadState(bank.data(), kBankBytes, false);
        }
    }
    // With an editor, program 0 is stored and reloaded so that each host parameter's value is sent
    // to it.
    if (editor_) selectProgram(0);
    return true;
}

void SplitcrushEffect::applyParameter(int32_t index, float value) {
    if (!initialised_ || !parameters_->isValid(index)) return;
    P& t = *parameters_;
    // The update bracket keeps the audio thread from taking changes while this write is half done.
    t.beginUpdate();
    // Entries 8 and up take real values directly; host entries 0-7 arrive normalised.
    if (index >= P::kHostParameterCount) {
        t.setReal(index, value);
    } else {
        t.setNormalised(index, value);
    }
    // A new preset brings new values for entries 0-6 and a new band set, so all of it is
    // re-applied at the next audio call.
    if (index == P::kPreset) requestFullPresetApply();
    if (editor_) {
        float shown = value;
        if (index < P::kHostParameterCount) {
            // The editor is shown the value after rounding to the parameter's step: NaN shows the
            // default, other values are clamped to 0..1 first, and the result goes to real and
            // back.
            const float x = std::isnan(value) ? t.toNormalised(index, t.defaultValue(index)) : clampUnit(value);
            shown = t.toNormalised(index, t.toReal(index, x));
        }
        editor_->parameterChanged(index, shown);
    }
    t.endUpdate();
}

float SplitcrushEffect::parameterValue(int32_t index) {
    // Only the eight host entries are reported; any other index, or a call before initialize,
    // answers 0.
    if (!parameters_ || index < 0 || index >= P::kHostParameterCount) return 0.0f;
    return parameters_->getNormalised(index);
}

void SplitcrushEffect::processAdd(float** inputs, float** outputs, int32_t frames) {
    process(inputs, outputs, frames, true);
}

void SplitcrushEffect::processReplace(float** inputs, float** outputs, int32_t frames) {
    process(inputs, outputs, frames, false);
}

void SplitcrushEffect::process(float** inputs, float** outputs, int32_t frames, bool accumulate) {
    if (!inputs || !outputs || frames <= 0) return;
    // A closed gate means the processor is being replaced, so the call does nothing.
    if (!gate_.enter()) return;
    bool connected = true;
    // Every channel the processor uses must have a non-null buffer; otherwise nothing is processed
    // and the outputs are left as they are.
    for (int32_t c = 0; c < processedInputs_; ++c) connected = connected && inputs[c];
    for (int32_t c = 0; c < processedOutputs_; ++c) connected = connected && outputs[c];
    if (connected) {
        // Changes wait while a crossfade runs, so each switch fades whole.
        if (!parameters_->isUpdating() && !processor_->isCrossfading()) applyPendingChanges();
        // Calls longer than the processor's block run in pieces inside it: no
        // rebuild and no allocation here.
        processor_->process(inputs, outputs, frames, accumulate);
        // When a mono processor replaces output and the host has a second output, channel 0 is
        // copied to it; in accumulate mode the second output is left alone.
        if (!accumulate && processedInputs_ == 1 && processedOutputs_ == 1 && record_.outputCount > 1 && outputs[1]) {
            std::memcpy(outputs[1], outputs[0], static_cast<std::size_t>(frames) * sizeof(float));
        }
        reportClip();
    }
    gate_.leave();
}

void SplitcrushEffect::reportClip() {
    P& t = *parameters_;
    // One-slot hand-over to the editor: the editor raises the request flag
    // after it has shown the last value and holds readerBusy while it reads.
    if (t.requestFlag().load(std::memory_order_acquire) != 0 && t.readerBusy().load(std::memory_order_acquire) == 0) {
        // The processor's clip state becomes entry 14. Clearing the request flag with release
        // order makes that value visible before the editor sees the flag drop.
        t.setReal(P::kClip, processor_->takeClipFlag());
        t.requestFlag().store(0, std::memory_order_release);
    }
}

void SplitcrushEffect::applyPendingChanges() {
    P& t = *parameters_;
    SplitcrushProcessor& p = *processor_;
    if (!t.anyChanged()) return;
    for (int32_t k = P::kBand1Gain; k <= P::kBand4Gain; ++k) {
        // The processor numbers bands from 1, so entry 0 sets band 1.
        if (t.isChanged(k)) p.setBandGainDb(k + 1, t.takeReal(k));
    }
    if (t.isChanged(P::kInputGain)) p.setInputGainDb(t.takeReal(P::kInputGain));
    if (t.isChanged(P::kOutputGain)) p.setOutputGainDb(t.takeReal(P::kOutputGain));
    // This rounds to the nearest curve, so a stored 2.6 plus 0.5 gives 3; NaN gives -1.
    if (t.isChanged(P::kShape)) p.selectShape(integerPart(t.takeReal(P::kShape) + 0.5f));
    // Solo is truncated, so its lowest value, -1, passes through unchanged.
    if (t.isChanged(P::kSolo)) p.setSolo(integerPart(t.takeReal(P::kSolo)));
    // The steps above run whether or not the list changed; the list part must stay after this
    // return.
    if (!t.isChanged(P::kPresetList)) return;

    // The current preset is copied into the processor's own preset before its edges are limited,
    // so the stored list keeps its values.
    ShapePreset& preset = p.presetCopy();
    t.takeData(P::kPresetList, &preset, ShapePreset::kByteSize, t.currentPresetIndex());
    // Whatever the list holds, the filters only see edges inside 25 Hz .. fs/2.
    preset.sanitise(sampleRate_ * 0.5f);
    // Modify picks what the preset pushes: 2 sets the drive of band 3, 6 sets edge 2, and 18 sets
    // all drives and edges; 9-17 push nothing.
    const int32_t modify = integerPart(t.takeReal(P::kModify));
    if (modify >= P::kModifyFirstDrive && modify < P::kModifyFirstDrive + ShapePreset::kBandCount) {
        const int32_t band = modify - P::kModifyFirstDrive;
        p.setBandDriveDb(band + 1, preset.driveDb[band]);
    } else if (modify >= P::kModifyFirstEdge && modify <= P::kModifyLastEdge) {
        const int32_t edge = modify - P::kModifyFirstEdge;
        p.setEdge(edge, preset.edgeHz[edge]);
    } else if (modify == P::kModifyAll) {
        for (int32_t b = 0; b < ShapePreset::kBandCount; ++b) p.setBandDriveDb(b + 1, preset.driveDb[b]);
        for (int32_t e = 0; e < ShapePreset::kEdgeCount; ++e) p.setEdge(e, preset.edgeHz[e]);
    }
}

void SplitcrushEffect::requestFullPresetApply() {
    P& t = *parameters_;
    // The band gains, levels and curve live in the preset too.
    for (int32_t i = P::kBand1Gain; i <= P::kShape; ++i) t.markChanged(i);
    t.setReal(P::kModify, static_cast<float>(P::kModifyAll));
    t.markChanged(P::kPresetList);
}

void SplitcrushEffect::selectProgram(int32_t index) {
    if (!initialised_ || index < 0 || index >= kProgramCount) return;
    // The outgoing program is stored first, so the edits made since it was loaded stay in its
    // image.
    storeProgram(currentProgram_);
    loadProgram(index);
    currentProgram_ = index;
}

void SplitcrushEffect::renameCurrentProgram(char* text) {
    if (!initialised_ || !text) return;
    copyText(reinterpret_cast<char*>(programImage(currentProgram_) + kNameOffset), text, kMaxProgramNameText);
}

void SplitcrushEffect::copyCurrentProgramName(char* text) {
    if (!initialised_) {
        copyText(text, "", 0);
        return;
    }
    // A name from a loaded block may lack its terminator; copyText stops at 63 characters.
    copyText(text, reinterpret_cast<const char*>(programImage(currentProgram_) + kNameOffset), kMaxProgramNameText);
}

void SplitcrushEffect::copyParameterUnit(int32_t index, char* text) {
    copyText(text, parameters_ ? parameters_->unitText(index) : "", kMaxLabelText);
}

void SplitcrushEffect::copyParameterName(int32_t index, char* text) {
    copyText(text, parameters_ ? parameters_->nameText(index) : "", kMaxLabelText);
}

void SplitcrushEffect::copyParameterText(int32_t index, char* text) {
    if (!parameters_ || !parameters_->isValid(index)) {
        copyText(text, "", 0);
        return;
    }
    char buffer[64];
    // Every valid entry, including the internal ones, is shown as its real value with one decimal,
    // so -3.04 shows as "-3.0".
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(parameters_->getReal(index)));
    copyText(text, buffer, kMaxDisplayText);
}

void SplitcrushEffect::storeProgram(int32_t program) {
    if (program < 0 || program >= kProgramCount || programs_.empty()) return;
    P& t = *parameters_;
    uint8_t* image = programImage(program);
    // The eight normalised host values fill bytes 0-31 as big-endian floats; the program name
    // after the count is not touched here.
    for (int32_t i = 0; i < P::kHostParameterCount; ++i) writeBigEndianFloat(image + 4 * i, t.getNormalised(i));
    uint8_t list[P::kListBytes];
    // All 64 slots are stored, not only those in use.
    t.getData(P::kPresetList, list, P::kListBytes, 0);
    reverseGroups(list, image + kListOffset, sizeof list);
    // The count is kept as its real value, such as 17.0, unlike the normalised host entries.
    writeBigEndianFloat(image + kPresetCountOffset, t.getReal(P::kPresetCount));
}

void SplitcrushEffect::loadProgram(int32_t program) {
    if (program < 0 || program >= kProgramCount || programs_.empty()) return;
    P& t = *parameters_;
    const uint8_t* image = programImage(program);
    // One update bracket spans the whole load, so the audio thread never takes a mix of old and
    // new values.
    t.beginUpdate();
    // The count is set before the list, so the slots it puts in use are sanitised as the list
    // arrives.
    t.setReal(P::kPresetCount, readBigEndianFloat(image + kPresetCountOffset));
    uint8_t list[P::kListBytes];
    reverseGroups(image + kListOffset, list, sizeof list);
    t.setData(P::kPresetList, list, P::kListBytes, 0);
    // The preset first, so that parameters 0-6 land in the preset the
    // program had selected when it was stored.
    const int32_t order[P::kHostParameterCount] = {P::kPreset, 0, 1, 2, 3, 4, 5, 6};
    for (int32_t i : order) {
        const float value = readBigEndianFloat(image + 4 * i);
        t.setNormalised(i, value);
        // The preset has changed, so everything is re-applied at the next audio call.
        if (i == P::kPreset) requestFullPresetApply();
        // The editor is sent the normalised value exactly as read from the image, before any step
        // rounding.
        if (editor_) editor_->parameterChanged(i, value);
    }
    t.endUpdate();
}

int32_t SplitcrushEffect::saveState(void** data, bool programOnly) {
    if (!data || programs_.empty()) return 0;
    // Storing first makes the image match the live parameters before its bytes are handed out.
    storeProgram(currentProgram_);
    *data = programOnly ? programImage(currentProgram_) : programs_.data();
    return programOnly ? kProgramBytes : kBankBytes;
}

int32_t SplitcrushEffect::loadState(void* data, int32_t byteCount, bool programOnly) {
    if (!data || programs_.empty()) return -1;
    const int32_t expected = programOnly ? kProgramBytes : kBankBytes;
    if (byteCount != expected) return -1;
    std::memcpy(programOnly ? programImage(currentProgram_) : programs_.data(), data, static_cast<std::size_t>(expected));
    // Only the current program is loaded into the parameters, even after a whole bank; the other
    // images are loaded when they are selected.
    loadProgram(currentProgram_);
    return 0;
}

int32_t SplitcrushEffect::wantedInputs() {
    // Two channels are used only when the record does not fix one input and both input pins are
    // connected; every other case is mono.
    return record_.inputCount != 1 && inputConnected(0) && inputConnected(1) ? 2 : 1;
}

int32_t SplitcrushEffect::wantedOutputs() {
    return record_.outputCount != 1 && outputConnected(0) && outputConnected(1) ? 2 : 1;
}

void SplitcrushEffect::changeSampleRate(float rate) {
    // A rate the filters cannot be designed for keeps the current one.
    if (!isUsableSampleRate(rate)) return;
    sampleRate_ = rate;
    rebuildProcessor();
    tellEditorRate();
}

void SplitcrushEffect::changeBlockSize(int32_t frames) {
    if (frames <= 0) return;
    blockSize_ = frames;
    rebuildProcessor();
}

void SplitcrushEffect::changeBlockSizeAndRate(int32_t frames, float rate) {
    // Each argument is taken only if it is usable, and the processor is rebuilt even when neither
    // is.
    if (frames > 0) blockSize_ = frames;
    if (isUsableSampleRate(rate)) sampleRate_ = rate;
    rebuildProcessor();
    tellEditorRate();
}

void SplitcrushEffect::tellEditorRate() {
    if (editorLink_ && editor_) editorLink_->sampleRateChanged(sampleRate_);
}

void SplitcrushEffect::onResume() {
    // A resume rebuilds only when the connected pins now ask for other channel counts than the
    // running processor uses.
    if (wantedInputs() != processedInputs_ || wantedOutputs() != processedOutputs_) rebuildProcessor();
}

void SplitcrushEffect::rebuildProcessor() {
    if (!initialised_) return;
    // Every entry and the whole preset are marked changed before the swap, so the new processor
    // starts from all current settings.
    parameters_->markAllTracked();
    requestFullPresetApply();
    // This waits until no audio call is inside the gate and keeps new ones out.
    gate_.closeAndWait();
    processor_.reset();
    processedInputs_ = wantedInputs();
    processedOutputs_ = wantedOutputs();
    createProcessor(processedInputs_, sampleRate_, processedOutputs_);
    // Without a processor the gate stays closed, and audio calls return at once.
    if (processor_) {
        assignLatency(0);
        // Pending changes are applied on this thread while the gate is still closed.
        applyPendingChanges();
        gate_.open();
    }
}

void SplitcrushEffect::createProcessor(int32_t inputs, float rate, int32_t outputs) {
    if (!initialised_) return;
    // Larger host blocks still build a 4096-frame processor: 8192 gives 4096 and 512 gives 512.
    const int32_t block = std::min(blockSize_, kMaxProcessorBlock);
    processor_ = std::make_unique<SplitcrushProcessor>(block, inputs, rate, outputs);
}

bool SplitcrushEffect::copyVendorName(char* text) {
    if (text) copyText(text, kVendorName, kMaxVendorText);
    return true;
}

AbiWord SplitcrushEffect::vendorCall(int32_t index, AbiWord value, void*, float option) {
    // Every vendor call goes to the mouse-wheel handler with its index, value and option, and the
    // pointer is ignored.
    return forwardMouseWheel(index, value, option);
}

bool SplitcrushEffect::createPreset(const char* name, const float* edgesHz) {
    if (!initialised_) return false;
    P& t = *parameters_;
    const int32_t n = t.presetCount();
    if (n >= P::kSlotCount) return false;
    // c is clamped into the part of the list in use, because the current index may point past it.
    int32_t c = std::min(t.currentPresetIndex(), n - 1);
    ShapePreset created = ShapePreset::newPresetTemplate();
    const ShapePreset current = t.preset(c);
    for (int32_t e = 0; e < ShapePreset::kEdgeCount; ++e) created.edgeHz[e] = edgesHz ? edgesHz[e] : current.edgeHz[e];
    // Zeroing the name first leaves the copied text terminated inside the record.
    std::memset(created.name, 0, sizeof created.name);
    copyText(created.name, name, ShapePreset::kMaxTypedNameChars);

    t.beginUpdate();
    // Slots after the current one move up by one, working from the end down so that none is
    // overwritten before it is read. With n = 3 and c = 1, slot 3 takes slot 2.
    for (int32_t i = n; i >= c + 2; --i) {
        const ShapePreset moved = t.preset(i - 1);
        t.setData(P::kPresetList, &moved, ShapePreset::kByteSize, i);
    }
    // The count grows before the new slot is written, so setData treats that slot as in use and
    // sanitises it.
    applyParameter(P::kPresetCount, static_cast<float>(n + 1));
    ++c;
    t.setData(P::kPresetList, &created, ShapePreset::kByteSize, c);
    // With n = 3 and c = 2, the value is 0.5, and 0.5 * 4 + 0.5 = 2.5 truncates to slot 2.
    applyParameter(P::kPreset, static_cast<float>(c) / static_cast<float>(n + 1));
    t.endUpdate();
    return true;
}

bool SplitcrushEffect::deletePreset() {
    if (!initialised_) return false;
    P& t = *parameters_;
    const int32_t n = t.presetCount();
    if (n <= 1) return false;
    int32_t c = std::min(t.currentPresetIndex(), n - 1);
    t.beginUpdate();
    // Later presets move down over the current one: with n = 3 and c = 1, slot 2 is copied to slot
    // 1, and slot 2 keeps its bytes but falls out of use.
    for (int32_t i = c; i <= n - 2; ++i) {
        const ShapePreset moved = t.preset(i + 1);
        t.setData(P::kPresetList, &moved, ShapePreset::kByteSize, i);
    }
    // The preset before the deleted one becomes current; if the first preset was deleted, slot 0
    // stays current.
    if (c > 0) --c;
    applyParameter(P::kPresetCount, static_cast<float>(n - 1));
    applyParameter(P::kPreset, static_cast<float>(c) / static_cast<float>(n - 1));
    t.endUpdate();
    return true;
}

}  // namespace plug
