// The plug-in class of the four-band distortion: eight host parameters, four
// programs whose state includes the whole shape-preset list, state blocks in
// big-endian order, and the factory bank compiled in as hexadecimal text.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "shell/EffectBase.h"
#include "shell/EngineGate.h"
#include "splitcrush/SplitcrushEditorLink.h"
#include "splitcrush/SplitcrushParameters.h"
#include "splitcrush/SplitcrushProcessor.h"

namespace plug {

class SplitcrushEffect : public EffectBase {
public:
    static constexpr int32_t kProgramCount = 4;
    static constexpr int32_t kProgramNameBytes = 64;
    // Program image: parameters 0-7, the preset list, NrOfPreset, the name.
    static constexpr int32_t kListOffset = SplitcrushParameters::kHostParameterCount * 4;
    static constexpr int32_t kPresetCountOffset = kListOffset + SplitcrushParameters::kListBytes;
    static constexpr int32_t kNameOffset = kPresetCountOffset + 4;
    static constexpr int32_t kProgramBytes = kNameOffset + kProgramNameBytes;
    static constexpr int32_t kBankBytes = kProgramCount * kProgramBytes;
    // Longer host blocks are processed in pieces of this size, so a host's
    // block size never decides how much memory a rebuild takes.
    static constexpr int32_t kMaxProcessorBlock = 4096;

    // Builds the editor, which registers itself with the effect and answers
    // the link the effect tells of rate changes. The plug-in's entry file
    // gives the maker; an effect made without one has no editor.
    using EditorMaker = SplitcrushEditorLink* (*)(SplitcrushEffect& effect, SplitcrushParameters& table);

    explicit SplitcrushEffect(HostCallback callback, EditorMaker makeEditor = nullptr);
    ~SplitcrushEffect() override;

    // UI thread, once after construction.
    bool initialize() override;

    // Host parameter entries (any host thread); indices above 7 are the
    // editor's internal parameters and take real values.
    void applyParameter(int32_t index, float value) override;
    float parameterValue(int32_t index) override;

    // audio thread
    void processAdd(float** inputs, float** outputs, int32_t frames) override;
    void processReplace(float** inputs, float** outputs, int32_t frames) override;

    // UI thread
    void selectProgram(int32_t index) override;
    void renameCurrentProgram(char* text) override;
    void copyCurrentProgramName(char* text) override;
    void copyParameterUnit(int32_t index, char* text) override;
    void copyParameterText(int32_t index, char* text) override;
    void copyParameterName(int32_t index, char* text) override;
    int32_t saveState(void** data, bool programOnly) override;
    // A block of the wrong size answers -1 and changes nothing.
    int32_t loadState(void* data, int32_t byteCount, bool programOnly) override;
    void changeSampleRate(float rate) override;
    void changeBlockSize(int32_t frames) override;
    void changeBlockSizeAndRate(int32_t frames, float rate) override;
    void onResume() override;
    int32_t category() override { return kCategoryEffect; }
    bool copyVendorName(char* text) override;
    AbiWord vendorCall(int32_t index, AbiWord value, void* ptr, float option) override;

    // UI thread: operations on the current program's preset list. Creating
    // inserts a preset after the current one, with the given band edges
    // (those the editor shows; null keeps the current preset's) and at most
    // 17 characters of `name`, and makes it current; nothing happens with 64
    // presets in use. Deleting removes the current preset unless it is the
    // last one. Both answer whether the list changed.
    bool createPreset(const char* name, const float* edgesHz = nullptr);
    bool deletePreset();

    SplitcrushParameters* parameters() { return parameters_.get(); }
    const SplitcrushProcessor* processor() const { return processor_.get(); }
    int32_t processedInputs() const { return processedInputs_; }
    int32_t processedOutputs() const { return processedOutputs_; }

protected:
    virtual void createProcessor(int32_t inputs, float rate, int32_t outputs);
    virtual void storeProgram(int32_t program);
    virtual void loadProgram(int32_t program);

private:
    void process(float** inputs, float** outputs, int32_t frames, bool accumulate);
    void applyPendingChanges();
    void reportClip();
    // Has the next audio call re-apply the whole current preset.
    void requestFullPresetApply();
    // The channel counts the connected pins ask for.
    int32_t wantedInputs();
    int32_t wantedOutputs();
    void rebuildProcessor();
    uint8_t* programImage(int32_t program) {
        return programs_.data() + static_cast<std::size_t>(program) * kProgramBytes;
    }

    void tellEditorRate();

    EditorMaker makeEditor_;
    // Owned by the effect as its editor; null without one.
    SplitcrushEditorLink* editorLink_ = nullptr;
    std::unique_ptr<SplitcrushParameters> parameters_;
    std::unique_ptr<SplitcrushProcessor> processor_;
    // The processor and the channel counts change only while no audio call runs.
    EngineGate gate_;
    bool initialised_ = false;
    int32_t processedInputs_ = 2;
    int32_t processedOutputs_ = 2;
    std::vector<uint8_t> programs_;
};

}  // namespace plug
