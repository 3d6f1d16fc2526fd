/*
 * Hosts one LV2 plug-in instance for tests. The constructor sorts ports by class, gives each a
 * buffer, hands the plug-in a URID map, a maximum block option and a worker schedule, then
 * connects and activates it. process and runSequence fill the audio and MIDI buffers and go
 * through runOnce, which delivers pending worker responses, resets the notify output, runs,
 * empties the control input and appends notify events to a byte log. Worker requests wait in fixed
 * arrays until runWorker performs them, and their responses wait for the next run. save and
 * restore move control values through static callbacks that look ports up by symbol.
 */
#include "tests/lv2/Lv2Instance.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>

namespace plug::lv2test {

namespace {
constexpr std::size_t kSequenceBytes = 64 * 1024;
// The message ports ask for more room than the MIDI input (the state block).
constexpr std::size_t kMessageBytes = 1024 * 1024;
// Holds notify events gathered over many runs until takeNotifications empties it, each stored with
// a 4-byte length in front.
constexpr std::size_t kNotifiedBytes = 4 * 1024 * 1024;

// Writes an atom:Sequence header in place, where `size` is the body size:
// sizeof(LV2_Atom_Sequence_Body) makes an empty input, and a whole capacity offers an output its
// room. The buffers are uint64_t vectors so the header and events keep the 8-byte alignment atoms
// need.
void emptySequence(std::vector<uint64_t>& buffer, UridMap& urids, uint32_t size) {
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(buffer.data());
    sequence->atom.type = urids.map(LV2_ATOM__Sequence);
    sequence->atom.size = size;
    sequence->body.unit = 0;
    sequence->body.pad = 0;
}
}  // namespace

// Out-of-class definition, since std::max in the constructor binds kBufferFrames to a reference.
const uint32_t Lv2Instance::kBufferFrames;

Lv2Instance::Lv2Instance(Lv2Bundles& bundles, const LilvPlugin* plugin, double sampleRate, uint32_t maxBlock)
    : bundles_(bundles), plugin_(plugin), maxBlockOption_(static_cast<int32_t>(maxBlock)) {
    LilvWorld* world = bundles.world();
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    controls_.assign(ports, 0.0f);
    symbols_.resize(ports);
    std::vector<float> defaults(ports, 0.0f);
    // lilv writes NaN for ports with no default, which the control branch below turns into 0.
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* input = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode* atomPort = lilv_new_uri(world, LV2_ATOM__AtomPort);
    buffers_.assign(ports, {});
    for (uint32_t p = 0; p < ports; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        symbols_[p] = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
        if (lilv_port_is_a(plugin, port, audio)) {
            (lilv_port_is_a(plugin, port, input) ? audioIn_ : audioOut_).push_back(p);
            // Only audio ports get a buffer, and later code tells an audio port by its non-empty
            // buffer. The length is maxBlock or kBufferFrames, whichever is larger, so a 512-frame
            // maximum gives 8192 frames.
            buffers_[p].assign(std::max(maxBlock, kBufferFrames), 0.0f);
        } else if (lilv_port_is_a(plugin, port, control)) {
            controls_[p] = std::isnan(defaults[p]) ? 0.0f : defaults[p];
        } else if (lilv_port_is_a(plugin, port, atomPort)) {
            // Atom ports are told apart by symbol: any atom port not named control or notify
            // becomes the MIDI port, and when there are several the last one wins.
            if (symbols_[p] == "control") {
                controlPort_ = p;
            } else if (symbols_[p] == "notify") {
                notifyPort_ = p;
            } else {
                midiPort_ = p;
            }
        }
    }
    lilv_node_free(audio);
    lilv_node_free(control);
    lilv_node_free(input);
    lilv_node_free(atomPort);

    // The option points at the member maxBlockOption_, and the list ends with a zeroed entry; the
    // array and the features are locals that exist only until the constructor returns.
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, urids_.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
         urids_.map(LV2_ATOM__Int), &maxBlockOption_},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    schedule_.handle = this;
    schedule_.schedule_work = &Lv2Instance::schedule;
    const LV2_Feature mapFeature{LV2_URID__map, urids_.feature()};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature workerFeature{LV2_WORKER__schedule, &schedule_};
    const LV2_Feature* features[] = {&mapFeature, &optionsFeature, &workerFeature, nullptr};
    instance_ = lilv_plugin_instantiate(plugin, sampleRate, features);
    // On failure the MIDI, message and notify buffers stay empty, no port is connected and valid()
    // answers false; the destructor then does nothing.
    if (!instance_) return;
    // Null when the plug-in has no worker interface; both worker loops check for it.
    worker_ = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));
    sequence_.assign(kSequenceBytes / sizeof(uint64_t), 0);
    control_.assign(kMessageBytes / sizeof(uint64_t), 0);
    notify_.assign(kMessageBytes / sizeof(uint64_t), 0);
    notified_.assign(kNotifiedBytes, 0);
    // The control input starts as an empty sequence, so the first run reads no events.
    emptySequence(control_, urids_, sizeof(LV2_Atom_Sequence_Body));
    // Ports that fall through every test, plain controls among them, are connected to their float
    // in controls_.
    for (uint32_t p = 0; p < ports; ++p) {
        if (!buffers_[p].empty()) {
            lilv_instance_connect_port(instance_, p, buffers_[p].data());
        } else if (static_cast<int64_t>(p) == controlPort_) {
            lilv_instance_connect_port(instance_, p, control_.data());
        } else if (static_cast<int64_t>(p) == notifyPort_) {
            lilv_instance_connect_port(instance_, p, notify_.data());
        } else if (static_cast<int64_t>(p) == midiPort_) {
            lilv_instance_connect_port(instance_, p, sequence_.data());
        } else {
            lilv_instance_connect_port(instance_, p, &controls_[p]);
        }
    }
    lilv_instance_activate(instance_);
}

