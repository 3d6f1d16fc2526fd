/*
 * Routes the host's extended opcodes to overridable virtuals with neutral defaults, and wraps host
 * callbacks as typed methods. dispatch narrows the host's word arguments, checks the text pointer
 * in most string cases before passing it on, and turns bool results into 1 or 0. Opcodes it
 * doesn't handle fall through to EffectCore::dispatch. Editor opcodes are forwarded only while
 * editor_ is set. The host-service wrappers place each argument in the callback's index, value,
 * pointer or float slot, then narrow or test the answer.
 */
#include "shell/EffectBase.h"

#include "shell/EditorCore.h"
#include "shell/TextFormat.h"

namespace plug {

const char kVendorName[] = "Velmora Digital Audio";

namespace {
// Both codes must match in forwardMouseWheel before a wheel turn reaches the editor.
constexpr int32_t kWheelIndex = fourCharCode("wnDV");
constexpr int32_t kWheelValue = fourCharCode("Whee");

// Host answers are 1 for true and 0 for false.
AbiWord asAnswer(bool b) { return b ? 1 : 0; }
// Narrows a host word to the 32-bit argument that the virtuals take.
int32_t asInt(AbiWord w) { return static_cast<int32_t>(w); }
}  // namespace

EffectBase::EffectBase(HostCallback callback, int32_t programCount, int32_t parameterCount)
    : EffectCore(callback, programCount, parameterCount) {}

AbiWord EffectBase::dispatch(int32_t opcode, int32_t index, AbiWord value, void* ptr, float option) {
    // The string opcodes share this view of ptr; most cases test it for null before calling the
    // virtual and answer 0 when it is null.
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
        case kOpEvents:
            // A null block answers 0 without calling receiveEvents.
            return ptr ? receiveEvents(static_cast<EventBlock*>(ptr)) : 0;
        case kOpCanAutomate:
            return asAnswer(canAutomate(index));
        case kOpParameterFromText:
            return asAnswer(text && parameterFromText(index, text));
        case kOpProgramCategoryCount:
            return programCategoryCount();
        case kOpProgramNameAt:
            // The argument order differs from the opcode's: value is passed first and index
            // second.
            return asAnswer(text && programNameAt(asInt(value), index, text));
        case kOpCopyProgram:
            return asAnswer(copyProgramTo(index));
        case kOpInputConnected:
            // Connection changes always answer 1, since the virtual returns nothing.
            inputConnectionChanged(index, value != 0);
            return 1;
        case kOpOutputConnected:
            outputConnectionChanged(index, value != 0);
            return 1;
        case kOpInputProperties:
            return asAnswer(inputProperties(index, ptr));
        case kOpOutputProperties:
            return asAnswer(outputProperties(index, ptr));
        case kOpCategory:
            return category();
        case kOpCurrentPosition:
            return currentPosition();
        case kOpDestinationBuffer:
            return destinationBuffer();
        case kOpOfflineNotify:
            // index carries a flag here, and any nonzero value counts as true.
            return asAnswer(offlineNotify(ptr, asInt(value), index != 0));
        case kOpOfflinePrepare:
            return asAnswer(offlinePrepare(ptr, asInt(value)));
        case kOpOfflineRun:
            return asAnswer(offlineRun(ptr, asInt(value)));
        case kOpVariableIo:
            return asAnswer(processVariableIo(ptr));
        case kOpSpeakerArrangement:
            // The first arrangement travels in the value word, reinterpreted as a pointer, and the
            // second travels in ptr.
            return asAnswer(acceptSpeakerArrangement(reinterpret_cast<SpeakerArrangement*>(value),
                                                     static_cast<SpeakerArrangement*>(ptr)));
        case kOpBlockSizeAndRate:
            // New values are applied only when both pass their checks, yet the answer is 1 either
            // way, so an override of changeBlockSizeAndRate sees only accepted sizes and rates.
            if (isUsableBlockSize(value) && isUsableSampleRate(option)) changeBlockSizeAndRate(asInt(value), option);
            return 1;
        case kOpBypass:
            return asAnswer(bypass(value != 0));
        case kOpEffectName:
            return asAnswer(text && copyEffectName(text));
        case kOpErrorText:
            return asAnswer(text && copyErrorText(text));
        case kOpVendorName:
            return asAnswer(copyVendorName(text));
        case kOpProductName:
            return asAnswer(text && copyProductName(text));
        case kOpVendorVersion:
            return vendorVersion();
        case kOpVendorCall:
            return vendorCall(index, value, ptr, option);
        case kOpSupports:
            // The virtual's integer answer goes back unchanged; without text the answer is 0.
            return text ? supports(text) : 0;
        case kOpTailSize:
            return tailSize();
        case kOpBackgroundIdle:
            return backgroundIdle();
        case kOpIconHandle:
            return iconHandle();
        case kOpMoveView:
            return asAnswer(moveView(index, asInt(value)));
        case kOpParameterProperties:
            return asAnswer(parameterProperties(index, ptr));
        case kOpKeysRequired:
            // The answer is inverted: needsKeys() returning true answers 0, and the default false
            // answers 1.
            return needsKeys() ? 0 : 1;
        case kOpInterfaceVersion:
            return interfaceVersion();
        case kOpEditorKeyDown:
        case kOpEditorKeyUp: {
            // Without an editor, both key opcodes answer 0.
            if (!editor_) return 0;
            // character comes from index, the virtual key from the low byte of value, and
            // modifiers from option truncated to an integer; value 13 with option 1.0f gives
            // kVirtualKeyRight with kKeyModifierShift.
            KeyRecord key{index, static_cast<uint8_t>(value & 0xFF),
                          static_cast<uint8_t>(static_cast<int32_t>(option) & 0xFF)};
            return opcode == kOpEditorKeyDown ? editor_->keyPressed(key) : editor_->keyReleased(key);
        }
        case kOpEditorKnobMode:
            // Knob mode likewise answers 0 when no editor is attached.
            return editor_ ? editor_->chooseKnobMode(asInt(value)) : 0;
        case kOpMidiProgramName:
            return midiProgramName(index, ptr);
        case kOpCurrentMidiProgram:
            return currentMidiProgram(index, ptr);
        case kOpMidiProgramCategory:
            return midiProgramCategory(index, ptr);
        case kOpMidiProgramsChanged:
            return asAnswer(midiProgramsChanged(index));
        case kOpMidiKeyName:
            return asAnswer(midiKeyName(index, ptr));
        case kOpProgramChangeBegins:
            return asAnswer(programChangeBegins());
        case kOpProgramChangeEnds:
            return asAnswer(programChangeEnds());
        default:
            // EffectCore sees only the opcodes not matched above, so adding a case here takes that
            // opcode away from it.
            return EffectCore::dispatch(opcode, index, value, ptr, option);
    }
}

