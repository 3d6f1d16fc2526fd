/*
 * Implements the core the host reaches through the embedded record. The constructor fills the
 * record, and dispatch checks each host argument for opcodes 0-24 before passing it to a virtual.
 * callHost sends requests back through the stored callback. Defaults answer 0 or do nothing, so a
 * subclass overrides only what it supports.
 */
#include "shell/EffectCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "shell/EditorCore.h"
#include "shell/PluginEntry.h"
#include "shell/TextFormat.h"

namespace plug {

// Builds the whole record before a host can see it. The two counts go into the members, which
// dispatch and the accessors read, and into the record, which the host reads.
EffectCore::EffectCore(HostCallback callback, int32_t programCount, int32_t parameterCount)
    : callback_(callback), programCount_(programCount), parameterCount_(parameterCount) {
    // Zeroing comes first so that every field not set below starts at 0, including featureFlags,
    // latency, costs, hostData and the reserved bytes. Zeroing later would wipe the entries
    // installTrampolines writes.
    std::memset(&record_, 0, sizeof record_);
    record_.signature = kRecordSignature;
    installTrampolines(record_);
    record_.programCount = programCount;
    record_.parameterCount = parameterCount;
    record_.inputCount = 1;
    record_.outputCount = 2;
    record_.rateRatio = 1.0f;
    record_.owner = this;
    record_.pluginId = kDefaultPluginId;
    record_.pluginVersion = 1;
}

EffectCore::~EffectCore() { delete editor_; }

void EffectCore::attachEditor(EditorCore* editor) {
    editor_ = editor;
    setFlag(kFlagHasEditor, editor != nullptr);
}

// Example: with featureFlags 0x011, setFlag(0x010, false) leaves 0x001, and setFlag(0x004, true)
// then gives 0x005.
void EffectCore::setFlag(int32_t flag, bool on) {
    if (on) {
        record_.featureFlags |= flag;
    } else {
        record_.featureFlags &= ~flag;
    }
}

void EffectCore::applyParameter(int32_t, float) {}
float EffectCore::parameterValue(int32_t) { return 0.0f; }

void EffectCore::applyAndReportParameter(int32_t index, float value) {
    // The value is applied before the host is told, so a host that reads it back during the report
    // gets the new one.
    applyParameter(index, value);
    if (callback_) callHost(kHostParameterChanged, index, 0, nullptr, value);
}

void EffectCore::processReplace(float**, float**, int32_t) {}

int32_t EffectCore::currentProgram() { return currentProgram_; }
void EffectCore::selectProgram(int32_t index) { currentProgram_ = index; }
void EffectCore::renameCurrentProgram(char* text) { copyText(text, "", 0); }
void EffectCore::copyCurrentProgramName(char* text) { copyText(text, "", 0); }
void EffectCore::copyParameterUnit(int32_t, char* text) { copyText(text, "", 0); }
void EffectCore::copyParameterText(int32_t, char* text) { copyText(text, "", 0); }
void EffectCore::copyParameterName(int32_t, char* text) { copyText(text, "", 0); }
int32_t EffectCore::saveState(void**, bool) { return 0; }
int32_t EffectCore::loadState(void*, int32_t, bool) { return 0; }

AbiWord EffectCore::dispatch(int32_t opcode, int32_t index, AbiWord value, void* ptr, float option) {
    // Each text opcode below skips a null ptr and answers 0, as does any opcode without a case.
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
        case kOpOpen:
            onOpen();
            return 0;
        case kOpClose:
            onClose();
            return 0;
        case kOpSelectProgram:
            // The index is checked as a full AbiWord before narrowing, so with 16 programs a value
            // of 16, -1 or 2^32 is ignored and the current program stays.
            if (value >= 0 && value < programCount_) selectProgram(static_cast<int32_t>(value));
            return 0;
        case kOpCurrentProgram:
            return currentProgram();
        case kOpRenameProgram:
            if (text) renameCurrentProgram(text);
            return 0;
        case kOpProgramName:
            if (text) copyCurrentProgramName(text);
            return 0;
        case kOpParameterUnit:
            if (text) copyParameterUnit(index, text);
            return 0;
        case kOpParameterText:
            if (text) copyParameterText(index, text);
            return 0;
        case kOpParameterName:
            if (text) copyParameterName(index, text);
            return 0;
        case kOpMeterLevel: {
            // NaN, or a level so large that the scaled value leaves int32, must not
            // reach the conversion.
            constexpr float kLargestLevel = 65536.0f;
            const float level = meterLevel();
            // level == level is false only for NaN, which becomes 0. Limiting to 65536 keeps 65536
            // * 32767 = 2147418112 under INT32_MAX, and a level of 0.5 gives 16383 after
            // truncation.
            const float limited = level == level ? std::clamp(level, -kLargestLevel, kLargestLevel) : 0.0f;
            return static_cast<AbiWord>(static_cast<int32_t>(limited * 32767.0f));
        }
        case kOpSetSampleRate:
            if (isUsableSampleRate(option)) changeSampleRate(option);
            return 0;
        case kOpSetBlockSize:
            // Accepts 1 to INT32_MAX frames, so the narrowing cast cannot change the value.
            if (isUsableBlockSize(value)) changeBlockSize(static_cast<int32_t>(value));
            return 0;
        case kOpSwitchProcessing:
            if (value == 0) {
                onSuspend();
            } else {
                onResume();
            }
            return 0;
        case kOpEditorRect:
            return editor_ ? editor_->viewRect(static_cast<ViewRect**>(ptr)) : 0;
        case kOpEditorOpen:
            return editor_ ? editor_->openView(ptr) : 0;
        case kOpEditorClose:
            if (editor_) editor_->closeView();
            return 0;
        case kOpEditorIdle:
            if (editor_) editor_->idleTick();
            return 0;
        case kOpIdentify:
            return kIdentifyAnswer;
        case kOpSaveState:
            if (!ptr) return 0;
            // A nonzero index asks for the current program only, and the answer is the byte count
            // saveState reports.
            return saveState(static_cast<void**>(ptr), index != 0);
        case kOpLoadState:
            // A missing block or a size that is negative or beyond 32 bits is refused here,
            // so no plug-in class sees it.
            if (!ptr || value < 0 || value > INT32_MAX) return 0;
            return loadState(ptr, static_cast<int32_t>(value), index != 0);
        default:
            return 0;
    }
}

