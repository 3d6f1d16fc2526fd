// Base class of every plug-in object: embeds the record handed to the host,
// keeps the host callback, sample rate, block size and current program, owns
// the editor, and turns dispatcher opcodes 0-24 into virtual operations.
#pragma once

#include <cstdint>

#include "shell/PluginAbi.h"

namespace plug {

class EditorCore;

class EffectCore {
public:
    EffectCore(HostCallback callback, int32_t programCount, int32_t parameterCount);
    virtual ~EffectCore();

    EffectCore(const EffectCore&) = delete;
    EffectCore& operator=(const EffectCore&) = delete;

    // Parameter entries; called from any host thread.
    virtual void applyParameter(int32_t index, float value);
    virtual float parameterValue(int32_t index);
    // UI thread: sets the value and reports it to the host (HostOpcode 0).
    virtual void applyAndReportParameter(int32_t index, float value);

    // Audio thread.
    virtual void processAdd(float** inputs, float** outputs, int32_t frames) = 0;
    virtual void processReplace(float** inputs, float** outputs, int32_t frames);

    // UI thread: every control opcode enters here.
    virtual AbiWord dispatch(int32_t opcode, int32_t index, AbiWord value, void* ptr, float option);

    virtual void onOpen() {}
    virtual void onClose() {}
    virtual int32_t currentProgram();
    virtual void selectProgram(int32_t index);
    virtual void renameCurrentProgram(char* text);
    virtual void copyCurrentProgramName(char* text);
    virtual void copyParameterUnit(int32_t index, char* text);
    virtual void copyParameterText(int32_t index, char* text);
    virtual void copyParameterName(int32_t index, char* text);
    virtual float meterLevel() { return 0.0f; }
    // Writes the address of the state block through `data`; answers its size.
    virtual int32_t saveState(void** data, bool programOnly);
    virtual int32_t loadState(void* data, int32_t byteCount, bool programOnly);
    virtual void changeSampleRate(float rate) { sampleRate_ = rate; }
    virtual void changeBlockSize(int32_t frames) { blockSize_ = frames; }
    virtual void onSuspend() {}
    virtual void onResume() {}

    void assignPluginId(int32_t id) { record_.pluginId = id; }
    void assignInputCount(int32_t n) { record_.inputCount = n; }
    void assignOutputCount(int32_t n) { record_.outputCount = n; }
    void enableMeter(bool on) { setFlag(kFlagHasMeter, on); }
    void enableClipReport(bool on) { setFlag(kFlagReportsClipping, on); }
    void enableMono(bool on) { setFlag(kFlagCanMono, on); }
    void enableReplacing(bool on) { setFlag(kFlagCanReplace, on); }
    void enableStateChunks(bool on) { setFlag(kFlagStateChunks, on); }
    void assignRealtimeCost(int32_t n) { record_.realtimeCost = n; }
    void assignOfflineCost(int32_t n) { record_.offlineCost = n; }
    void assignLatency(int32_t samples) { record_.latencySamples = samples; }

    float sampleRate() const { return sampleRate_; }
    int32_t blockSize() const { return blockSize_; }
    int32_t programCount() const { return programCount_; }
    int32_t parameterCount() const { return parameterCount_; }

    // Host-callback wrappers.
    int32_t hostVersion();
    int32_t hostCurrentPluginId();
    int32_t hostIdle();
    bool inputConnected(int32_t input);
    bool outputConnected(int32_t output);

    void formatDecibels(float gain, char* text) const;
    void formatHertz(float periodSamples, char* text) const;
    void formatMilliseconds(float samples, char* text) const;
    static void formatFloat(float value, char* text);
    static void formatInteger(int32_t value, char* text);

    PluginRecord* record() { return &record_; }
    const PluginRecord* record() const { return &record_; }
    EditorCore* editorObject() const { return editor_; }

    // Called once by the editor base when it is constructed; takes ownership.
    void attachEditor(EditorCore* editor);

protected:
    AbiWord callHost(int32_t opcode, int32_t index = 0, AbiWord value = 0, void* ptr = nullptr,
                     float option = 0.0f);
    bool hasCallback() const { return callback_ != nullptr; }
    void setFlag(int32_t flag, bool on);
    // Host-supplied rates and block sizes that a plug-in can be built for; the
    // dispatcher ignores any other, so the previous values stay.
    static bool isUsableSampleRate(float rate);
    static bool isUsableBlockSize(AbiWord frames);

    float sampleRate_ = 44100.0f;
    EditorCore* editor_ = nullptr;
    HostCallback callback_;
    int32_t programCount_;
    int32_t parameterCount_;
    int32_t currentProgram_ = 0;
    int32_t blockSize_ = 1024;
    PluginRecord record_;
};

}  // namespace plug