// Host services.
int32_t EffectBase::requestEvents(int32_t filter) { return asInt(callHost(kHostRequestEvents, 0, filter)); }
// The host's answer word is the pointer itself.
void* EffectBase::queryTransport(int32_t filter) {
    return reinterpret_cast<void*>(callHost(kHostTransport, 0, filter));
}
int32_t EffectBase::queryTempoAt(int32_t position) { return asInt(callHost(kHostTempoAt, 0, position)); }
int32_t EffectBase::hostParameterCount() { return asInt(callHost(kHostParameterCount)); }
int32_t EffectBase::hostParameterQuantization() { return asInt(callHost(kHostParameterQuantization)); }
bool EffectBase::hostIoChanged() { return callHost(kHostIoChanged) != 0; }
bool EffectBase::hostNeedsIdle() { return callHost(kHostNeedsIdle) != 0; }
bool EffectBase::hostResizeWindow(int32_t width, int32_t height) {
    return callHost(kHostResizeWindow, width, height) != 0;
}
// The host's answer is discarded; the result is whatever sampleRate_ holds once the call returns,
// and changeBlockSizeAndRate sets that field.
float EffectBase::refreshSampleRate() {
    callHost(kHostSampleRate);
    return sampleRate_;
}
// Follows the same pattern as refreshSampleRate, returning blockSize_.
int32_t EffectBase::refreshBlockSize() {
    callHost(kHostBlockSize);
    return blockSize_;
}
int32_t EffectBase::hostInputLatency() { return asInt(callHost(kHostInputLatency)); }
int32_t EffectBase::hostOutputLatency() { return asInt(callHost(kHostOutputLatency)); }
// The argument is ignored, so the host receives no index.
void* EffectBase::previousPlugin(int32_t) { return reinterpret_cast<void*>(callHost(kHostPreviousPlugin)); }
void* EffectBase::nextPlugin(int32_t) { return reinterpret_cast<void*>(callHost(kHostNextPlugin)); }
int32_t EffectBase::hostReplaceOrAccumulate() { return asInt(callHost(kHostReplaceOrAccumulate)); }
int32_t EffectBase::hostProcessLevel() { return asInt(callHost(kHostProcessLevel)); }
int32_t EffectBase::hostAutomationState() { return asInt(callHost(kHostAutomationState)); }
bool EffectBase::hostOfflineRead(void* offlineRecord, int32_t option, bool readSource) {
    // readSource goes in the index slot as 1 or 0, option in the value slot, and the record in the
    // pointer slot.
    return callHost(kHostOfflineRead, readSource ? 1 : 0, option, offlineRecord) != 0;
}
bool EffectBase::hostOfflineWrite(void* offlineRecord, int32_t option) {
    return callHost(kHostOfflineWrite, 0, option, offlineRecord) != 0;
}
bool EffectBase::hostOfflineStart(void* fileRecords, int32_t fileCount, int32_t newFileCount) {
    // newFileCount goes in the index slot and fileCount in the value slot.
    return callHost(kHostOfflineStart, newFileCount, fileCount, fileRecords) != 0;
}
bool EffectBase::hostOfflinePass() { return callHost(kHostOfflinePass) != 0; }
bool EffectBase::hostOfflineMetaPass() { return callHost(kHostOfflineMetaPass) != 0; }
int32_t EffectBase::hostSetOutputRate(float rate) {
    // The rate travels in the float slot, with index and value set to zero.
    return asInt(callHost(kHostSetOutputRate, 0, 0, nullptr, rate));
}
int32_t EffectBase::hostQuery49() { return asInt(callHost(kHostQuery49)); }
int32_t EffectBase::hostQuery31() { return asInt(callHost(kHostQuery31)); }
bool EffectBase::hostVendorText(char* text) { return callHost(kHostVendorText, 0, 0, text) != 0; }
bool EffectBase::hostProductText(char* text) { return callHost(kHostProductText, 0, 0, text) != 0; }
int32_t EffectBase::hostVendorVersion() { return asInt(callHost(kHostVendorVersion)); }
AbiWord EffectBase::hostVendorCall(int32_t index, AbiWord value, void* ptr, float option) {
    return callHost(kHostVendorCall, index, value, ptr, option);
}
bool EffectBase::hostSupports(const char* capabilityWord) {
    // The const_cast is needed because the callback's pointer slot is not const.
    return callHost(kHostSupports, 0, 0, const_cast<char*>(capabilityWord)) != 0;
}
int32_t EffectBase::hostLanguage() { return asInt(callHost(kHostLanguage)); }
void* EffectBase::hostOpenWindow(void* windowRecord) {
    return reinterpret_cast<void*>(callHost(kHostOpenWindow, 0, 0, windowRecord));
}
bool EffectBase::hostCloseWindow(void* windowRecord) {
    return callHost(kHostCloseWindow, 0, 0, windowRecord) != 0;
}
void* EffectBase::hostDirectory() { return reinterpret_cast<void*>(callHost(kHostDirectory)); }
bool EffectBase::hostUpdateDisplay() { return callHost(kHostUpdateDisplay) != 0; }
bool EffectBase::hostBeginEdit(int32_t parameterIndex) { return callHost(kHostBeginEdit, parameterIndex) != 0; }
bool EffectBase::hostEndEdit(int32_t parameterIndex) { return callHost(kHostEndEdit, parameterIndex) != 0; }
bool EffectBase::hostOpenFileSelector(void* selectorRecord) {
    // A null record answers false without calling the host.
    return selectorRecord && callHost(kHostOpenFileSelector, 0, 0, selectorRecord) != 0;
}

