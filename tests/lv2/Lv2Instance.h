// A small LV2 host on lilv for the bundle tests: instantiates a plug-in with a
// URID map, a maximum block length and a worker, owns every port buffer, sends
// MIDI notes and messages, keeps what the plug-in notifies, and saves and
// restores state. The worker runs when the test says (runWorker), as a
// worker thread would between two runs; its answers reach the plug-in at the
// start of the next run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include "tests/lv2/Lv2Bundles.h"

namespace plug::lv2test {

struct MidiNote {
    uint32_t frame;
    uint8_t status;
    uint8_t key;
    uint8_t velocity;
};

class Lv2Instance {
public:
    // Audio buffers hold this many frames, or the maximum block where larger:
    // runs may exceed the announced maximum, to show the adapter splits them.
    static constexpr uint32_t kBufferFrames = 8192;

    Lv2Instance(Lv2Bundles& bundles, const LilvPlugin* plugin, double sampleRate, uint32_t maxBlock);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool valid() const { return instance_ != nullptr; }
    uint32_t audioInputs() const { return static_cast<uint32_t>(audioIn_.size()); }
    uint32_t audioOutputs() const { return static_cast<uint32_t>(audioOut_.size()); }
    void reactivate();
    // A control port's buffer by symbol; null when there is none.
    float* control(const std::string& symbol);

    // Runs `input` (one vector a channel, or none for an instrument) through
    // the plug-in in runs of `runFrames`, the notes placed at their frames;
    // answers the outputs, one vector a channel.
    std::vector<std::vector<float>> process(const std::vector<std::vector<float>>& input, uint32_t frames,
                                            uint32_t runFrames, const std::vector<MidiNote>& notes = {});

    // One run with the MIDI port holding `sequence` as given, byte for byte
    // (an atom sequence; at most 64 KB).
    std::vector<std::vector<float>> runSequence(uint32_t frames, const std::vector<uint8_t>& sequence);
    // The same in two steps: the port's buffer filled, then runs alone, which
    // the host side does without allocating.
    void setSequence(const std::vector<uint8_t>& sequence);
    void run(uint32_t frames) { runOnce(std::min(frames, bufferFrames())); }
    uint32_t bufferFrames() const { return static_cast<uint32_t>(buffers_[audioOut_.front()].size()); }

    // Applies a preset or saved state through lilv (ports and state interface).
    void restore(const LilvState* state);
    LilvState* save();
    // The state interface called directly with a host's own properties.
    const LV2_State_Interface* stateInterface() const;
    LV2_Handle handle() const;
    UridMap& urids() { return urids_; }

    // The atom control input and notify output; -1 when the plug-in has none.
    int64_t controlPort() const { return controlPort_; }
    int64_t notifyPort() const { return notifyPort_; }
    // Adds a message (a whole atom) to the control input of the next run.
    void queueMessage(const void* atom, uint32_t size);
    // The control input of the next run as given, byte for byte (at most 64 KB).
    void setControlSequence(const std::vector<uint8_t>& sequence);
    // Runs the work the plug-in scheduled; answers how many requests there were.
    int runWorker();
    // The atoms the plug-in wrote to its notify port since the last call.
    std::vector<std::vector<uint8_t>> takeNotifications();

private:
    void runOnce(uint32_t frames);
    static LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data);
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data);
    static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);
    static const void* portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type);

    Lv2Bundles& bundles_;
    const LilvPlugin* plugin_;
    UridMap urids_;
    LilvInstance* instance_ = nullptr;
    int32_t maxBlockOption_ = 0;
    std::vector<float> controls_;
    std::vector<std::string> symbols_;
    std::vector<uint32_t> audioIn_;
    std::vector<uint32_t> audioOut_;
    int64_t midiPort_ = -1;
    std::vector<std::vector<float>> buffers_;
    std::vector<uint64_t> sequence_;

    // Fixed-size queues, so that a run allocates nothing on this side either.
    struct Request {
        uint32_t size;
        uint8_t bytes[60];
    };
    static constexpr int kQueueLength = 32;
    Request requests_[kQueueLength]{};
    int requestCount_ = 0;
    Request responses_[kQueueLength]{};
    int responseCount_ = 0;
    LV2_Worker_Schedule schedule_{};
    const LV2_Worker_Interface* worker_ = nullptr;
    int64_t controlPort_ = -1;
    int64_t notifyPort_ = -1;
    std::vector<uint64_t> control_;
    std::vector<uint64_t> notify_;
    std::vector<uint8_t> notified_;
    std::size_t notifiedBytes_ = 0;
};

}  // namespace plug::lv2test