Lv2Instance::~Lv2Instance() {
    if (!instance_) return;
    lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
}

void Lv2Instance::reactivate() {
    lilv_instance_deactivate(instance_);
    lilv_instance_activate(instance_);
}

// Answers only plain control ports: audio ports have a buffer and the three atom ports are
// excluded by index, so a symbol naming one of them gives null.
float* Lv2Instance::control(const std::string& symbol) {
    for (std::size_t p = 0; p < symbols_.size(); ++p) {
        const auto port = static_cast<int64_t>(p);
        if (symbols_[p] == symbol && buffers_[p].empty() && port != midiPort_ && port != controlPort_ &&
            port != notifyPort_) {
            return &controls_[p];
        }
    }
    return nullptr;
}

void Lv2Instance::runOnce(uint32_t frames) {
    // The worker's answers, in the audio thread before the run.
    for (int i = 0; i < responseCount_ && worker_; ++i) {
        worker_->work_response(handle(), responses_[i].size, responses_[i].bytes);
    }
    responseCount_ = 0;
    if (notifyPort_ >= 0) {
        // The notify output is offered its whole capacity before every run.
        emptySequence(notify_, urids_, static_cast<uint32_t>(kMessageBytes - sizeof(LV2_Atom)));
    }
    lilv_instance_run(instance_, frames);
    // Messages reach one run only: after it the control input is empty again, so queueMessage must
    // be called before each run that should carry them.
    if (controlPort_ >= 0) emptySequence(control_, urids_, sizeof(LV2_Atom_Sequence_Body));
    if (notifyPort_ >= 0) {
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(notify_.data());
        LV2_ATOM_SEQUENCE_FOREACH (sequence, event) {
            // Each record is a 4-byte length, then the whole atom with header and body, so a
            // 16-byte body is stored as 4 + 8 + 16 = 28 bytes. An event that would pass the log's
            // end stops the copy, and it and the rest of that run's events are not kept.
            const std::size_t bytes = sizeof(LV2_Atom) + event->body.size;
            if (notifiedBytes_ + 4 + bytes > notified_.size()) break;
            const auto size = static_cast<uint32_t>(bytes);
            std::memcpy(notified_.data() + notifiedBytes_, &size, 4);
            std::memcpy(notified_.data() + notifiedBytes_ + 4, &event->body, bytes);
            notifiedBytes_ += 4 + bytes;
        }
    }
}

