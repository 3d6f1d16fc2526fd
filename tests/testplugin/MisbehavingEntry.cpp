// Plug-ins with one deliberate fault each, for the validator's own tests. The
// library is built once per fault; the definition picks it:
//   MISBEHAVE_ALLOCATE   allocates on the heap in both processing entries
//   MISBEHAVE_OVERRUN    writes one sample past the frame count
//   MISBEHAVE_CRASH      dereferences null when asked for a parameter name
//                        with an index out of range
//   MISBEHAVE_HUGE       reports the largest latency and tail there are
#include <cstdint>
#include <limits>
#include <vector>

#include "shell/PluginEntry.h"
#include "tests/testplugin/GainTestEffect.h"

namespace {

class MisbehavingEffect : public plug::GainTestEffect {
public:
    using GainTestEffect::GainTestEffect;

#ifdef MISBEHAVE_HUGE
    bool initialize() override {
        assignLatency(std::numeric_limits<int32_t>::max());
        return GainTestEffect::initialize();
    }

    int32_t tailSize() override { return std::numeric_limits<int32_t>::max(); }
#endif

    void processReplace(float** inputs, float** outputs, int32_t frames) override {
        misbehave(outputs, frames);
        GainTestEffect::processReplace(inputs, outputs, frames);
        overrun(outputs, frames);
    }

    void processAdd(float** inputs, float** outputs, int32_t frames) override {
        misbehave(outputs, frames);
        GainTestEffect::processAdd(inputs, outputs, frames);
        overrun(outputs, frames);
    }

    void copyParameterName(int32_t index, char* text) override {
#ifdef MISBEHAVE_CRASH
        if (index < 0 || index >= kParamCount) {
            volatile int* nowhere = nullptr;
            *nowhere = index;
        }
#endif
        GainTestEffect::copyParameterName(index, text);
    }

private:
    void misbehave(float**, int32_t frames) {
#ifdef MISBEHAVE_ALLOCATE
        // A fresh buffer every call: released, then allocated again.
        std::vector<float>().swap(scratch_);
        scratch_.assign(static_cast<std::size_t>(frames) + 1, 0.0f);
#else
        (void)frames;
#endif
    }

    void overrun(float** outputs, int32_t frames) {
#ifdef MISBEHAVE_OVERRUN
        outputs[0][frames] = 0.0f;
#else
        (void)outputs;
        (void)frames;
#endif
    }

    std::vector<float> scratch_;
};

plug::EffectBase* createMisbehaving(plug::HostCallback callback) { return new MisbehavingEffect(callback); }

}  // namespace

const plug::PluginFactory plug::kPluginFactory = {&createMisbehaving, true};
