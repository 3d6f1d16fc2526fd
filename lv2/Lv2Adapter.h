// One LV2 instance of a plug-in on the shell: loads the plug-in library,
// drives it through its record as a host does, and maps the LV2 ports, MIDI
// atoms and state onto the record's entries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "lv2/Lv2PortLayout.h"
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
    // instantiation class: selects the program the program port names, then resumes
    void activate();
    void deactivate();

    // UI thread, never while `run` runs
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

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
    void resyncParameters();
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
    const float* programPort_ = nullptr;
    float appliedProgram_ = 0.0f;
    float* latencyPort_ = nullptr;
    const void* midiPort_ = nullptr;

    std::vector<float> inputCopies_;    // inputs × maxBlock_: the plug-in may not process in place
    std::vector<float> spareOutput_;    // outputs × maxBlock_ for ports the host left unconnected
    std::vector<float*> inputPointers_;
    std::vector<float*> outputPointers_;
    std::vector<MidiEventRecord> eventRecords_;
    std::unique_ptr<EventStorage> events_;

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