// Defaults of the extended operations.
int32_t EffectBase::receiveEvents(EventBlock*) { return 0; }
// By default, every parameter is reported as automatable.
bool EffectBase::canAutomate(int32_t) { return true; }
bool EffectBase::parameterFromText(int32_t, const char*) { return false; }
float EffectBase::channelParameter(int32_t, int32_t) { return 0.0f; }
// One category is reported even though programNameAt names no programs by default.
int32_t EffectBase::programCategoryCount() { return 1; }
bool EffectBase::programNameAt(int32_t, int32_t, char*) { return false; }
bool EffectBase::copyProgramTo(int32_t) { return false; }
void EffectBase::inputConnectionChanged(int32_t, bool) {}
void EffectBase::outputConnectionChanged(int32_t, bool) {}
bool EffectBase::inputProperties(int32_t, void*) { return false; }
bool EffectBase::outputProperties(int32_t, void*) { return false; }
// The category is derived from the instrument feature flag in record_, so setting that flag
// changes the reported category.
int32_t EffectBase::category() {
    return (record_.featureFlags & kFlagInstrument) ? kCategoryInstrument : kCategoryUnknown;
}
int32_t EffectBase::currentPosition() { return 0; }
int32_t EffectBase::destinationBuffer() { return 0; }
bool EffectBase::offlineNotify(void*, int32_t, bool) { return false; }
bool EffectBase::offlinePrepare(void*, int32_t) { return false; }
bool EffectBase::offlineRun(void*, int32_t) { return false; }
bool EffectBase::processVariableIo(void*) { return false; }
bool EffectBase::acceptSpeakerArrangement(SpeakerArrangement*, SpeakerArrangement*) { return false; }
// Both outputs are cleared when given, so a caller never reads an old pointer after the false
// answer.
bool EffectBase::speakerArrangement(SpeakerArrangement** input, SpeakerArrangement** output) {
    if (input) *input = nullptr;
    if (output) *output = nullptr;
    return false;
}
// refreshSampleRate and refreshBlockSize read these fields, so an override that skips this base
// call leaves them stale.
void EffectBase::changeBlockSizeAndRate(int32_t frames, float rate) {
    blockSize_ = frames;
    sampleRate_ = rate;
}
bool EffectBase::bypass(bool) { return false; }
bool EffectBase::copyEffectName(char*) { return false; }
bool EffectBase::copyErrorText(char*) { return false; }
bool EffectBase::copyVendorName(char*) { return false; }
bool EffectBase::copyProductName(char*) { return false; }
int32_t EffectBase::vendorVersion() { return 0; }
AbiWord EffectBase::vendorCall(int32_t, AbiWord, void*, float) { return 0; }
int32_t EffectBase::supports(const char*) { return 0; }
int32_t EffectBase::iconHandle() { return 0; }
bool EffectBase::moveView(int32_t, int32_t) { return false; }
int32_t EffectBase::tailSize() { return 0; }
int32_t EffectBase::backgroundIdle() { return 0; }
bool EffectBase::parameterProperties(int32_t, void*) { return false; }
bool EffectBase::needsKeys() { return false; }
int32_t EffectBase::interfaceVersion() { return 2200; }
int32_t EffectBase::midiProgramName(int32_t, void*) { return 0; }
// Unlike the other MIDI defaults, this one answers -1 rather than 0.
int32_t EffectBase::currentMidiProgram(int32_t, void*) { return -1; }
int32_t EffectBase::midiProgramCategory(int32_t, void*) { return 0; }
bool EffectBase::midiProgramsChanged(int32_t) { return false; }
bool EffectBase::midiKeyName(int32_t, void*) { return false; }
bool EffectBase::programChangeBegins() { return false; }
bool EffectBase::programChangeEnds() { return false; }

// Hands a wheel turn to the editor only when one is attached and index and value equal kWheelIndex
// and kWheelValue; any other pair answers 0 without touching the editor.
AbiWord EffectBase::forwardMouseWheel(int32_t index, AbiWord value, float distance) {
    if (editor_ && index == kWheelIndex && value == kWheelValue) {
        return asAnswer(editor_->wheelTurned(distance));
    }
    return 0;
}

}  // namespace plug
