// The overdrive plug-in: parameters, programs and state blocks, and the
// adapter that feeds host blocks and parameter changes to the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "overdrive/OverdriveEngine.h"
#include "overdrive/OverdriveParameters.h"
#include "shell/EffectBase.h"
#include "shell/EngineGate.h"

namespace plug {

class OverdriveEffect : public EffectBase {
public:
    static constexpr int32_t kProgramCount = 8;
    static constexpr int32_t kStoredCount = kOverdriveParameterCount;
    static constexpr int32_t kAutomatableCount = kOverdriveParameterCount;
    static constexpr int32_t kNameLength = 64;
    static constexpr int32_t kProgramSize = 4 * kStoredCount + kNameLength;
    static constexpr int32_t kBankSize = kProgramCount * kProgramSize;

    // Builds the editor, which registers itself with the effect. The plug-in's
    // entry file passes it, so the effect does not link the GUI toolkit; an
    // effect made without one has no editor.
    using EditorMaker = void (*)(OverdriveEffect& effect, OverdriveParameters& store);

    explicit OverdriveEffect(HostCallback callback, EditorMaker makeEditor = nullptr);
    ~OverdriveEffect() override;

    // UI thread, once after construction.
    bool initialize() override;

    // Any host thread.
    void applyParameter(int32_t index, float value) override;
    float parameterValue(int32_t index) override;
    // UI thread.
    void applyAndReportParameter(int32_t index, float value) override;

    // audio thread.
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
    void onSuspend() override;
    void onResume() override;
    bool parameterFromText(int32_t index, const char* text) override;
    int32_t category() override;
    bool acceptSpeakerArrangement(SpeakerArrangement* input, SpeakerArrangement* output) override;
    bool copyEffectName(char* text) override;
    bool copyVendorName(char* text) override;
    bool copyProductName(char* text) override;
    AbiWord vendorCall(int32_t index, AbiWord value, void* ptr, float option) override;

    // UI thread: the editor, through the maker given at construction.
    void createEditor();
    // UI thread.
    void prepareProcessing();
    bool needsRebuild();
    int32_t connectedInputCount();
    int32_t connectedOutputCount();
    void storeProgram(int32_t row);
    void loadProgram(int32_t row);
    bool loadFactoryBank();

    bool processorReady() const { return gate_.isOpen(); }
    OverdriveParameters* parameters() { return store_.get(); }
    const OverdriveEngine* engine() const { return engine_.get(); }
    int32_t processedInputs() const { return processedInputs_; }
    int32_t processedOutputs() const { return processedOutputs_; }

protected:
    virtual std::unique_ptr<OverdriveEngine> createEngine(int32_t inputs, double rateHz, int32_t outputs,
                                                          int32_t blockFrames);

private:
    void processBlock(float** inputs, float** outputs, int32_t frames, bool accumulate);
    uint8_t* image(int32_t row);

    EditorMaker makeEditor_;
    bool initialised_ = false;
    std::unique_ptr<OverdriveParameters> store_;
    std::unique_ptr<OverdriveEngine> engine_;
    // The engine is replaced only while no audio call runs.
    EngineGate gate_;
    int32_t processedInputs_ = 2;
    int32_t processedOutputs_ = 2;
    // Channel counts the host's speaker arrangement allows; connected pins
    // beyond them are never processed.
    int32_t arrangedInputs_ = 2;
    int32_t arrangedOutputs_ = 2;
    float preparedRate_ = 0.0f;
    int32_t preparedBlockSize_ = 0;
    bool rebuildRequested_ = false;
    uint8_t programMemory_[kBankSize] = {};
};

}  // namespace plug
