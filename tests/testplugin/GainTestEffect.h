// A minimal effect on the shell, used to exercise the shell and the host end
// to end: a gain and a polarity switch, two programs, state blocks.
#pragma once

#include <atomic>

#include "shell/EffectBase.h"

namespace plug {

class GainTestEffect : public EffectBase {
public:
    enum Param : int32_t { kGain = 0, kInvert = 1, kParamCount = 2 };
    static constexpr int32_t kProgramCount = 2;
    static constexpr int32_t kNameBytes = 24;
    // One program image: two big-endian floats and the name field. Blocks of
    // another size are refused with -1, like the suite's plug-ins do.
    static constexpr int32_t kProgramBytes = kParamCount * 4 + kNameBytes;

    explicit GainTestEffect(HostCallback callback);

    bool initialize() override;
    void applyParameter(int32_t index, float value) override;
    float parameterValue(int32_t index) override;
    void processAdd(float** inputs, float** outputs, int32_t frames) override;
    void processReplace(float** inputs, float** outputs, int32_t frames) override;
    void selectProgram(int32_t index) override;
    void renameCurrentProgram(char* text) override;
    void copyCurrentProgramName(char* text) override;
    void copyParameterUnit(int32_t index, char* text) override;
    void copyParameterText(int32_t index, char* text) override;
    void copyParameterName(int32_t index, char* text) override;
    int32_t saveState(void** data, bool programOnly) override;
    int32_t loadState(void* data, int32_t byteCount, bool programOnly) override;
    bool parameterFromText(int32_t index, const char* text) override;
    bool programNameAt(int32_t category, int32_t index, char* text) override;
    int32_t category() override { return kCategoryEffect; }
    bool copyEffectName(char* text) override;
    bool copyVendorName(char* text) override;
    bool copyProductName(char* text) override;
    AbiWord vendorCall(int32_t index, AbiWord value, void* ptr, float option) override;

    // Any thread: the linear gain the current parameters give.
    float linearGain() const { return gain_.load(std::memory_order_relaxed); }

private:
    struct Program {
        float values[kParamCount];
        char name[kNameBytes];
    };
    // UI thread: recomputes the gain the audio thread reads.
    void publishGain();
    void encodeProgram(const Program& p, uint8_t* out) const;
    static void decodeProgram(const uint8_t* in, Program& p);

    Program programs_[kProgramCount];
    uint8_t chunk_[kProgramCount * kProgramBytes];
    std::atomic<float> gain_{0.0f};
};

}  // namespace plug