void Lv2Instance::queueMessage(const void* atom, uint32_t size) {
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(control_.data());
    // The event is a zeroed time stamp followed by the atom, so each queued message is timed at
    // frame 0 of the next run and keeps its queue order.
    std::vector<uint8_t> event(sizeof(LV2_Atom_Event) - sizeof(LV2_Atom) + size);
    std::memcpy(event.data() + sizeof(LV2_Atom_Event) - sizeof(LV2_Atom), atom, size);
    // The room given is the control buffer less its own atom header.
    lv2_atom_sequence_append_event(sequence, kMessageBytes - sizeof(LV2_Atom),
                                   reinterpret_cast<const LV2_Atom_Event*>(event.data()));
}

void Lv2Instance::setControlSequence(const std::vector<uint8_t>& sequence) {
    // Zeroing first leaves nothing of an earlier, longer sequence; at most kSequenceBytes are
    // copied even though the control buffer is larger.
    std::fill(control_.begin(), control_.end(), 0);
    std::memcpy(control_.data(), sequence.data(), std::min(sequence.size(), kSequenceBytes));
}

int Lv2Instance::runWorker() {
    // The count is read first and all requests are cleared afterwards. Each work call may queue a
    // response through respond, and the next runOnce hands those to the plug-in.
    const int count = requestCount_;
    for (int i = 0; i < count && worker_; ++i) {
        worker_->work(handle(), &Lv2Instance::respond, this, requests_[i].size, requests_[i].bytes);
    }
    requestCount_ = 0;
    return count;
}

std::vector<std::vector<uint8_t>> Lv2Instance::takeNotifications() {
    std::vector<std::vector<uint8_t>> atoms;
    // Walks the length-prefixed records written by runOnce, then empties the log.
    for (std::size_t at = 0; at < notifiedBytes_;) {
        uint32_t size = 0;
        std::memcpy(&size, notified_.data() + at, 4);
        atoms.emplace_back(notified_.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           notified_.begin() + static_cast<std::ptrdiff_t>(at + 4 + size));
        at += 4 + size;
    }
    notifiedBytes_ = 0;
    return atoms;
}

// The plug-in's schedule_work copies the request into the next free slot. A request is refused
// with LV2_WORKER_ERR_NO_SPACE when kQueueLength requests are already waiting or its body exceeds
// 60 bytes.
LV2_Worker_Status Lv2Instance::schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
    auto* self = static_cast<Lv2Instance*>(handle);
    if (self->requestCount_ >= kQueueLength || size > sizeof(Request::bytes)) return LV2_WORKER_ERR_NO_SPACE;
    Request& r = self->requests_[self->requestCount_++];
    r.size = size;
    std::memcpy(r.bytes, data, size);
    return LV2_WORKER_SUCCESS;
}

// Works like schedule, for the responses of work calls.
LV2_Worker_Status Lv2Instance::respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
    auto* self = static_cast<Lv2Instance*>(handle);
    if (self->responseCount_ >= kQueueLength || size > sizeof(Request::bytes)) return LV2_WORKER_ERR_NO_SPACE;
    Request& r = self->responses_[self->responseCount_++];
    r.size = size;
    std::memcpy(r.bytes, data, size);
    return LV2_WORKER_SUCCESS;
}

