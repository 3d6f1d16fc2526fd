/*
 * Hosts a plug-in built on a record-and-dispatcher ABI as an LV2 instance. create loads the
 * library, calls its exported main with the host callback, validates the record and sizes per-port
 * buffers and event storage. It then opens the plug-in at the host's rate and maximum block,
 * probes parameter steps and sizes the bypass delay. run applies changed control ports, schedules
 * program and UI-block work on the host's worker, and forwards MIDI atoms as event records; it
 * then processes in slices of at most maxBlock_ frames and crossfades with a latency-aligned dry
 * signal. activate, deactivate, save, restore and work share stateMutex_, while run and
 * workResponse coordinate with them through stateChanged_ and the slot, pending and outgoing
 * markers.
 */
#include "lv2/Lv2Adapter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <climits>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>

#include "lv2/Lv2Names.h"
#include "platform/DynamicLibrary.h"

namespace plug::lv2 {

namespace {

using MainFunction = PluginRecord*(PLUG_CDECL*)(HostCallback);

// The instance whose library's `main` is running: the plug-in may call back
// before its record carries the instance in `hostData`.
thread_local Lv2Adapter* tLoading = nullptr;

constexpr int32_t kHostVersionAnswer = 2400;
// Used when the host gives no options feature, no maxBlockLength option, or one outside 1 to
// kLargestMaxBlock.
constexpr uint32_t kDefaultMaxBlock = 4096;
constexpr uint32_t kLargestMaxBlock = 1u << 16;
// Record counts above these bounds make create refuse the plug-in.
constexpr int32_t kMostChannels = 64;
constexpr int32_t kMostEntries = 1 << 16;
// A program block larger than this is refused unread.
constexpr uint32_t kLargestChunk = 16u << 20;
// The bypass fade, and the longest latency the bypassed input is delayed by.
constexpr double kBypassFadeSeconds = 0.02;
// Caps the latency used for the dry path, which bounds the ring at kLongestDryDelay plus maxBlock_
// floats per output.
constexpr int32_t kLongestDryDelay = 1 << 20;

// Scans the null-terminated feature array for an exact URI match. A null array or an absent
// feature gives null.
const void* featureData(const LV2_Feature* const* features, const char* uri) {
    for (const LV2_Feature* const* f = features; f && *f; ++f) {
        if ((*f)->URI && std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    }
    return nullptr;
}

// The options array ends at an entry whose key and value are both zero. Only an Int-typed,
// four-byte maxBlockLength counts. Zero, negative or oversized values are passed over and the scan
// continues, so a later valid entry can still win. map must not be null.
uint32_t maxBlockFrom(const LV2_Options_Option* options, LV2_URID_Map* map) {
    if (!options) return kDefaultMaxBlock;
    const LV2_URID maxBlock = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
    for (const LV2_Options_Option* o = options; o->key || o->value; ++o) {
        if (o->key == maxBlock && o->type == intType && o->size == sizeof(int32_t) && o->value) {
            const int32_t frames = *static_cast<const int32_t*>(o->value);
            if (frames > 0 && static_cast<uint32_t>(frames) <= kLargestMaxBlock) return static_cast<uint32_t>(frames);
        }
    }
    return kDefaultMaxBlock;
}

// The bits are written least significant byte first whatever the machine's byte order, so a saved
// parameter block reads back the same elsewhere. loadFloatLE is the inverse: bytes 00 00 80 3F
// give 1.0f.
void storeFloatLE(uint8_t* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

float loadFloatLE(const uint8_t* in) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(in[i]) << (8 * i);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

// Order matters here. tLoading is set only around main, so callbacks made during main find this
// adapter. hostData is stored right after main, so later callbacks find the adapter through the
// record. Every early return destroys the partly built adapter.
std::unique_ptr<Lv2Adapter> Lv2Adapter::create(const std::string& libraryPath, double sampleRate,
                                               const LV2_Feature* const* features, std::string& error) {
    // Without a URID map an effect still processes; only its state is unavailable.
    auto* map = static_cast<LV2_URID_Map*>(const_cast<void*>(featureData(features, LV2_URID__map)));
    // The negated range test also refuses a NaN rate: 44100 passes, 500 does not.
    if (!(sampleRate >= 1000.0 && sampleRate <= 1.0e6)) {
        error = "unusable sample rate";
        return nullptr;
    }
    std::unique_ptr<Lv2Adapter> adapter(new Lv2Adapter());
    adapter->library_ = std::make_unique<platform::DynamicLibrary>();
    if (!adapter->library_->open(libraryPath, error)) return nullptr;
    auto entry = reinterpret_cast<MainFunction>(adapter->library_->symbol("main"));
    if (!entry) {
        error = libraryPath + " exports no main";
        return nullptr;
    }
    tLoading = adapter.get();
    PluginRecord* record = entry(&Lv2Adapter::hostCallback);
    tLoading = nullptr;
    if (!record || record->signature != kRecordSignature || !record->dispatchEntry) {
        error = libraryPath + ": main answered no usable plug-in record";
        return nullptr;
    }
    record->hostData = reinterpret_cast<AbiWord>(adapter.get());
    adapter->record_ = record;
    // The counts are checked before any of them sizes a vector, so the allocations below stay
    // bounded.
    if (record->inputCount < 0 || record->inputCount > kMostChannels || record->outputCount < 0 ||
        record->outputCount > kMostChannels || record->parameterCount < 0 || record->parameterCount > kMostEntries ||
        record->programCount < 0 || record->programCount > kMostEntries) {
        error = libraryPath + ": the record's channel, parameter or program counts are out of range";
        return nullptr;
    }

    Lv2Adapter& a = *adapter;
    a.sampleRate_ = sampleRate;
    if (map) {
        a.maxBlock_ = maxBlockFrom(
            static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options)), map);
    }
    a.layout_.inputs = static_cast<uint32_t>(record->inputCount);
    a.layout_.outputs = static_cast<uint32_t>(record->outputCount);
    a.layout_.parameters = static_cast<uint32_t>(record->parameterCount);
    a.layout_.midi = (record->featureFlags & kFlagInstrument) != 0;
    a.layout_.messages = hasMessagePorts(record->featureFlags);
    // An instrument's MIDI arrives as atoms whose types need URIDs, so an instrument without a map
    // is refused. An effect without a map still processes.
    if (a.layout_.midi && !map) {
        error = "an instrument needs the host's URID map for its MIDI input";
        return nullptr;
    }

    a.inputPorts_.assign(a.layout_.inputs, nullptr);
    a.outputPorts_.assign(a.layout_.outputs, nullptr);
    a.parameterPorts_.assign(a.layout_.parameters, nullptr);
    // The input copies and spare outputs each hold one slice per channel: with 2 channels and 4096
    // frames, that is 8192 floats each.
    a.inputCopies_.assign(static_cast<std::size_t>(a.layout_.inputs) * a.maxBlock_, 0.0f);
    a.spareOutput_.assign(static_cast<std::size_t>(a.layout_.outputs) * a.maxBlock_, 0.0f);
    // The pointer arrays keep at least one entry, so their data() addresses storage even with no
    // inputs or outputs.
    a.inputPointers_.assign(std::max<uint32_t>(a.layout_.inputs, 1), nullptr);
    a.outputPointers_.assign(std::max<uint32_t>(a.layout_.outputs, 1), nullptr);
    a.events_ = std::make_unique<EventStorage>();
    // One record per slot of the fixed event storage, which caps the events one slice can forward.
    a.eventRecords_.assign(sizeof(EventStorage::events) / sizeof(EventStorage::events[0]), MidiEventRecord{});

    if (map) {
        a.midiEventUrid_ = map->map(map->handle, LV2_MIDI__MidiEvent);
        a.frameTimeUrid_ = map->map(map->handle, LV2_ATOM__frameTime);
        a.intUrid_ = map->map(map->handle, LV2_ATOM__Int);
        a.longUrid_ = map->map(map->handle, LV2_ATOM__Long);
        a.chunkUrid_ = map->map(map->handle, LV2_ATOM__Chunk);
        a.programKey_ = map->map(map->handle, kProgramProperty);
        a.chunkKey_ = map->map(map->handle, kChunkProperty);
        a.parametersKey_ = map->map(map->handle, kParametersProperty);
    }

    // The plug-in is opened and then told the rate and the maximum block before any processing.
    // The rate travels in the float argument.
    a.dispatch(kOpOpen);
    a.dispatch(kOpSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    a.dispatch(kOpSetBlockSize, 0, static_cast<AbiWord>(a.maxBlock_));
    // Blocks from the UI are loaded by the host's worker: without it the
    // control port is ignored and the notify port stays empty.
    // Program changes are selected by the worker too.
    if (map) a.worker_ = static_cast<LV2_Worker_Schedule*>(const_cast<void*>(featureData(features, LV2_WORKER__schedule)));
    if (a.layout_.messages && map) {
        a.messageUrids_.map(map);
        lv2_atom_forge_init(&a.forge_, map);
    }
    if (a.worker_ && a.layout_.messages) {
        void* block = nullptr;
        // Saving a block once at creation measures its size, which sizes both slots and the
        // outgoing block. A non-positive or oversized answer passes 0 to messageBlockCapacity.
        const AbiWord size = a.dispatch(kOpSaveState, 1, 0, &block);
        a.blockCapacity_ = messageBlockCapacity(size > 0 && size <= INT32_MAX ? static_cast<uint32_t>(size) : 0);
        for (auto& slot : a.slots_) slot.assign(a.blockCapacity_, 0);
        a.outgoingBlock_.assign(a.blockCapacity_, 0);
    }
    a.steps_.resize(a.layout_.parameters);
    // Each step is probed with the current value, a setter and a text reader. Without both
    // entries, every step stays default-constructed.
    if (record->applyParameterEntry && record->readParameterEntry) {
        for (uint32_t i = 0; i < a.layout_.parameters; ++i) {
            const auto index = static_cast<int32_t>(i);
            a.steps_[i] = probePort(
                record->readParameterEntry(record, index),
                [&](float value) { record->applyParameterEntry(record, index, value); },
                [&] {
                    // The buffer is zeroed and its last byte forced to zero, so a plug-in that
                    // fills all 256 bytes still yields a terminated string.
                    char text[256] = {};
                    a.dispatch(kOpParameterText, index, 0, text);
                    text[sizeof text - 1] = '\0';
                    return std::string(text);
                });
        }
    }
    // appliedValues_ is filled by resyncParameters, so the first run forwards only values that
    // changed afterwards.
    a.appliedValues_.assign(a.layout_.parameters, 0.0f);
    a.resyncParameters();
    // The gain moves by fadeStep_ per frame, so a full fade takes 20 ms: at 48000 Hz the step is
    // 1/960.
    a.fadeStep_ = static_cast<float>(1.0 / (kBypassFadeSeconds * sampleRate));
    a.dryLatency_ = static_cast<uint32_t>(std::clamp(record->latencySamples, 0, kLongestDryDelay));
    // The ring holds the latency plus one slice, so a whole slice can be written before its
    // delayed samples are read without overwriting them. A latency of 256 with a maxBlock of 4096
    // gives 4352 frames per output.
    a.dryLength_ = a.dryLatency_ + a.maxBlock_;
    a.dryDelay_.assign(static_cast<std::size_t>(a.layout_.outputs) * a.dryLength_, 0.0f);
    return adapter;
}

Lv2Adapter::~Lv2Adapter() {
    // dispatch needs record_, so the close is sent only when a record is attached.
    if (record_) dispatch(kOpClose);
    record_ = nullptr;
}

AbiWord Lv2Adapter::dispatch(int32_t opcode, int32_t index, AbiWord value, void* ptr, float option) {
    return record_->dispatchEntry(record_, opcode, index, value, ptr, option);
}

// Inputs lie below firstOutput, outputs below firstParameter, and parameters below programPort.
// The other ports are matched one by one, the MIDI and message ports only when the layout has
// them, and any other number is ignored.
void Lv2Adapter::connectPort(uint32_t port, void* data) {
    if (port < layout_.firstOutput()) {
        inputPorts_[port] = static_cast<const float*>(data);
    } else if (port < layout_.firstParameter()) {
        outputPorts_[port - layout_.firstOutput()] = static_cast<float*>(data);
    } else if (port < layout_.programPort()) {
        parameterPorts_[port - layout_.firstParameter()] = static_cast<const float*>(data);
    } else if (port == layout_.programPort()) {
        programPort_ = static_cast<const float*>(data);
    } else if (port == layout_.latencyPort()) {
        latencyPort_ = static_cast<float*>(data);
    } else if (port == layout_.enabledPort()) {
        enabledPort_ = static_cast<const float*>(data);
    } else if (layout_.midi && port == layout_.midiPort()) {
        midiPort_ = data;
    } else if (layout_.messages && port == layout_.controlPort()) {
        controlPort_ = data;
    } else if (layout_.messages && port == layout_.notifyPort()) {
        notifyPort_ = static_cast<LV2_Atom_Sequence*>(data);
    }
}

// Holding stateMutex_ keeps this from interleaving with save, restore or work. A finite program
// value that differs from the last one is clamped and rounded: with 4 programs, 1.6 selects 2 and
// 9 selects 3.
void Lv2Adapter::activate() {
    const std::lock_guard<std::mutex> lock(stateMutex_);
    // A program change may allocate (a plug-in builds the program's DSP), so
    // the program port is read here and in `restore`, never in `run`.
    if (programPort_ && std::isfinite(*programPort_) && *programPort_ != appliedProgram_) {
        appliedProgram_ = *programPort_;
        const float highest = static_cast<float>(std::max(record_->programCount - 1, 0));
        dispatch(kOpSelectProgram, 0, static_cast<AbiWord>(std::lround(std::clamp(appliedProgram_, 0.0f, highest))));
        stateChanged_.store(true, std::memory_order_release);
    }
    dispatch(kOpSwitchProcessing, 0, 1);
    // The dry ring is cleared and the wet gain set straight to the enabled state, so a resumed
    // plug-in neither replays old input nor fades from a stale gain.
    std::fill(dryDelay_.begin(), dryDelay_.end(), 0.0f);
    wetGain_ = !enabledPort_ || *enabledPort_ > 0.0f ? 1.0f : 0.0f;
    active_ = true;
}

void Lv2Adapter::deactivate() {
    const std::lock_guard<std::mutex> lock(stateMutex_);
    dispatch(kOpSwitchProcessing, 0, 0);
    active_ = false;
}

// A port is skipped when it is unconnected, unchanged or non-finite. A changed value is remembered
// in port terms, and steps_ converts it before it reaches the plug-in.
void Lv2Adapter::applyChangedParameters() {
    for (uint32_t i = 0; i < layout_.parameters; ++i) {
        // The common case, an unchanged port, costs one comparison.
        const float* port = parameterPorts_[i];
        if (!port || *port == appliedValues_[i] || !std::isfinite(*port)) continue;
        appliedValues_[i] = *port;
        if (record_->applyParameterEntry) {
            record_->applyParameterEntry(record_, static_cast<int32_t>(i), steps_[i].valueFor(*port));
        }
    }
}

void Lv2Adapter::resyncParameters() {
    // Ports keep what the host last wrote; only later changes are applied, so a
    // restored program is not overwritten by stale port values.
    appliedProgram_ = programPort_ ? *programPort_ : static_cast<float>(dispatch(kOpCurrentProgram));
    for (uint32_t i = 0; i < layout_.parameters; ++i) {
        const float* port = parameterPorts_[i];
        appliedValues_[i] =
            port ? *port
                 : steps_[i].portFor(record_->readParameterEntry
                                         ? record_->readParameterEntry(record_, static_cast<int32_t>(i))
                                         : 0.0f);
    }
}

// Parameters go first, then program and message requests when a worker exists, then notifications.
// MIDI is grouped per slice, so each dispatch carries only events timed inside its slice.
void Lv2Adapter::run(uint32_t frames) {
    applyChangedParameters();
    if (worker_) {
        scheduleProgram();
        if (layout_.messages) {
            readMessages();
            scheduleMessageWork();
        }
    }
    if (messageUrids_.sequence) writeNotifications();
    const auto* sequence = static_cast<const LV2_Atom_Sequence*>(midiPort_);
    const LV2_Atom_Event* next = nullptr;
    // A sequence shorter than its body header has no events, so next stays null and MIDI is
    // skipped for this run.
    if (layout_.midi && sequence && sequence->atom.size >= sizeof(LV2_Atom_Sequence_Body)) {
        next = lv2_atom_sequence_begin(&sequence->body);
    }
    const uint8_t* sequenceEnd =
        next ? reinterpret_cast<const uint8_t*>(&sequence->body) + sequence->atom.size : nullptr;
    // A unit of 0 counts as frames. For any other unit, every event gets time 0 and goes to the
    // first slice.
    const bool framesUnit = next && (sequence->body.unit == 0 || sequence->body.unit == frameTimeUrid_);
    for (uint32_t offset = 0; offset < frames;) {
        // Slices keep each plug-in call within maxBlock_: 10000 frames with a block of 4096 run as
        // 4096, 4096 and 1808.
        const uint32_t slice = std::min(frames - offset, maxBlock_);
        const bool last = offset + slice == frames;
        if (next) {
            int32_t count = 0;
            const int32_t capacity = static_cast<int32_t>(eventRecords_.size());
            while (!lv2_atom_sequence_is_end(&sequence->body, sequence->atom.size, next)) {
                // Times in any unit but frames are not positions in this run.
                const int64_t when = framesUnit ? next->time.frames : 0;
                // Events at or past the slice's end wait for a later slice. The last slice takes
                // every remaining event, including any timed beyond the run.
                if (!last && when >= static_cast<int64_t>(offset + slice)) break;
                const uint32_t size = next->body.size;
                // An event reaching past the sequence ends it.
                const std::ptrdiff_t room = sequenceEnd - reinterpret_cast<const uint8_t*>(next + 1);
                if (room < 0 || static_cast<std::size_t>(room) < size) break;
                // Only MIDI atoms of 1 to 3 bytes fit a record; others are passed over, and events
                // beyond capacity are dropped for this slice.
                if (next->body.type == midiEventUrid_ && size >= 1 && size <= 3 && count < capacity) {
                    MidiEventRecord& e = eventRecords_[static_cast<std::size_t>(count)];
                    e = MidiEventRecord{};
                    e.type = kEventTypeMidi;
                    e.byteSize = static_cast<int32_t>(sizeof(MidiEventRecord));
                    const int64_t delta = when - static_cast<int64_t>(offset);
                    // The delta is relative to the slice and clamped into it. An event at frame
                    // 5000 in the slice starting at 4096 gets 904, while an earlier time lands on
                    // frame 0 and a later one on the last frame.
                    e.deltaFrames = static_cast<int32_t>(std::clamp<int64_t>(delta, 0, slice - 1));
                    std::memcpy(e.midiData, LV2_ATOM_BODY_CONST(&next->body), size);
                    events_->events[count++] = &e;
                }
                next = lv2_atom_sequence_next(next);
            }
            // Events are dispatched only when the slice has some, and always before that slice is
            // processed.
            if (count > 0) {
                events_->count = count;
                events_->reserved = 0;
                dispatch(kOpEvents, 0, 0, events_.get());
            }
        }
        processSlice(offset, slice);
        mixBypass(slice);
        offset += slice;
    }
    // The latency port reports the record's latency unclamped after every run, while the dry delay
    // uses the clamped value.
    if (latencyPort_) *latencyPort_ = static_cast<float>(record_->latencySamples);
}

// Inputs are copied into adapter storage before the call, so the plug-in always reads from buffers
// it does not share with an output port. mixBypass later takes the dry signal from these copies.
// Unconnected outputs go to spare storage. Without the replace path, outputs are zeroed and the
// accumulating entry adds into them; with neither entry they stay silent.
void Lv2Adapter::processSlice(uint32_t offset, uint32_t frames) {
    for (uint32_t c = 0; c < layout_.inputs; ++c) {
        float* copy = inputCopies_.data() + static_cast<std::size_t>(c) * maxBlock_;
        if (inputPorts_[c]) {
            std::copy(inputPorts_[c] + offset, inputPorts_[c] + offset + frames, copy);
        } else {
            std::fill(copy, copy + frames, 0.0f);
        }
        inputPointers_[c] = copy;
    }
    for (uint32_t c = 0; c < layout_.outputs; ++c) {
        outputPointers_[c] = outputPorts_[c] ? outputPorts_[c] + offset
                                             : spareOutput_.data() + static_cast<std::size_t>(c) * maxBlock_;
    }
    const auto count = static_cast<int32_t>(frames);
    if ((record_->featureFlags & kFlagCanReplace) && record_->replaceEntry) {
        record_->replaceEntry(record_, inputPointers_.data(), outputPointers_.data(), count);
        return;
    }
    for (uint32_t c = 0; c < layout_.outputs; ++c) std::fill(outputPointers_[c], outputPointers_[c] + frames, 0.0f);
    if (record_->accumulateEntry) record_->accumulateEntry(record_, inputPointers_.data(), outputPointers_.data(), count);
}

void Lv2Adapter::mixBypass(uint32_t frames) {
    // The target is 1 when enabled or when no enabled port is connected.
    const float target = !enabledPort_ || *enabledPort_ > 0.0f ? 1.0f : 0.0f;
    // In the steady state the wet output passes untouched, but the ring is still fed, so a later
    // bypass finds delayed input ready.
    const bool steady = wetGain_ == target && target == 1.0f;
    // The slice's input goes into each channel's ring at dryWrite_ (in at most
    // two copies, so a running plug-in pays little); the input `dryLatency_`
    // frames before frame i of the slice sits at dryWrite_ + i - dryLatency_.
    const uint32_t first = std::min(frames, dryLength_ - dryWrite_);
    float gain = wetGain_;
    for (uint32_t c = 0; c < layout_.outputs; ++c) {
        // Output channels past the inputs take the last input's.
        const float* in = layout_.inputs ? inputPointers_[std::min(c, layout_.inputs - 1)] : nullptr;
        float* ring = dryDelay_.data() + static_cast<std::size_t>(c) * dryLength_;
        // With no inputs nothing is written, so the ring keeps its zeros and a bypass yields
        // silence.
        if (in) {
            std::copy(in, in + first, ring + dryWrite_);
            std::copy(in + first, in + frames, ring);
        }
        if (steady) continue;
        float* out = outputPointers_[c];
        // Reading starts dryLatency_ frames behind the write position, wrapped: write 100, latency
        // 256 and length 4352 give read 4196.
        uint32_t read = dryWrite_ + dryLength_ - dryLatency_;
        if (read >= dryLength_) read -= dryLength_;
        // Every channel restarts from the stored wetGain_ so all channels follow the same fade.
        // The value reached by the last channel becomes the new wetGain_.
        gain = wetGain_;
        for (uint32_t i = 0; i < frames; ++i) {
            const float dry = ring[read];
            read = read + 1 == dryLength_ ? 0 : read + 1;
            // The gain steps by fadeStep_ toward the target and stops there, so toggling mid-fade
            // reverses from the current gain.
            gain = target > gain ? std::min(target, gain + fadeStep_) : std::max(target, gain - fadeStep_);
            // Fully bypassed, the input alone, whatever the plug-in wrote.
            out[i] = gain == 0.0f ? dry : gain * out[i] + (1.0f - gain) * dry;
        }
    }
    wetGain_ = gain;
    // The write position advances by the slice length modulo the ring length, ready for the next
    // slice.
    dryWrite_ = (dryWrite_ + frames) % dryLength_;
}

void Lv2Adapter::scheduleProgram() {
    // Only one program request is in flight at a time; programPending_ stays set until
    // workResponse sees kProgramSelected.
    if (programPending_ || !programPort_ || !std::isfinite(*programPort_) || *programPort_ == appliedProgram_) return;
    const float highest = static_cast<float>(std::max(record_->programCount - 1, 0));
    const WorkRequest request{WorkRequest::kSelectProgram,
                              static_cast<uint32_t>(std::lround(std::clamp(*programPort_, 0.0f, highest)))};
    // appliedProgram_ changes only when scheduling succeeds, so a refused request is retried on
    // the next run.
    if (worker_->schedule_work(worker_->handle, sizeof request, &request) == LV2_WORKER_SUCCESS) {
        appliedProgram_ = *programPort_;
        programPending_ = true;
    }
}

// Stores the current program as an Int, then either the plug-in's own state block or every
// parameter value as 4-byte little-endian floats, never both. A zero programKey_ refuses saving.
LV2_State_Status Lv2Adapter::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    if (!programKey_) return LV2_STATE_ERR_NO_FEATURE;
    const std::lock_guard<std::mutex> lock(stateMutex_);
    const auto program = static_cast<int32_t>(dispatch(kOpCurrentProgram));
    const uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    LV2_State_Status status = store(handle, programKey_, &program, sizeof program, intUrid_, flags);
    if (status != LV2_STATE_SUCCESS) return status;
    if (record_->featureFlags & kFlagStateChunks) {
        void* data = nullptr;
        const AbiWord size = dispatch(kOpSaveState, 1, 0, &data);
        // An empty, missing or oversized block fails the save after the program has already been
        // stored.
        if (size <= 0 || !data || static_cast<uint64_t>(size) > kLargestChunk) return LV2_STATE_ERR_UNKNOWN;
        return store(handle, chunkKey_, data, static_cast<size_t>(size), chunkUrid_, LV2_STATE_IS_POD);
    }
    // Three parameters give 12 bytes, with parameter i in bytes 4i to 4i+3.
    std::vector<uint8_t> values(static_cast<std::size_t>(layout_.parameters) * 4);
    for (uint32_t i = 0; i < layout_.parameters; ++i) {
        const float v = record_->readParameterEntry ? record_->readParameterEntry(record_, static_cast<int32_t>(i)) : 0.0f;
        storeFloatLE(values.data() + 4 * i, v);
    }
    return store(handle, parametersKey_, values.data(), values.size(), chunkUrid_, flags);
}

// All three properties are validated before the lock is taken and before the plug-in is touched,
// so a bad property leaves the plug-in as it was. Each property is optional, and a missing one is
// skipped.
LV2_State_Status Lv2Adapter::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    if (!programKey_) return LV2_STATE_ERR_NO_FEATURE;
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    // Everything is checked before the plug-in sees any of it.
    int64_t program = -1;
    if (const void* data = retrieve(handle, programKey_, &size, &type, &flags)) {
        // The program may be stored as Int or Long; any other type or size is refused. A value
        // outside 0 to programCount-1, such as 5 with 4 programs, fails.
        if (type == intUrid_ && size == sizeof(int32_t)) {
            int32_t value;
            std::memcpy(&value, data, sizeof value);
            program = value;
        } else if (type == longUrid_ && size == sizeof(int64_t)) {
            std::memcpy(&program, data, sizeof program);
        } else {
            return LV2_STATE_ERR_BAD_TYPE;
        }
        if (program < 0 || program >= record_->programCount) return LV2_STATE_ERR_UNKNOWN;
    }
    std::vector<uint8_t> chunk;
    if (const void* data = retrieve(handle, chunkKey_, &size, &type, &flags)) {
        if (type != chunkUrid_) return LV2_STATE_ERR_BAD_TYPE;
        // A chunk is accepted only from a plug-in that uses state blocks, and never when it is
        // empty or larger than kLargestChunk.
        if (!(record_->featureFlags & kFlagStateChunks) || size == 0 || size > kLargestChunk) {
            return LV2_STATE_ERR_UNKNOWN;
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        chunk.assign(bytes, bytes + size);
    }
    std::vector<float> values;
    if (const void* data = retrieve(handle, parametersKey_, &size, &type, &flags)) {
        if (type != chunkUrid_) return LV2_STATE_ERR_BAD_TYPE;
        // A plug-in with a state block is restored from the block alone.
        if ((record_->featureFlags & kFlagStateChunks) || size != static_cast<size_t>(layout_.parameters) * 4) {
            return LV2_STATE_ERR_UNKNOWN;
        }
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (uint32_t i = 0; i < layout_.parameters; ++i) {
            const float v = loadFloatLE(bytes + 4 * i);
            // Each value must lie in 0 to 1; the negated test also refuses NaN.
            if (!(v >= 0.0f && v <= 1.0f)) return LV2_STATE_ERR_UNKNOWN;
            values.push_back(v);
        }
    }
    const std::lock_guard<std::mutex> lock(stateMutex_);
    // Marks the state as changed, so the next run schedules a fresh block for the UI.
    stateChanged_.store(true, std::memory_order_release);
    // The order is program, then state block, then loose values, so each later step is applied on
    // top of the earlier ones.
    if (program >= 0) dispatch(kOpSelectProgram, 0, static_cast<AbiWord>(program));
    if (!chunk.empty() &&
        dispatch(kOpLoadState, 1, static_cast<AbiWord>(chunk.size()), chunk.data()) < 0) {
        return LV2_STATE_ERR_UNKNOWN;
    }
    if (record_->applyParameterEntry) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            record_->applyParameterEntry(record_, static_cast<int32_t>(i), values[i]);
        }
    }
    // Restoring never overlaps `run`. An effect takes the restored program as
    // it takes a program change through the record, and goes on sounding
    // (suspending it would clear what it holds, such as a crossover's
    // pipeline, and leave a gap). An instrument is resumed so it prepares what
    // the program needs at once (Padrack loads the program's kit on resume).
    if (active_ && (record_->featureFlags & kFlagInstrument)) {
        dispatch(kOpSwitchProcessing, 0, 0);
        dispatch(kOpSwitchProcessing, 0, 1);
    }
    resyncParameters();
    return LV2_STATE_SUCCESS;
}

