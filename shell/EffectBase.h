// Direct base of every plug-in class: handles dispatcher opcodes 25-68, wraps
// the host services of callback opcodes 6-45 and sets flags 0x100-0x800.
#pragma once

#include <cstdint>

#include "shell/EffectCore.h"

namespace plug {

struct KeyRecord;

// Derives from EffectCore, whose dispatch answers 0 to every opcode it has no case for. The host
// wrappers and mark functions act on the callback and record that EffectCore keeps.
class EffectBase : public EffectCore {
public:
    // Passes all three arguments to EffectCore, which copies both counts into the record and keeps
    // programCount as the bound for program selection. With 16 programs, a request for program 16
    // or -1 is ignored.
    EffectBase(HostCallback callback, int32_t programCount, int32_t parameterCount);

    // Called once by `main` after construction; completes set-up that needs the
    // constructed object. Answers false when the object cannot be used.
    virtual bool initialize() { return true; }

    // Overrides EffectCore::dispatch. In the base, opcodes 16-18, 20 and 21 match no PluginOpcode
    // and reach its default answer of 0.
    AbiWord dispatch(int32_t opcode, int32_t index, AbiWord value, void* ptr, float option) override;

    // Returns the same pointer as EffectCore::editorObject(). EffectCore owns the editor and
    // deletes it in its destructor, so callers must not delete it or keep it past the effect.
    EditorCore* editor() const { return editor_; }

    // Host services (UI thread unless noted).
    int32_t requestEvents(int32_t filter);
    void* queryTransport(int32_t filter);
    int32_t queryTempoAt(int32_t position);
    int32_t hostParameterCount();
    int32_t hostParameterQuantization();
    bool hostIoChanged();
    bool hostNeedsIdle();
    bool hostResizeWindow(int32_t width, int32_t height);
    float refreshSampleRate();
    int32_t refreshBlockSize();
    int32_t hostInputLatency();
    int32_t hostOutputLatency();
    void* previousPlugin(int32_t input);
    void* nextPlugin(int32_t output);
    int32_t hostReplaceOrAccumulate();
    int32_t hostProcessLevel();
    int32_t hostAutomationState();
    bool hostOfflineRead(void* offlineRecord, int32_t option, bool readSource);
    bool hostOfflineWrite(void* offlineRecord, int32_t option);
    bool hostOfflineStart(void* fileRecords, int32_t fileCount, int32_t newFileCount);
    bool hostOfflinePass();
    bool hostOfflineMetaPass();
    int32_t hostSetOutputRate(float rate);
    int32_t hostQuery49();
    int32_t hostQuery31();
    bool hostVendorText(char* text);
    bool hostProductText(char* text);
    int32_t hostVendorVersion();
    AbiWord hostVendorCall(int32_t index, AbiWord value, void* ptr, float option);
    bool hostSupports(const char* capabilityWord);
    int32_t hostLanguage();
    void* hostOpenWindow(void* windowRecord);
    bool hostCloseWindow(void* windowRecord);
    void* hostDirectory();
    bool hostUpdateDisplay();
    bool hostBeginEdit(int32_t parameterIndex);
    bool hostEndEdit(int32_t parameterIndex);
    bool hostOpenFileSelector(void* selectorRecord);

    // Each mark sets its bit when on is true and clears it when false, through
    // EffectCore::setFlag, leaving the other featureFlags bits as they were. For example,
    // markAsynchronous(true) adds 0x400.
    void markAsynchronous(bool on) { setFlag(kFlagAsynchronous, on); }
    void markExternalBuffer(bool on) { setFlag(kFlagExternalBuffer, on); }
    void markInstrument(bool on) { setFlag(kFlagInstrument, on); }
    void markSilentWhenStopped(bool on) { setFlag(kFlagSilentWhenStopped, on); }

    // Extended operations, each with the answer a plug-in without the feature gives.
    virtual int32_t receiveEvents(EventBlock* events);
    virtual bool canAutomate(int32_t index);
    virtual bool parameterFromText(int32_t index, const char* text);
    virtual float channelParameter(int32_t channel, int32_t index);
    virtual int32_t programCategoryCount();
    virtual bool programNameAt(int32_t category, int32_t index, char* text);
    virtual bool copyProgramTo(int32_t destination);
    virtual void inputConnectionChanged(int32_t index, bool connected);
    virtual void outputConnectionChanged(int32_t index, bool connected);
    virtual bool inputProperties(int32_t index, void* properties);
    virtual bool outputProperties(int32_t index, void* properties);
    // Answers to opcode 35 are PluginCategory values: 0, 1, 2 or 4.
    virtual int32_t category();
    virtual int32_t currentPosition();
    virtual int32_t destinationBuffer();
    virtual bool offlineNotify(void* fileRecords, int32_t count, bool start);
    virtual bool offlinePrepare(void* taskRecords, int32_t count);
    virtual bool offlineRun(void* taskRecords, int32_t count);
    virtual bool processVariableIo(void* record);
    virtual bool acceptSpeakerArrangement(SpeakerArrangement* input, SpeakerArrangement* output);
    virtual bool speakerArrangement(SpeakerArrangement** input, SpeakerArrangement** output);
    virtual void changeBlockSizeAndRate(int32_t frames, float rate);
    virtual bool bypass(bool on);
    // The host buffer fits kMaxEffectNameText, 31 characters plus the terminator, so a longer name
    // has to be cut.
    virtual bool copyEffectName(char* text);
    virtual bool copyErrorText(char* text);
    // Vendor and product texts may run to kMaxVendorText, 63 characters plus the terminator.
    virtual bool copyVendorName(char* text);
    virtual bool copyProductName(char* text);
    virtual int32_t vendorVersion();
    // An override still receives the load-report index kVendorCallLoadReport and has to answer the
    // report's whole length, even when ptr is null or its room is smaller.
    virtual AbiWord vendorCall(int32_t index, AbiWord value, void* ptr, float option);
    virtual int32_t supports(const char* capabilityWord);
    virtual int32_t iconHandle();
    virtual bool moveView(int32_t x, int32_t y);
    virtual int32_t tailSize();
    virtual int32_t backgroundIdle();
    virtual bool parameterProperties(int32_t index, void* properties);
    virtual bool needsKeys();
    virtual int32_t interfaceVersion();
    virtual int32_t midiProgramName(int32_t channel, void* record);
    virtual int32_t currentMidiProgram(int32_t channel, void* record);
    virtual int32_t midiProgramCategory(int32_t channel, void* record);
    virtual bool midiProgramsChanged(int32_t channel);
    virtual bool midiKeyName(int32_t channel, void* record);
    virtual bool programChangeBegins();
    virtual bool programChangeEnds();

protected:
    // The mouse-wheel forwarding every effect with an editor answers to opcode 50.
    AbiWord forwardMouseWheel(int32_t index, AbiWord value, float distance);
};

// Vendor text the four effects answer to opcode 47.
extern const char kVendorName[];

}  // namespace plug