std::vector<std::vector<float>> Lv2Instance::process(const std::vector<std::vector<float>>& input, uint32_t frames,
                                                     uint32_t runFrames, const std::vector<MidiNote>& notes) {
    // Outputs start silent, and a missing input channel reads as silence.
    std::vector<std::vector<float>> output(audioOut_.size(), std::vector<float>(frames, 0.0f));
    const LV2_URID sequenceType = urids_.map(LV2_ATOM__Sequence);
    const LV2_URID midiType = urids_.map(LV2_MIDI__MidiEvent);
    for (uint32_t done = 0; done < frames;) {
        // Each run is the smallest of runFrames, the frames left and the buffer length, so 1000
        // frames in runs of 512 go as 512 and then 488.
        const uint32_t n = std::min({runFrames, frames - done, bufferFrames()});
        for (std::size_t c = 0; c < audioIn_.size(); ++c) {
            std::vector<float>& buffer = buffers_[audioIn_[c]];
            for (uint32_t i = 0; i < n; ++i) buffer[i] = c < input.size() ? input[c][done + i] : 0.0f;
        }
        if (midiPort_ >= 0) {
            // The MIDI input is reset to an empty sequence for every run and then gets the notes
            // that fall in it, in the order given.
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(sequence_.data());
            sequence->atom.type = sequenceType;
            sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
            sequence->body.unit = 0;
            sequence->body.pad = 0;
            for (const MidiNote& note : notes) {
                // A note goes into the run that covers its frame, timed relative to that run:
                // frame 700 with runs of 512 lands in the second run at frame 188. Notes at or
                // past `frames` are never sent.
                if (note.frame < done || note.frame >= done + n) continue;
                struct {
                    LV2_Atom_Event event;
                    uint8_t bytes[8];
                } e{};
                e.event.time.frames = note.frame - done;
                e.event.body.type = midiType;
                // Only three bytes count, since the append copies the event header plus body.size
                // bytes.
                e.event.body.size = 3;
                e.bytes[0] = note.status;
                e.bytes[1] = note.key;
                e.bytes[2] = note.velocity;
                lv2_atom_sequence_append_event(sequence, kSequenceBytes - sizeof(LV2_Atom), &e.event);
            }
        }
        runOnce(n);
        for (std::size_t c = 0; c < audioOut_.size(); ++c) {
            std::copy_n(buffers_[audioOut_[c]].begin(), n, output[c].begin() + done);
        }
        done += n;
    }
    return output;
}

void Lv2Instance::setSequence(const std::vector<uint8_t>& sequence) {
    std::fill(sequence_.begin(), sequence_.end(), 0);
    std::memcpy(sequence_.data(), sequence.data(), std::min(sequence.size(), kSequenceBytes));
}

std::vector<std::vector<float>> Lv2Instance::runSequence(uint32_t frames, const std::vector<uint8_t>& sequence) {
    setSequence(sequence);
    // Clamped to the buffer length, and only the first `frames` samples of each output are
    // returned.
    frames = std::min(frames, bufferFrames());
    runOnce(frames);
    std::vector<std::vector<float>> output;
    for (uint32_t port : audioOut_) output.emplace_back(buffers_[port].begin(), buffers_[port].begin() + frames);
    return output;
}

void Lv2Instance::restore(const LilvState* state) {
    const LV2_Feature mapFeature{LV2_URID__map, urids_.feature()};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    // lilv sets port values through setPortValue and passes the properties to the plug-in's state
    // interface, with no flags.
    lilv_state_restore(state, instance_, &Lv2Instance::setPortValue, this, 0, features);
}

LilvState* Lv2Instance::save() {
    // Port values come from portValue, and the state is saved as plain, portable data.
    return lilv_state_new_from_instance(plugin_, instance_, urids_.feature(), nullptr, nullptr, nullptr, nullptr,
                                        &Lv2Instance::portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                        nullptr);
}

const LV2_State_Interface* Lv2Instance::stateInterface() const {
    return static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
}

LV2_Handle Lv2Instance::handle() const { return lilv_instance_get_handle(instance_); }

void Lv2Instance::setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
    auto* instance = static_cast<Lv2Instance*>(self);
    float* port = instance->control(symbol);
    // Only a 4-byte atom:Float for a plain control port is applied; any other value is ignored.
    if (port && size == sizeof(float) && type == instance->urids_.map(LV2_ATOM__Float)) {
        std::memcpy(port, value, sizeof(float));
    }
}

// Answers a pointer into controls_, so the saved value is the one in place when lilv reads it.
// Symbols that are not plain controls, and latency, answer null with size and type 0.
const void* Lv2Instance::portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type) {
    auto* instance = static_cast<Lv2Instance*>(self);
    float* port = instance->control(symbol);
    // The latency output is the plug-in's to write, not state.
    if (!port || std::string(symbol) == "latency") {
        *size = 0;
        *type = 0;
        return nullptr;
    }
    *size = sizeof(float);
    *type = instance->urids_.map(LV2_ATOM__Float);
    return port;
}

}  // namespace plug::lv2test