// Called from run. A get-block message only raises blockWanted_. A set-block message that fits
// blockCapacity_ is copied into the slot the worker is not loading, and the last such message in a
// sequence wins.
void Lv2Adapter::readMessages() {
    const auto* sequence = static_cast<const LV2_Atom_Sequence*>(controlPort_);
    if (!sequence || sequence->atom.size < sizeof(LV2_Atom_Sequence_Body)) return;
    const uint8_t* end = reinterpret_cast<const uint8_t*>(&sequence->body) + sequence->atom.size;
    for (const LV2_Atom_Event* e = lv2_atom_sequence_begin(&sequence->body);
         !lv2_atom_sequence_is_end(&sequence->body, sequence->atom.size, e); e = lv2_atom_sequence_next(e)) {
        // room counts the bytes from the event's atom header to the sequence's end, which must
        // hold the header and the body.
        const std::ptrdiff_t room = end - reinterpret_cast<const uint8_t*>(&e->body);
        if (room < static_cast<std::ptrdiff_t>(sizeof(LV2_Atom)) ||
            static_cast<uint64_t>(room) < sizeof(LV2_Atom) + uint64_t{e->body.size}) {
            break;  // an event reaching past the sequence ends it
        }
        const Message message = readMessage(&e->body, static_cast<uint64_t>(room), messageUrids_);
        if (message.kind == Message::kGetBlock) {
            blockWanted_ = true;
        } else if (message.kind == Message::kSetBlock && message.blockSize <= blockCapacity_) {
            // The slot the worker is not reading; a block waiting there is replaced.
            const int slot = loadingSlot_ == 0 ? 1 : 0;
            std::memcpy(slots_[slot].data(), message.block, message.blockSize);
            slotSizes_[slot] = message.blockSize;
            waitingSlot_ = slot;
        }
    }
}

