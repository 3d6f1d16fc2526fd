// Times an LV2 plug-in the way `plughost bench` times a plug-in library: the
// same input or notes, rate, block size, program, warm-up, runs and median, on
// one pinned thread. On one of the suite's bundles the difference between the
// two figures is what the LV2 adapter costs; other LV2 plug-ins run with their
// controls at their defaults for comparison.
//   lv2_timing URI [--program N] [--seconds S] [--rate R] [--block N] [--runs N] [--library FILE]
// The plug-in is looked up on LV2_PATH. With --library, the plug-in library
// FILE is timed by plughost bench's runner in turns with the bundle, and the
// median of the runs' differences is the adapter's overhead. Prints one JSON
// object: {"uri": ..., "program": N, ..., "nsPerFrame": ..., "fastestNsPerFrame": ...,
// "outputPeak": ...[, "libraryNsPerFrame": ..., "libraryFastestNsPerFrame": ..., "overheadPercent": ...]}.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include "host/BenchRunner.h"
#include "platform/ThreadAffinity.h"

namespace {

using Clock = std::chrono::steady_clock;

// URI-to-number map for LV2_URID_Map: each new URI gets the next id, starting at 1, by a linear
// search, and a repeated URI returns its first id, e.g. A → 1, B → 2, then A again → 1.
struct Urids {
    std::vector<std::string> uris;
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
        auto* self = static_cast<Urids*>(handle);
        for (std::size_t i = 0; i < self->uris.size(); ++i) {
            if (self->uris[i] == uri) return static_cast<LV2_URID>(i + 1);
        }
        self->uris.emplace_back(uri);
        return static_cast<LV2_URID>(self->uris.size());
    }
    // Lets host code map a URI directly, through the same table the plug-in sees.
    LV2_URID operator()(const char* uri) { return map(this, uri); }
};

// One block's MIDI notes as an atom sequence, built before timing.
std::vector<uint64_t> sequenceOf(const std::vector<plug::host::BenchNote>& notes, int64_t blockStart, LV2_URID sequenceType,
                                 LV2_URID midiType) {
    // One MIDI event, a 16-byte header and 8 data bytes, so each Event is 24 bytes and the next
    // one starts on the 8-byte boundary where sequence readers expect it.
    struct Event {
        LV2_Atom_Event head;
        uint8_t data[8];
    };
    // Room for the sequence header plus one Event per note, in 8-byte words, plus one spare word;
    // two notes give (16 + 48) / 8 + 1 = 9 words.
    std::vector<uint64_t> words((sizeof(LV2_Atom_Sequence) + notes.size() * sizeof(Event)) / 8 + 1, 0);
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(words.data());
    sequence->atom.type = sequenceType;
    // The atom size counts only the body, starting with the sequence body header and growing by
    // one Event per note.
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    auto* event = reinterpret_cast<Event*>(sequence + 1);
    for (const auto& note : notes) {
        // Event times are frames from the start of this block, not from the start of the run.
        event->head.time.frames = note.frame - blockStart;
        event->head.body.type = midiType;
        event->head.body.size = 3;
        // Note-on on the first MIDI channel; only three of the eight data bytes are used.
        event->data[0] = 0x90;
        event->data[1] = note.key;
        event->data[2] = note.velocity;
        sequence->atom.size += sizeof(Event);
        ++event;
    }
    return words;
}

