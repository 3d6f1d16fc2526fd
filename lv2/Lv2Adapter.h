// One LV2 instance of a plug-in on the shell: loads the plug-in library,
// drives it through its record as a host does, and maps the LV2 ports, MIDI
// atoms and state onto the record's entries.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "lv2/Lv2Messages.h"
#include "lv2/Lv2PortLayout.h"
#include "lv2/Lv2PortMapping.h"
#include "shell/PluginAbi.h"

namespace plug::platform {
class DynamicLibrary;
}

namespace plug::lv2 {

class Lv2Adapter {
public:
    // Answers null and fills `error` when the library cannot be loaded, answers
    // no usable record, or the host lacks the URID map.
    static std::unique_ptr<Lv2Adapter> create(const std::string& libraryPath, double sampleRate,
                                              const LV2_Feature* const* features, std::string& error);
    ~Lv2Adapter();
    Lv2Adapter(const Lv2Adapter&) = delete;
    Lv2Adapter& operator=(const Lv2Adapter&) = delete;

    // audio thread (the instantiation class may call it too)
    void connectPort(uint32_t port, void* data);
    // audio thread: allocates nothing, takes no lock
    void run(uint32_t frames);
    // instantiation class: selects the program the program port names, then resumes.
    // While active, a change of the program port is selected by the host's worker.
    void activate();
    void deactivate();

    // UI thread, never while `run` runs
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    // Worker thread: loads a block the UI sent, or saves the current block
    // for the UI, as a host's UI thread would while the audio runs.
    LV2_Worker_Status work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle, uint32_t size,
                           const void* data);
    // audio thread, between runs: the worker's answer
    LV2_Worker_Status workResponse(uint32_t size, const void* data);

    const Lv2PortLayout& layout() const { return layout_; }

private:
    struct EventStorage {
        int32_t count;
        AbiWord reserved;
        MidiEventRecord* events[1024];
    };

    Lv2Adapter() = default;
    AbiWord dispatch(int32_t opcode, int32_t index = 0, AbiWord value = 0, void* ptr = nullptr, float option = 0.0f);
    void applyChangedParameters();
    void processSlice(uint32_t offset, uint32_t frames);
    void mixBypass(uint32_t frames);
    void scheduleProgram();
    void resyncParameters();
    void readMessages();
    void scheduleMessageWork();
    void writeNotifications();
    static AbiWord PLUG_CDECL hostCallback(PluginRecord* record, int32_t opcode, int32_t index, AbiWord value,
                                           void* ptr, float option);

    std::unique_ptr<platform::DynamicLibrary> library_;
    PluginRecord* record_ = nullptr;
    Lv2PortLayout layout_;
    double sampleRate_ = 44100.0;
    bool active_ = false;
    uint32_t maxBlock_ = 4096;

    std::vector<const float*> inputPorts_;
    std::vector<float*> outputPorts_;
    std::vector<const float*> parameterPorts_;
    std::vector<float> appliedValues_;
    std::vector<PortMapping> steps_;  // what each parameter's port carries
    const float* programPort_ = nullptr;
    float appliedProgram_ = 0.0f;
    float* latencyPort_ = nullptr;
    bool programPending_ = false;  // a program selection the worker has not answered

    // The host's bypass: the output fades between the plug-in's and the input
    // delayed by the plug-in's latency (silence for an instrument), the
    // plug-in processing all along.
    const float* enabledPort_ = nullptr;
    float wetGain_ = 1.0f;
    float fadeStep_ = 0.0f;
    uint32_t dryLatency_ = 0;
    uint32_t dryLength_ = 1;            // latency + the longest slice, frames a channel
    uint32_t dryWrite_ = 0;
    std::vector<float> dryDelay_;       // outputs × dryLength_: each channel's recent input
    const void* midiPort_ = nullptr;

    std::vector<float> inputCopies_;    // inputs × maxBlock_: the plug-in may not process in place
    std::vector<float> spareOutput_;    // outputs × maxBlock_ for ports the host left unconnected
    std::vector<float*> inputPointers_;
    std::vector<float*> outputPointers_;
    std::vector<MidiEventRecord> eventRecords_;
    std::unique_ptr<EventStorage> events_;

    // The state-block messages. A block from the UI is copied into the slot
    // not being loaded; the worker loads one slot at a time, and a block that
    // arrives meanwhile waits in the other (a newer one replaces it).
    struct WorkRequest {
        enum Kind : uint32_t { kLoadBlock, kSaveBlock, kLoaded, kSaved, kSelectProgram, kProgramSelected };
        Kind kind;
        uint32_t slot;  // the program, for kSelectProgram
    };
    const void* controlPort_ = nullptr;
    LV2_Atom_Sequence* notifyPort_ = nullptr;
    LV2_Worker_Schedule* worker_ = nullptr;
    MessageUrids messageUrids_;
    LV2_Atom_Forge forge_{};
    uint32_t blockCapacity_ = 0;
    std::vector<uint8_t> slots_[2];
    uint32_t slotSizes_[2] = {0, 0};
    int loadingSlot_ = -1;
    int waitingSlot_ = -1;
    // A block for the UI: asked for (a patch:Get, or the state changed), being
    // saved by the worker, or saved and waiting to be written to the notify port.
    bool blockWanted_ = false;
    enum class Outgoing { kIdle, kSaving, kReady } outgoing_ = Outgoing::kIdle;
    std::vector<uint8_t> outgoingBlock_;
    uint32_t outgoingSize_ = 0;
    // Set where the state changes outside `run` (restore, activation).
    std::atomic<bool> stateChanged_{false};
    // Keeps the worker's loads and saves apart from the state interface's.
    std::mutex stateMutex_;

    LV2_URID midiEventUrid_ = 0;
    LV2_URID frameTimeUrid_ = 0;
    LV2_URID intUrid_ = 0;
    LV2_URID longUrid_ = 0;
    LV2_URID chunkUrid_ = 0;
    LV2_URID programKey_ = 0;
    LV2_URID chunkKey_ = 0;
    LV2_URID parametersKey_ = 0;
};

}  // namespace plug::lv2