// Load and save each have at most one job outstanding: loadingSlot_ stays set until kLoaded
// arrives, and outgoing_ stays kSaving until kSaved. A failed schedule is rolled back so the next
// run tries again.
void Lv2Adapter::scheduleMessageWork() {
    // exchange reads and clears the flag in one step, so a change set from another thread between
    // a read and a clear is not lost.
    if (stateChanged_.exchange(false, std::memory_order_acq_rel)) blockWanted_ = true;
    if (waitingSlot_ >= 0 && loadingSlot_ < 0) {
        // Marked before scheduling: a host may answer inside schedule_work.
        const WorkRequest request{WorkRequest::kLoadBlock, static_cast<uint32_t>(waitingSlot_)};
        loadingSlot_ = waitingSlot_;
        waitingSlot_ = -1;
        if (worker_->schedule_work(worker_->handle, sizeof request, &request) != LV2_WORKER_SUCCESS) {
            waitingSlot_ = loadingSlot_;
            loadingSlot_ = -1;
        }
    }
    // The block is saved after any load asked for before, so the UI is told
    // what the plug-in now holds.
    if (blockWanted_ && outgoing_ == Outgoing::kIdle) {
        const WorkRequest request{WorkRequest::kSaveBlock, 0};
        outgoing_ = Outgoing::kSaving;
        blockWanted_ = false;
        if (worker_->schedule_work(worker_->handle, sizeof request, &request) != LV2_WORKER_SUCCESS) {
            outgoing_ = Outgoing::kIdle;
            blockWanted_ = true;
        }
    }
}

