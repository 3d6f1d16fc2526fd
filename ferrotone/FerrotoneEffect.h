// The tape saturator plug-in: six host parameters, four programs in a
// big-endian image form (also reading the shorter images of the previous
// version) and the engine, rebuilt when the rate, block size or channel
// layout changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ferrotone/FerrotoneEngine.h"
#include "ferrotone/FerrotoneParameterTable.h"
#include "ferrotone/FerrotoneParameters.h"
#include "shell/EffectBase.h"
#include "shell/EngineGate.h"

namespace plug {

class FerrotoneEffect : public EffectBase {
public:
    static constexpr int kProgramCount = 4;
    static constexpr int kImageSize = 112;          // 12 values + 64-byte name
    static constexpr int kPreviousImageSize = 108;  // 11 values + 64-byte name
    static constexpr int kNameOffset = 48;
    static constexpr int kNameSize = 64;
    static constexpr int32_t kPluginId = fourCharCode("Quib");
    // Rates outside this range build no engine (the output is silence).
    static constexpr float kMinimumSampleRate = 8000.0f;
    static constexpr float kMaximumSampleRate = 768000.0f;

    // Builds the editor, which registers itself with the effect. The plug-in's
    // entry file passes it, so the effect does not link the GUI toolkit; an
    // effect made without one has no editor.
    using EditorMaker = void (*)(FerrotoneEffect& effect, FerrotoneParameterTable& table);

    explicit FerrotoneEffect(HostCallback callback, EditorMaker makeEditor = nullptr);
    ~FerrotoneEffect() override;

    // UI thread.
    bool initialize() override;

    // Any host thread.
    void applyParameter(int32_t index, float value) override;
    float parameterValue(int32_t index) override;

    // Audio thread.
    void processAdd(float** inputs, float** outputs, int32_t frames) override;
    void processReplace(float** inputs, float** outputs, int32_t frames) override;

    // UI thread.
    void selectProgram(int32_t index) override;
    void renameCurrentProgram(char* text) override;
    void copyCurrentProgramName(char* text) override;
    void copyParameterUnit(int32_t index, char* text) override;
    void copyParameterText(int32_t index, char* text) override;
    void copyParameterName(int32_t index, char* text) override;
    int32_t saveState(void** data, bool programOnly) override;
    int32_t loadState(void* data, int32_t byteCount, bool programOnly) override;
    void changeSampleRate(float rate) override;
    void changeBlockSize(int32_t frames) override;
    void changeBlockSizeAndRate(int32_t frames, float rate) override;
    void onSuspend() override;
    void onResume() override;
    bool parameterFromText(int32_t index, const char* text) override;
    int32_t category() override;
    bool copyVendorName(char* text) override;
    AbiWord vendorCall(int32_t index, AbiWord value, void* ptr, float option) override;

    FerrotoneParameterTable* parameters() { return table_.get(); }
    const FerrotoneEngine* engine() const { return engine_.get(); }
    int activeInputs() const { return activeInputs_; }
    int activeOutputs() const { return activeOutputs_; }

private:
    void createEngine(int inputs, int rate, int outputs);
    void rebuildEngine();
    void storeProgram(int index);
    void loadProgram(int index);
    void loadFactoryBank();
    uint8_t* image(int index) { return programs_ + index * kImageSize; }
    void process(float** inputs, float** outputs, int32_t frames, bool accumulate);

    EditorMaker makeEditor_;
    std::unique_ptr<FerrotoneParameterTable> table_;
    std::unique_ptr<FerrotoneEngine> engine_;
    // The engine is replaced only while no audio call runs.
    EngineGate gate_;
    uint8_t programs_[kProgramCount * kImageSize] = {};
    int activeInputs_ = 2;
    int activeOutputs_ = 2;
};

}  // namespace plug
