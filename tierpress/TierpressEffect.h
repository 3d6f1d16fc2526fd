// The multiband compressor plug-in: parameter table, ten programs in their
// big-endian image form, state blocks, and the adapter that feeds host
// blocks and parameter changes to the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "shell/EffectBase.h"
#include "shell/EngineGate.h"
#include "tierpress/TierpressEditorLink.h"
#include "tierpress/TierpressEngine.h"
#include "tierpress/TierpressParameterTable.h"
#include "tierpress/TierpressParameters.h"

namespace plug {

class TierpressEffect : public EffectBase {
public:
    static constexpr int32_t kProgramCount = 10;
    static constexpr int32_t kNameBytes = 32;
    static constexpr int32_t kNameOffset = 4 * 15 + TierpressCurveLayout::kBlockBytes;  // 1360
    static constexpr int32_t kProgramBytes = kNameOffset + kNameBytes;                  // 1392
    static constexpr int32_t kBankBytes = kProgramCount * kProgramBytes;               // 13920
    static constexpr int32_t kPluginId = 0x4B77796C;                                    // 'Kwyl'

    // Builds the editor, which registers itself with the effect and answers
    // the link the effect tells of data, rate and program changes. The
    // plug-in's entry file gives the maker; an effect made without one has
    // no editor.
    using EditorMaker = TierpressEditorLink* (*)(TierpressEffect& effect, TierpressParameterTable& table);

    explicit TierpressEffect(HostCallback callback, EditorMaker makeEditor = nullptr);
    ~TierpressEffect() override;

    // UI thread, once after construction.
    bool initialize() override;

    // Any host thread (host automation or the editor).
    void applyParameter(int32_t index, float value) override;
    float parameterValue(int32_t index) override;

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
    float meterLevel() override { return 0.0f; }
    int32_t saveState(void** data, bool programOnly) override;
    int32_t loadState(void* data, int32_t byteCount, bool programOnly) override;
    void changeSampleRate(float rate) override;
    void changeBlockSize(int32_t frames) override;
    void onSuspend() override;
    void onResume() override;
    bool parameterFromText(int32_t index, const char* text) override;
    int32_t category() override;
    bool copyVendorName(char* text) override;
    AbiWord vendorCall(int32_t index, AbiWord value, void* ptr, float option) override;

    // UI thread.
    void storeProgram(int32_t k);
    void loadProgram(int32_t k);
    void loadFactoryBank();

    TierpressParameterTable* table() { return table_.get(); }
    const TierpressEngine* engine() const { return engine_.get(); }
    bool engineReady() const { return gate_.isOpen(); }
    int32_t activeInputs() const { return inputs_; }
    int32_t activeOutputs() const { return outputs_; }
    // One program image, or null for an index outside the bank.
    const uint8_t* programImage(int32_t k) const;

protected:
    void createEngine(int32_t inputs, int32_t rate, int32_t outputs);

private:
    void process(float** inputs, float** outputs, int32_t frames, bool accumulate);
    // Sets a value in real units, limited to its entry's range; a change of
    // band count or type builds the engine's new bank on this thread.
    void setRealValue(int32_t index, float value);
    int32_t connectedInputs();
    int32_t connectedOutputs();
    void destroyEngine();
    void processMono(const float* input, float** outputs, int32_t frames, bool accumulate);
    uint8_t* image(int32_t k);
    // Rewrites the first `bytes` bytes of image k (values and curve words) in
    // big-endian order, whichever order they arrived in.
    void canonicaliseImage(int32_t k, int32_t bytes);

    // Tells the editor (if any) of entry `index` as it now stands.
    void tellEditor(int32_t index);

    EditorMaker makeEditor_;
    // Owned by the effect as its editor; null without one.
    TierpressEditorLink* editorLink_ = nullptr;
    std::unique_ptr<TierpressParameterTable> table_;
    std::unique_ptr<TierpressEngine> engine_;
    // The engine is replaced only while no audio call runs.
    EngineGate gate_;
    // Two engine blocks for a mono input feeding two outputs, sized with the engine.
    std::vector<float> monoScratch_;
    int32_t inputs_ = 2;
    int32_t outputs_ = 2;
    uint8_t programs_[kBankBytes] = {};
};

}  // namespace plug