void Lv2Adapter::writeNotifications() {
    LV2_Atom_Forge_Frame frame;
    // When no sequence can be started on the notify port, nothing is written this run.
    if (!startSequence(&forge_, notifyPort_, frame)) return;
    if (outgoing_ == Outgoing::kReady) {
        // A block the port cannot hold is not sent; the UI keeps what it shows.
        if (outgoingSize_ > 0) appendMessage(&forge_, messageUrids_, outgoingBlock_.data(), outgoingSize_);
        // A ready block is sent once; outgoing_ then returns to idle so another save can be
        // scheduled.
        outgoing_ = Outgoing::kIdle;
    }
    lv2_atom_forge_pop(&forge_, &frame);
}

// Runs under stateMutex_, so it never overlaps activate, deactivate, save or restore. Each handled
// request answers through respond with a matching done message for workResponse. A malformed or
// unknown request gets an error and no response.
LV2_Worker_Status Lv2Adapter::work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                                   uint32_t size, const void* data) {
    WorkRequest request;
    if (!worker_ || size != sizeof request || !data) return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&request, data, sizeof request);
    const std::lock_guard<std::mutex> lock(stateMutex_);
    // slot < 2 bounds the index into the two slots.
    if (request.kind == WorkRequest::kLoadBlock && layout_.messages && request.slot < 2) {
        // The plug-in checks the block and refuses one it cannot read.
        dispatch(kOpLoadState, 1, static_cast<AbiWord>(slotSizes_[request.slot]), slots_[request.slot].data());
        const WorkRequest done{WorkRequest::kLoaded, request.slot};
        return respond(handle, sizeof done, &done);
    }
    if (request.kind == WorkRequest::kSelectProgram) {
        // As a host selects a program while the audio runs.
        if (static_cast<int32_t>(request.slot) < record_->programCount) {
            dispatch(kOpSelectProgram, 0, static_cast<AbiWord>(request.slot));
            stateChanged_.store(true, std::memory_order_release);
        }
        const WorkRequest done{WorkRequest::kProgramSelected, request.slot};
        return respond(handle, sizeof done, &done);
    }
    if (request.kind == WorkRequest::kSaveBlock && layout_.messages) {
        void* block = nullptr;
        const AbiWord bytes = dispatch(kOpSaveState, 1, 0, &block);
        // A block larger than blockCapacity_ leaves outgoingSize_ at 0, and writeNotifications
        // then sends nothing.
        const bool fits = block && bytes > 0 && static_cast<uint64_t>(bytes) <= blockCapacity_;
        outgoingSize_ = fits ? static_cast<uint32_t>(bytes) : 0;
        if (fits) std::memcpy(outgoingBlock_.data(), block, outgoingSize_);
        const WorkRequest done{WorkRequest::kSaved, 0};
        return respond(handle, sizeof done, &done);
    }
    return LV2_WORKER_ERR_UNKNOWN;
}

