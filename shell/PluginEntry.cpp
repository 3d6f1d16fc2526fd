/*
 * Provides the five C-callable trampolines the host calls through a plug-in record, and the
 * function that stores them in the record. Each trampoline turns the record's owner field back
 * into the EffectBase object and does nothing, or answers 0, for a null record. The two processing
 * entries also reject a missing output array, a missing input array when inputs are declared, and
 * a frame count of zero or less. Dispatching the close opcode destroys the object, so the host may
 * make no further calls through that record afterwards.
 */
#include "shell/PluginEntry.h"

#include "shell/DenormalGuard.h"
#include "shell/EffectBase.h"

namespace plug {

namespace {

EffectBase* objectOf(PluginRecord* record) {
    // Converting through EffectCore first matters: owner is read as an EffectCore pointer, and
    // only then cast down to the derived EffectBase.
    return record ? static_cast<EffectBase*>(static_cast<EffectCore*>(record->owner)) : nullptr;
}

// A plug-in without inputs may get no input array; outputs are always needed.
bool hasChannels(const PluginRecord& record, float** inputs, float** outputs) {
    // For example, inputCount 0 with a null inputs array still processes, while inputCount 2 with
    // null inputs is skipped.
    return outputs && (inputs || record.inputCount == 0);
}

AbiWord PLUG_CDECL dispatchTrampoline(PluginRecord* record, int32_t opcode, int32_t index, AbiWord value,
                                      void* ptr, float option) {
    EffectBase* effect = objectOf(record);
    if (!effect) return 0;
    // Nothing may unwind into the host: a failure inside a control call answers 0.
    try {
        if (opcode == kOpClose) {
            effect->dispatch(opcode, index, value, ptr, option);
            // Close is forwarded before deletion so the object can act on it. The call then
            // answers 1, whatever the object's own dispatch returned.
            delete effect;
            return 1;
        }
        return effect->dispatch(opcode, index, value, ptr, option);
    } catch (...) {
        return 0;
    }
}

void PLUG_CDECL accumulateTrampoline(PluginRecord* record, float** inputs, float** outputs, int32_t frames) {
    EffectBase* effect = objectOf(record);
    if (!effect || !hasChannels(*record, inputs, outputs) || frames <= 0) return;
    // The guard lives only for the duration of this processing call.
    DenormalGuard guard;
    effect->processAdd(inputs, outputs, frames);
}

void PLUG_CDECL replaceTrampoline(PluginRecord* record, float** inputs, float** outputs, int32_t frames) {
    EffectBase* effect = objectOf(record);
    if (!effect || !hasChannels(*record, inputs, outputs) || frames <= 0) return;
    DenormalGuard guard;
    effect->processReplace(inputs, outputs, frames);
}

void PLUG_CDECL setParameterTrampoline(PluginRecord* record, int32_t index, float value) {
    // A null record drops the value without effect.
    if (EffectBase* effect = objectOf(record)) effect->applyParameter(index, value);
}

float PLUG_CDECL getParameterTrampoline(PluginRecord* record, int32_t index) {
    EffectBase* effect = objectOf(record);
    // A null record reads as 0.
    return effect ? effect->parameterValue(index) : 0.0f;
}

}  // namespace

// Has to run before the host is handed the record, because every host call goes through these five
// fields.
void installTrampolines(PluginRecord& record) {
    record.dispatchEntry = dispatchTrampoline;
    record.accumulateEntry = accumulateTrampoline;
    record.replaceEntry = replaceTrampoline;
    record.applyParameterEntry = setParameterTrampoline;
    record.readParameterEntry = getParameterTrampoline;
}

}  // namespace plug