// NaN and infinities fail isfinite and 0 fails the comparison, so a rejected rate leaves
// sampleRate_ as it was.
bool EffectCore::isUsableSampleRate(float rate) { return std::isfinite(rate) && rate > 0.0f; }
bool EffectCore::isUsableBlockSize(AbiWord frames) { return frames > 0 && frames <= INT32_MAX; }

AbiWord EffectCore::callHost(int32_t opcode, int32_t index, AbiWord value, void* ptr, float option) {
    // With no callback every request answers 0, and each wrapper below must accept that as an
    // answer.
    return callback_ ? callback_(&record_, opcode, index, value, ptr, option) : 0;
}

int32_t EffectCore::hostVersion() {
    const AbiWord answer = callHost(kHostVersion);
    // A host answering 0, or no host at all, is treated as version 1.
    return answer == 0 ? 1 : static_cast<int32_t>(answer);
}

int32_t EffectCore::hostCurrentPluginId() { return static_cast<int32_t>(callHost(kHostCurrentPluginId)); }
int32_t EffectCore::hostIdle() { return static_cast<int32_t>(callHost(kHostIdle)); }

// Connected is reported when the host answers 0. Value 0 asks about an input and 1 about an
// output, with the pin number in index.
bool EffectCore::inputConnected(int32_t input) { return callHost(kHostPinConnected, input, 0) == 0; }
bool EffectCore::outputConnected(int32_t output) { return callHost(kHostPinConnected, output, 1) == 0; }

void EffectCore::formatDecibels(float gain, char* text) const { plug::formatDecibels(gain, text); }
// Hertz and millisecond texts use sampleRate_ at call time: 44100 until an accepted rate replaces
// it.
void EffectCore::formatHertz(float periodSamples, char* text) const {
    plug::formatHertz(periodSamples, sampleRate_, text);
}
void EffectCore::formatMilliseconds(float samples, char* text) const {
    plug::formatMilliseconds(samples, sampleRate_, text);
}
void EffectCore::formatFloat(float value, char* text) { plug::formatFloat(value, text); }
void EffectCore::formatInteger(int32_t value, char* text) { plug::formatInteger(value, text); }

}  // namespace plug
