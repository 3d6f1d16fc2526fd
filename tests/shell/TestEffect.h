// A bare effect for shell tests: every operation keeps its default except the
// processing the base leaves abstract, and the host callback is recorded.
#pragma once

#include <vector>

#include "shell/EffectBase.h"

namespace plug::test {

struct CallbackCall {
    PluginRecord* record;
    int32_t opcode;
    int32_t index;
    AbiWord value;
    void* ptr;
    float option;
};

// Records every callback; answers `answerFor[opcode]` (0 when not set).
struct RecordingHost {
    static std::vector<CallbackCall> calls;
    static AbiWord answers[64];
    static void reset() {
        calls.clear();
        for (AbiWord& a : answers) a = 0;
        answers[kHostVersion] = 2400;
    }
    static AbiWord PLUG_CDECL callback(PluginRecord* record, int32_t opcode, int32_t index, AbiWord value, void* ptr,
                                       float option) {
        calls.push_back({record, opcode, index, value, ptr, option});
        return opcode >= 0 && opcode < 64 ? answers[opcode] : 0;
    }
};

class BareEffect : public EffectBase {
public:
    static int liveCount;
    explicit BareEffect(HostCallback callback, int32_t programs = 4, int32_t parameters = 3)
        : EffectBase(callback, programs, parameters) {
        ++liveCount;
    }
    ~BareEffect() override { --liveCount; }
    void processAdd(float**, float**, int32_t) override {}
    float meterLevel() override { return meter; }
    AbiWord vendorCall(int32_t index, AbiWord value, void*, float option) override {
        return forwardMouseWheel(index, value, option);
    }
    using EffectCore::callHost;
    float meter = 0.0f;
};

}  // namespace plug::test