LV2_Worker_Status Lv2Adapter::workResponse(uint32_t size, const void* data) {
    WorkRequest answer;
    if (!worker_ || size != sizeof answer || !data) return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&answer, data, sizeof answer);
    // Each answer clears its own in-flight marker; an unrecognised kind is accepted and ignored.
    if (answer.kind == WorkRequest::kLoaded) {
        loadingSlot_ = -1;
    } else if (answer.kind == WorkRequest::kSaved) {
        outgoing_ = Outgoing::kReady;
    } else if (answer.kind == WorkRequest::kProgramSelected) {
        programPending_ = false;
    }
    return LV2_WORKER_SUCCESS;
}

AbiWord PLUG_CDECL Lv2Adapter::hostCallback(PluginRecord* record, int32_t opcode, int32_t index, AbiWord value,
                                            void* ptr, float option) {
    // The adapter is found through hostData once it is set, otherwise through tLoading during
    // main. With neither, the rate and block size answer 0.
    Lv2Adapter* adapter = record && record->hostData ? reinterpret_cast<Lv2Adapter*>(record->hostData) : tLoading;
    switch (opcode) {
        case kHostVersion:
            return kHostVersionAnswer;
        case kHostPinConnected:
            return 0;  // connected
        case kHostSampleRate:
            return adapter ? static_cast<AbiWord>(adapter->sampleRate_) : 0;
        case kHostBlockSize:
            return adapter ? static_cast<AbiWord>(adapter->maxBlock_) : 0;
        case kHostRequestEvents:
            return 1;
        case kHostReplaceOrAccumulate:
            return 2;  // replacing
        case kHostSupports: {
            const char* word = static_cast<const char*>(ptr);
            return word && (std::strcmp(word, "sendZalEvents") == 0 || std::strcmp(word, "sendZalMidiEvent") == 0)
                       ? 1
                       : 0;
        }
        default:
            return 0;
    }
}

}  // namespace plug::lv2