// Accepts only a whole, non-empty number within [low, high]: "12x", "" and "0" for a lower bound
// of 0.01 all fail.
bool number(const char* text, double low, double high, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return *text && *end == '\0' && out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage =
        "usage: lv2_timing URI [--program N] [--seconds S] [--rate R] [--block N] [--runs N] [--library FILE]\n";
    if (argc < 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    // Defaults: program 0, 2 seconds, 44.1 kHz, 512-frame blocks, 5 runs.
    double program = 0, seconds = 2.0, rate = 44100.0, block = 512, runs = 5;
    std::string library;
    // Options come in pairs after the URI; --library takes its argument as given.
    for (int i = 2; i < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--library" && i + 1 < argc) {
            library = argv[i + 1];
            continue;
        }
        // An unknown option leaves target null and prints the usage.
        double* target = option == "--program" ? &program : option == "--seconds" ? &seconds
                       : option == "--rate"    ? &rate    : option == "--block"   ? &block
                       : option == "--runs"    ? &runs    : nullptr;
        // Upper bounds: 768000 for the rate, 65536 for the block, 3600 for the rest; the lower
        // bound is 0 for the program and 0.01 otherwise.
        const double high = option == "--rate" ? 768000.0 : option == "--block" ? 65536.0 : 3600.0;
        if (!target || i + 1 >= argc || !number(argv[i + 1], option == "--program" ? 0.0 : 0.01, high, *target)) {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    const std::string name = argv[1];
    // The block size is truncated to a whole number of frames.
    const auto blockSize = static_cast<int32_t>(block);

    // lilv_world_load_all reads the bundles on LV2_PATH.
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, name.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    if (!plugin) {
        std::fprintf(stderr, "lv2_timing: no plug-in %s on LV2_PATH\n", name.c_str());
        return 1;
    }

    Urids urids;
    LV2_URID_Map map{&urids, Urids::map};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    // The block size is advertised as the maximum block length, and the bounded-block feature
    // promises no run longer than it; playOnce never runs more than blockSize frames.
    int32_t maxBlock = blockSize;
    // The options list ends with an all-zero entry.
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, urids(LV2_BUF_SIZE__maxBlockLength), sizeof maxBlock, urids(LV2_ATOM__Int), &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    // LV2_Feature carries a non-const pointer, hence the cast.
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* features[] = {&mapFeature, &optionsFeature, &boundedFeature, nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, features);
    if (!instance) {
        std::fprintf(stderr, "lv2_timing: %s does not instantiate\n", name.c_str());
        return 1;
    }

    // Ports: controls at their defaults (for the suite's plug-ins the first
    // program's values), the program port at the program; audio and an
    // instrument's MIDI input reconnected each block; other atom inputs get
    // an empty sequence, atom outputs room for one, anything else silence.
    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    // controls is sized once to the port count and never resized, so each &controls[p] handed to
    // the plug-in stays valid for the instance's life.
    const uint32_t portCount = lilv_plugin_get_num_ports(plugin);
    std::vector<float> controls(portCount, 0.0f);
    std::vector<uint32_t> audioIn, audioOut;
    // -1 means no MIDI input; the port is then left out of the per-block connections.
    int64_t midiPort = -1;
    std::vector<std::vector<float>> outputs;
    LilvNode* instrumentClass = lilv_new_uri(world, LV2_CORE__InstrumentPlugin);
    LilvNode* midiEvent = lilv_new_uri(world, LV2_MIDI__MidiEvent);
    // Declared an instrument among its types (read directly, so it holds
    // without LV2's own class hierarchy on LV2_PATH).
    LilvNode* typeProperty = lilv_new_uri(world, LILV_NS_RDF "type");
    // The plug-in's rdf:type values are read directly.
    LilvNodes* types = lilv_plugin_get_value(plugin, typeProperty);
    const bool instrument = types && lilv_nodes_contains(types, instrumentClass);
    lilv_nodes_free(types);
    lilv_node_free(typeProperty);
    // 8192 words, that is 64 KiB, per atom buffer.
    constexpr std::size_t kAtomWords = 8192;
    std::vector<std::vector<uint64_t>> atomBuffers;  // atom ports other than the MIDI input
    std::vector<std::pair<uint32_t, std::size_t>> atomOutputs;
    std::vector<std::vector<float>> silence;
    for (uint32_t p = 0; p < portCount; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const bool input = lilv_port_is_a(plugin, port, inputClass);
        // Audio ports are only recorded here; inputs are connected each block and outputs once
        // after the loop.
        if (lilv_port_is_a(plugin, port, audioClass)) {
            (input ? audioIn : audioOut).push_back(p);
        } else if (lilv_port_is_a(plugin, port, controlClass)) {
            LilvNode* fallback = nullptr;
            // The first out-parameter is the port's default; without one the control stays 0.
            lilv_port_get_range(plugin, port, &fallback, nullptr, nullptr);
            if (fallback) controls[p] = lilv_node_as_float(fallback);
            lilv_node_free(fallback);
            // The port with symbol "program" is set to --program instead of its default.
            if (std::strcmp(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), "program") == 0) {
                controls[p] = static_cast<float>(program);
            }
            lilv_instance_connect_port(instance, p, &controls[p]);
        } else if (lilv_port_is_a(plugin, port, atomClass)) {
            // Only the first MIDI-capable atom input of an instrument gets the per-block note
            // sequences; it is skipped here and connected in playOnce.
            if (input && instrument && midiPort < 0 && lilv_port_supports_event(plugin, port, midiEvent)) {
                midiPort = p;
                continue;
            }
            // Each buffer is its own vector, so its data stays in place when atomBuffers grows and
            // the pointer connected below remains valid.
            atomBuffers.emplace_back(kAtomWords, 0);
            auto* atom = reinterpret_cast<LV2_Atom*>(atomBuffers.back().data());
            // Inputs get an empty sequence (body header only); outputs get a Chunk whose size
            // states the room: 8192 × 8 − 8 = 65528 bytes.
            atom->type = input ? urids(LV2_ATOM__Sequence) : urids(LV2_ATOM__Chunk);
            atom->size = input ? sizeof(LV2_Atom_Sequence_Body) : kAtomWords * 8 - sizeof(LV2_Atom);
            // Outputs are remembered so their room can be restored before each block.
            if (!input) atomOutputs.emplace_back(p, atomBuffers.size() - 1);
            lilv_instance_connect_port(instance, p, atom);
        } else {
            // Any other port gets silence of at least 4096 frames, or the block size if larger.
            silence.emplace_back(std::max<std::size_t>(static_cast<std::size_t>(blockSize), 4096), 0.0f);
            lilv_instance_connect_port(instance, p, silence.back().data());
        }
    }
    // A program other than the first: its preset, as a host applies it.
    if (program > 0) {
        // The preset URI is the plug-in URI with ":preset:N", e.g. program 3 gives "URI:preset:3".
        LilvNode* preset = lilv_new_uri(world, (name + ":preset:" + std::to_string(int(program))).c_str());
        lilv_world_load_resource(world, preset);
        LV2_URID_Map* mapPointer = &map;
        LilvState* state = lilv_state_new_from_world(world, mapPointer, preset);
        if (!state) {
            std::fprintf(stderr, "lv2_timing: %s has no program %d\n", name.c_str(), int(program));
            return 1;
        }
        // lilv calls set once per stored port value; a float value is copied into controls at the
        // port with that symbol, and other sizes are ignored. The controls are already connected,
        // so the next run reads them.
        struct Setter {
            static void set(const char* symbol, void* data, const void* value, uint32_t size, uint32_t) {
                auto* self = static_cast<std::pair<const LilvPlugin*, std::vector<float>*>*>(data);
                const uint32_t count = lilv_plugin_get_num_ports(self->first);
                for (uint32_t p = 0; p < count; ++p) {
                    const LilvPort* port = lilv_plugin_get_port_by_index(self->first, p);
                    if (size == sizeof(float) && std::strcmp(lilv_node_as_string(lilv_port_get_symbol(self->first, port)), symbol) == 0) {
                        std::memcpy(&(*self->second)[p], value, sizeof(float));
                    }
                }
            }
        };
        std::pair<const LilvPlugin*, std::vector<float>*> target{plugin, &controls};
        // Restores the state, flags 0; port values arrive through Setter::set.
        lilv_state_restore(state, instance, Setter::set, &target, 0, features);
        lilv_state_free(state);
        lilv_node_free(preset);
    }
    // At least one output buffer exists, so the peak loop works without audio outputs; these
    // buffers are reused every block and so end holding the last one.
    outputs.assign(std::max<std::size_t>(audioOut.size(), 1), std::vector<float>(static_cast<std::size_t>(blockSize)));
    for (std::size_t c = 0; c < audioOut.size(); ++c) lilv_instance_connect_port(instance, audioOut[c], outputs[c].data());

    // At least one block; 2 s at 44.1 kHz is 88200 frames, 172 blocks of 512 plus a 136-frame
    // tail.
    const auto runFrames = std::max<int64_t>(blockSize, static_cast<int64_t>(seconds * rate));
    // Half a second of warm-up, 22050 frames at 44.1 kHz.
    const auto warmFrames = static_cast<int64_t>(0.5 * rate);
    // One block longer than the run, so the pointer at pos always has a full block after it.
    const std::vector<std::vector<float>> input =
        plug::host::benchInput(rate, static_cast<std::size_t>(runFrames + blockSize));
    const LV2_URID sequenceType = urids(LV2_ATOM__Sequence), midiType = urids(LV2_MIDI__MidiEvent);
    // One sequence per block, built before timing so their allocation is not measured; the list is
    // empty when there is no MIDI port.
    auto sequencesFor = [&](int64_t frames) {
        std::vector<std::vector<uint64_t>> list;
        for (int64_t pos = 0; midiPort >= 0 && pos < frames; pos += blockSize) {
            const int64_t count = std::min<int64_t>(blockSize, frames - pos);
            list.push_back(sequenceOf(plug::host::benchNotes(rate, pos, count), pos, sequenceType, midiType));
        }
        return list;
    };
    std::vector<std::vector<uint64_t>> warmSequences = sequencesFor(warmFrames), sequences = sequencesFor(runFrames);
    // Times one pass: audio inputs are pointed into the shared input at pos, without copying, and
    // block index picks that block's sequence; returns elapsed nanoseconds.
    auto playOnce = [&](int64_t frames, std::vector<std::vector<uint64_t>>& blockSequences) {
        const auto start = Clock::now();
        std::size_t index = 0;
        for (int64_t pos = 0; pos < frames; pos += blockSize, ++index) {
            const auto count = static_cast<uint32_t>(std::min<int64_t>(blockSize, frames - pos));
            for (std::size_t c = 0; c < audioIn.size(); ++c) {
                // Audio input c reads channel c % 2 of the bench input.
                lilv_instance_connect_port(instance, audioIn[c], const_cast<float*>(input[c % 2].data() + pos));
            }
            if (midiPort >= 0) {
                lilv_instance_connect_port(instance, static_cast<uint32_t>(midiPort), blockSequences[index].data());
            }
            for (const auto& [port, buffer] : atomOutputs) {
                // The plug-in overwrites an output's size with what it wrote, so the full room is
                // restored before every block.
                reinterpret_cast<LV2_Atom*>(atomBuffers[buffer].data())->size = kAtomWords * 8 - sizeof(LV2_Atom);
            }
            // The last block may be shorter, e.g. the 136-frame tail above.
            lilv_instance_run(instance, count);
        }
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    };

    // With --library, the plug-in library itself through plughost bench's
    // own runner, run in turns with the bundle (each goes first every other
    // time), so both see the machine in the same state.
    plug::host::BenchSession direct;
    // The library is opened with the same program, length, rate, block size and run count as the
    // bundle.
    if (!library.empty()) {
        plug::host::BenchOptions benchOptions;
        benchOptions.pluginPath = library;
        benchOptions.program = static_cast<int32_t>(program);
        benchOptions.seconds = seconds;
        benchOptions.sampleRate = rate;
        benchOptions.blockSize = blockSize;
        benchOptions.runs = static_cast<int>(runs);
        std::string error;
        if (!direct.open(benchOptions, static_cast<int32_t>(program), error)) {
            std::fprintf(stderr, "lv2_timing: %s\n", error.c_str());
            return 1;
        }
    }
    std::string pinned;
    // Pins the thread and receives a description of where it is pinned, printed as pinnedTo.
    plug::platform::pinCurrentThread(pinned);
    lilv_instance_activate(instance);
    // The bundle warms up before the library, and both before any timed run.
    playOnce(warmFrames, warmSequences);
    if (!library.empty()) direct.warmUp();
    std::vector<double> perFrame, directPerFrame, ratios;
    // On even runs the library plays first and on odd runs second; each run's overhead is (bundle
    // − library) / library × 100, so 30 ns against 25 ns gives 20%.
    for (int r = 0; r < static_cast<int>(runs); ++r) {
        const auto frames = static_cast<double>(runFrames);
        double directNs = 0.0;
        if (!library.empty() && r % 2 == 0) directNs = direct.playOnce() / frames;
        perFrame.push_back(playOnce(runFrames, sequences) / frames);
        if (!library.empty() && r % 2 == 1) directNs = direct.playOnce() / frames;
        if (!library.empty()) {
            directPerFrame.push_back(directNs);
            ratios.push_back((perFrame.back() - directNs) / directNs * 100.0);
        }
    }
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    // The last block's loudest sample, to show the plug-in made sound.
    float peak = 0.0f;
    // Peak over the output buffers; after a short last block, the samples past it still hold the
    // block before.
    for (const auto& channel : outputs) {
        for (float v : channel) peak = std::max(peak, std::fabs(v));
    }
    // nsPerFrame is the median of the runs and fastestNsPerFrame the smallest.
    std::printf("{\"uri\": \"%s\", \"program\": %d, \"sampleRate\": %.0f, \"blockSize\": %d, \"seconds\": %g, "
                "\"runs\": %d, \"pinnedTo\": \"%s\", \"nsPerFrame\": %.3f, \"fastestNsPerFrame\": %.3f, "
                "\"outputPeak\": %.4f",
                name.c_str(), static_cast<int>(program), rate, blockSize, seconds, static_cast<int>(runs),
                pinned.c_str(), plug::host::median(perFrame), *std::min_element(perFrame.begin(), perFrame.end()),
                static_cast<double>(peak));
    if (!library.empty()) {
        std::printf(", \"libraryNsPerFrame\": %.3f, \"libraryFastestNsPerFrame\": %.3f, \"overheadPercent\": %.3f",
                    plug::host::median(directPerFrame),
                    *std::min_element(directPerFrame.begin(), directPerFrame.end()), plug::host::median(ratios));
    }
    std::printf("}\n");
    // The nodes are freed before the world they came from.
    for (LilvNode* node : {audioClass, controlClass, inputClass, atomClass, instrumentClass, midiEvent, uri}) {
        lilv_node_free(node);
    }
    lilv_world_free(world);
    return 0;
}
