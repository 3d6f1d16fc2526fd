// The build's LV2 bundles loaded through lilv as a host loads them: what they
// describe against what the plug-ins answer through their records, presets,
// state round trips and refusals, MIDI timing and block splitting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>

#include "host/HostedPlugin.h"
#include "tests/lv2/Lv2Instance.h"
#include "tests/lv2/Lv2StateBlock.h"
#include "tests/support/AllocationCounter.h"

namespace plug::lv2test {
namespace {

constexpr double kRate = 44100.0;
constexpr uint32_t kFrames = 12000;

const char* const kPlugins[] = {"Tierpress", "Ferrotone", "Splitcrush", "Overdrive", "Padrack"};
const char* const kEffects[] = {"Tierpress", "Ferrotone", "Splitcrush", "Overdrive"};

std::unique_ptr<host::HostedPlugin> loadRecord(const std::string& name) {
    const char* binary = std::getenv("PLUG_BINARY_DIR");
    std::string error;
    auto plugin = host::HostedPlugin::load(std::string(binary ? binary : ".") + "/plugins/" + name + ".so", error);
    EXPECT_TRUE(plugin) << error;
    if (plugin) plugin->start(kRate, 512);
    return plugin;
}

std::vector<std::vector<float>> stereoSignal(uint32_t frames) {
    std::vector<std::vector<float>> signal(2, std::vector<float>(frames));
    for (uint32_t i = 0; i < frames; ++i) {
        signal[0][i] = 0.6f * std::sin(0.031f * static_cast<float>(i)) * (0.5f + 0.5f * std::sin(0.0007f * static_cast<float>(i)));
        signal[1][i] = 0.3f * std::sin(0.0113f * static_cast<float>(i));
    }
    return signal;
}

// A few drum notes, one in a later run than the first.
const std::vector<MidiNote> kGroove = {{10, 0x90, 36, 100}, {700, 0x90, 38, 90}, {2500, 0x90, 42, 127},
                                       {2600, 0x80, 42, 0}};

std::vector<std::vector<float>> play(Lv2Instance& instance, uint32_t runFrames = 512) {
    return instance.process(instance.audioInputs() ? stereoSignal(kFrames) : std::vector<std::vector<float>>{},
                            kFrames, runFrames, kGroove);
}

bool anyNonZero(const std::vector<std::vector<float>>& channels) {
    for (const auto& c : channels) {
        for (float s : c) {
            if (s != 0.0f) return true;
        }
    }
    return false;
}

std::size_t firstSound(const std::vector<std::vector<float>>& out) {
    std::size_t first = out.empty() ? 0 : out[0].size();
    for (const auto& channel : out) {
        for (std::size_t i = 0; i < channel.size(); ++i) {
            if (channel[i] != 0.0f) {
                first = std::min(first, i);
                break;
            }
        }
    }
    return first;
}

class Lv2BundleTest : public ::testing::Test {
protected:
    Lv2Bundles bundles;
};

TEST_F(Lv2BundleTest, BundlesDescribeWhatTheRecordsAnswer) {
    for (const char* name : kPlugins) {
        SCOPED_TRACE(name);
        const LilvPlugin* plugin = bundles.plugin(name);
        ASSERT_NE(plugin, nullptr);
        auto record = loadRecord(name);
        ASSERT_TRUE(record);
        // A plug-in with an editor and a state block has the control and notify
        // ports its UI talks through, last.
        const bool messages = (record->flags() & kFlagHasEditor) && (record->flags() & kFlagStateChunks);
        const uint32_t ports = static_cast<uint32_t>(record->inputCount() + record->outputCount() +
                                                     record->parameterCount()) + 2 + (record->isInstrument() ? 1 : 0) +
                               (messages ? 2 : 0);
        ASSERT_EQ(lilv_plugin_get_num_ports(plugin), ports);
        if (messages) {
            LilvNode* atomPort = lilv_new_uri(bundles.world(), LV2_ATOM__AtomPort);
            LilvNode* input = lilv_new_uri(bundles.world(), LV2_CORE__InputPort);
            const LilvPort* control = lilv_plugin_get_port_by_index(plugin, ports - 2);
            const LilvPort* notify = lilv_plugin_get_port_by_index(plugin, ports - 1);
            EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, control)), "control");
            EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(plugin, notify)), "notify");
            EXPECT_TRUE(lilv_port_is_a(plugin, control, atomPort) && lilv_port_is_a(plugin, control, input));
            EXPECT_TRUE(lilv_port_is_a(plugin, notify, atomPort) && !lilv_port_is_a(plugin, notify, input));
            lilv_node_free(atomPort);
            lilv_node_free(input);
        }
        std::vector<float> mins(ports), maxs(ports), defaults(ports);
        lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
        const uint32_t first = static_cast<uint32_t>(record->inputCount() + record->outputCount());
        for (int32_t i = 0; i < record->parameterCount(); ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, first + static_cast<uint32_t>(i));
            LilvNode* portName = lilv_port_get_name(plugin, port);
            std::string expected = record->parameterName(i);
            expected.erase(expected.find_last_not_of(' ') + 1);
            expected.erase(0, expected.find_first_not_of(' '));
            EXPECT_EQ(lilv_node_as_string(portName), expected);
            lilv_node_free(portName);
            EXPECT_EQ(defaults[first + static_cast<uint32_t>(i)], record->parameter(i)) << expected;
            EXPECT_EQ(mins[first + static_cast<uint32_t>(i)], 0.0f);
            EXPECT_EQ(maxs[first + static_cast<uint32_t>(i)], 1.0f);
        }
        const std::vector<const LilvNode*> presets = bundles.presets(plugin);
        ASSERT_EQ(static_cast<int32_t>(presets.size()), record->programCount());
        for (std::size_t p = 0; p < presets.size(); ++p) {
            std::string expected = record->programNameAt(static_cast<int32_t>(p));
            expected.erase(expected.find_last_not_of(' ') + 1);
            EXPECT_EQ(bundles.label(presets[p]), expected);
        }
        EXPECT_TRUE(lilv_plugin_has_latency(plugin));
        EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), first + static_cast<uint32_t>(record->parameterCount()) + 1);
    }
}

TEST_F(Lv2BundleTest, LatencyPortReportsTheRecordsLatency) {
    for (const char* name : kPlugins) {
        SCOPED_TRACE(name);
        auto record = loadRecord(name);
        ASSERT_TRUE(record);
        Lv2Instance instance(bundles, bundles.plugin(name), kRate, 512);
        ASSERT_TRUE(instance.valid());
        instance.process({}, 64, 64);
        ASSERT_NE(instance.control("latency"), nullptr);
        EXPECT_EQ(*instance.control("latency"), static_cast<float>(record->latency()));
    }
}

// A preset restored through lilv sounds as its program chosen on the program
// port, and the program port changes nothing before the next activation.
TEST_F(Lv2BundleTest, PresetsSoundAsTheirPrograms) {
    for (const char* name : kPlugins) {
        SCOPED_TRACE(name);
        const LilvPlugin* plugin = bundles.plugin(name);
        ASSERT_NE(plugin, nullptr);
        const std::vector<const LilvNode*> presets = bundles.presets(plugin);
        ASSERT_GE(presets.size(), 2u);
        const std::size_t last = presets.size() - 1;

        Lv2Instance byPreset(bundles, plugin, kRate, 512);
        LilvState* preset = lilv_state_new_from_world(bundles.world(), byPreset.urids().feature(), presets[last]);
        ASSERT_NE(preset, nullptr);
        byPreset.restore(preset);
        lilv_state_free(preset);
        Lv2Instance byPort(bundles, plugin, kRate, 512);
        *byPort.control("program") = static_cast<float>(last);
        Lv2Instance byDefault(bundles, plugin, kRate, 512);
        Lv2Instance running(bundles, plugin, kRate, 512);
        byDefault.process({}, 1, 1);
        running.process({}, 1, 1);
        *running.control("program") = static_cast<float>(last);

        const auto presetOut = play(byPreset);
        const auto defaultOut = play(byDefault);
        EXPECT_TRUE(anyNonZero(presetOut));
        EXPECT_NE(presetOut, defaultOut);
        EXPECT_EQ(play(running), defaultOut);
        // The program port is read when the plug-in is activated.
        byPort.reactivate();
        EXPECT_EQ(play(byPort), presetOut);
    }
}

// Saved state restored into a new instance gives the same output, and the
// state carries what a preset and an edited port changed.
TEST_F(Lv2BundleTest, StateRestoredIntoANewInstanceSoundsTheSame) {
    for (const char* name : kPlugins) {
        SCOPED_TRACE(name);
        const LilvPlugin* plugin = bundles.plugin(name);
        ASSERT_NE(plugin, nullptr);
        Lv2Instance original(bundles, plugin, kRate, 512);
        LilvState* preset =
            lilv_state_new_from_world(bundles.world(), original.urids().feature(), bundles.presets(plugin)[1]);
        ASSERT_NE(preset, nullptr);
        original.restore(preset);
        lilv_state_free(preset);
        // The first parameter moved away from the program's value.
        const LilvPort* firstParameter = lilv_plugin_get_port_by_index(plugin, original.audioInputs() + original.audioOutputs());
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, firstParameter));
        float* edited = original.control(symbol);
        ASSERT_NE(edited, nullptr);
        *edited = *edited > 0.5f ? 0.2f : 0.8f;
        original.process({}, 1, 1);  // applies the edit before saving

        LilvState* saved = original.save();
        ASSERT_NE(saved, nullptr);
        EXPECT_GE(lilv_state_get_num_properties(saved), 2u);
        Lv2Instance restored(bundles, plugin, kRate, 512);
        restored.restore(saved);
        lilv_state_free(saved);
        Lv2Instance fresh(bundles, plugin, kRate, 512);
        fresh.process({}, 1, 1);

        const auto expected = play(original);
        EXPECT_TRUE(anyNonZero(expected));
        restored.process({}, 1, 1);
        EXPECT_EQ(play(restored), expected);
        EXPECT_NE(play(fresh), expected);
    }
}

// Properties served to the state interface directly, as any host may send them.
struct Property {
    const char* key;
    const char* type;
    std::vector<uint8_t> bytes;
};

struct BadStateCase {
    const char* plugin;
    const char* what;
    Property property;
};

std::vector<uint8_t> bytesOf(int32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

std::vector<uint8_t> floats(std::size_t count, float value) {
    std::vector<uint8_t> b(count * 4);
    for (std::size_t i = 0; i < count; ++i) std::memcpy(b.data() + 4 * i, &value, 4);
    return b;
}

struct Served {
    UridMap* urids;
    const Property* property;
};

const void* serve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
    auto* served = static_cast<Served*>(handle);
    if (key != served->urids->map(served->property->key)) return nullptr;
    *size = served->property->bytes.size();
    *type = served->urids->map(served->property->type);
    *flags = LV2_STATE_IS_POD;
    // An empty value is still present: its pointer is not null.
    static const uint8_t kNothing = 0;
    return served->property->bytes.empty() ? &kNothing : served->property->bytes.data();
}

TEST_F(Lv2BundleTest, RefusesDamagedStateAndKeepsSounding) {
    const char* program = "urn:plugsuite:lv2:state#program";
    const char* chunk = "urn:plugsuite:lv2:state#chunk";
    const char* parameters = "urn:plugsuite:lv2:state#parameters";
    auto padrackParameters = [] {
        auto record = loadRecord("Padrack");
        return record ? static_cast<std::size_t>(record->parameterCount()) : 0u;
    }();
    ASSERT_GT(padrackParameters, 0u);
    const BadStateCase cases[] = {
        {"Overdrive", "program as a float", {program, LV2_ATOM__Float, floats(1, 1.0f)}},
        {"Overdrive", "program past the last", {program, LV2_ATOM__Int, bytesOf(1000)}},
        {"Overdrive", "negative program", {program, LV2_ATOM__Int, bytesOf(-1)}},
        {"Overdrive", "program of two bytes", {program, LV2_ATOM__Int, {1, 0}}},
        {"Overdrive", "block as a string", {chunk, LV2_ATOM__String, {'a', 0}}},
        {"Overdrive", "empty block", {chunk, LV2_ATOM__Chunk, {}}},
        {"Overdrive", "block over 16 MB", {chunk, LV2_ATOM__Chunk, std::vector<uint8_t>((16u << 20) + 1, 0)}},
        {"Overdrive", "values for a plug-in with a block", {parameters, LV2_ATOM__Chunk, floats(8, 0.5f)}},
        {"Padrack", "block for a plug-in without one", {chunk, LV2_ATOM__Chunk, {1, 2, 3, 4}}},
        {"Padrack", "one value short", {parameters, LV2_ATOM__Chunk, floats(padrackParameters - 1, 0.5f)}},
        {"Padrack", "values above 1", {parameters, LV2_ATOM__Chunk, floats(padrackParameters, 2.0f)}},
        {"Padrack", "values not a number",
         {parameters, LV2_ATOM__Chunk, floats(padrackParameters, std::numeric_limits<float>::quiet_NaN())}},
        {"Padrack", "values as a vector", {parameters, LV2_ATOM__Vector, floats(padrackParameters, 0.5f)}},
    };
    std::map<std::string, std::vector<std::vector<float>>> untouched;
    for (const BadStateCase& c : cases) {
        SCOPED_TRACE(std::string(c.plugin) + ": " + c.what);
        const LilvPlugin* plugin = bundles.plugin(c.plugin);
        ASSERT_NE(plugin, nullptr);
        if (!untouched.count(c.plugin)) {
            Lv2Instance fresh(bundles, plugin, kRate, 512);
            untouched[c.plugin] = play(fresh);
        }
        Lv2Instance instance(bundles, plugin, kRate, 512);
        const LV2_State_Interface* state = instance.stateInterface();
        ASSERT_NE(state, nullptr);
        Served served{&instance.urids(), &c.property};
        EXPECT_NE(state->restore(instance.handle(), &serve, &served, 0, nullptr), LV2_STATE_SUCCESS);
        EXPECT_EQ(play(instance), untouched[c.plugin]);
    }
}

// Each note starts on its own frame, wherever the runs and the adapter's
// slices fall.
TEST_F(Lv2BundleTest, PadrackPlaysNotesOnTheirFrames) {
    const LilvPlugin* plugin = bundles.plugin("Padrack");
    ASSERT_NE(plugin, nullptr);
    for (uint32_t frame : {0u, 77u, 511u, 512u, 1500u}) {
        SCOPED_TRACE(frame);
        Lv2Instance instance(bundles, plugin, kRate, 512);
        EXPECT_EQ(firstSound(instance.process({}, 4096, 512, {{frame, 0x90, 36, 110}})), frame);
    }
    struct Split {
        uint32_t maxBlock;
        uint32_t runFrames;
    };
    Lv2Instance whole(bundles, plugin, kRate, 4096);
    const auto expected = play(whole, 4096);
    EXPECT_TRUE(anyNonZero(expected));
    for (Split split : {Split{64, 4096}, Split{100, 333}, Split{4096, 1}}) {
        SCOPED_TRACE(std::to_string(split.maxBlock) + " / " + std::to_string(split.runFrames));
        Lv2Instance sliced(bundles, plugin, kRate, split.maxBlock);
        EXPECT_EQ(play(sliced, split.runFrames), expected);
    }
}

// An atom sequence written field by field, as a host's buffer holds it.
class SequenceBytes {
public:
    SequenceBytes(UridMap& urids, const char* unit) : urids_(urids) {
        put32(0);  // size, set by bytes()
        put32(urids.map(LV2_ATOM__Sequence));
        put32(unit ? urids.map(unit) : 0);
        put32(0);
    }
    SequenceBytes& event(int64_t frames, const char* type, std::vector<uint8_t> body) {
        for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<uint8_t>(static_cast<uint64_t>(frames) >> (8 * i)));
        put32(static_cast<uint32_t>(body.size()));
        put32(urids_.map(type));
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        while (bytes_.size() % 8) bytes_.push_back(0);
        return *this;
    }
    // The sequence's size leaves out its last `bytes`, which stay in the buffer.
    SequenceBytes& cut(uint32_t bytes) {
        cut_ = bytes;
        return *this;
    }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> b = bytes_;
        const uint32_t size = static_cast<uint32_t>(b.size() - 8) - cut_;
        std::memcpy(b.data(), &size, 4);
        return b;
    }

private:
    void put32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    UridMap& urids_;
    std::vector<uint8_t> bytes_;
    uint32_t cut_ = 0;
};

// Padrack plays what is a MIDI message and skips the rest of what a host may send.
TEST_F(Lv2BundleTest, PadrackTakesOnlyPlayableEvents) {
    const LilvPlugin* plugin = bundles.plugin("Padrack");
    ASSERT_NE(plugin, nullptr);
    constexpr uint32_t kRun = 1024;
    const std::vector<uint8_t> note = {0x90, 36, 110};
    struct Case {
        const char* what;
        const char* unit;
        std::function<void(SequenceBytes&)> fill;
        std::size_t expectedFirstSound;  // kRun: silence
    };
    const Case cases[] = {
        {"a note at frame 100", nullptr, [&](SequenceBytes& s) { s.event(100, LV2_MIDI__MidiEvent, note); }, 100},
        {"frames unit named", LV2_ATOM__frameTime, [&](SequenceBytes& s) { s.event(40, LV2_MIDI__MidiEvent, note); }, 40},
        {"beats unit: at the start", LV2_ATOM__beatTime,
         [&](SequenceBytes& s) { s.event(300, LV2_MIDI__MidiEvent, note); }, 0},
        {"four-byte message", nullptr,
         [&](SequenceBytes& s) { s.event(10, LV2_MIDI__MidiEvent, {0x90, 36, 110, 0}); }, kRun},
        {"not a MIDI event", nullptr, [&](SequenceBytes& s) { s.event(10, LV2_ATOM__Int, {0x90, 36, 110, 0}); }, kRun},
        {"body past the sequence's end", nullptr,
         [&](SequenceBytes& s) { s.event(10, LV2_MIDI__MidiEvent, note).cut(8); }, kRun},
        {"a frame past the run", nullptr, [&](SequenceBytes& s) { s.event(5000, LV2_MIDI__MidiEvent, note); }, kRun - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lv2Instance instance(bundles, plugin, kRate, kRun);
        SequenceBytes sequence(instance.urids(), c.unit);
        c.fill(sequence);
        EXPECT_EQ(firstSound(instance.runSequence(kRun, sequence.bytes())), c.expectedFirstSound);
    }
}

// `run` allocates nothing: not for parameter and program changes, MIDI notes,
// or a run split into slices.
TEST_F(Lv2BundleTest, RunAllocatesNothing) {
    for (const char* name : kPlugins) {
        SCOPED_TRACE(name);
        const LilvPlugin* plugin = bundles.plugin(name);
        ASSERT_NE(plugin, nullptr);
        Lv2Instance instance(bundles, plugin, kRate, 256);
        const LilvPort* firstParameter =
            lilv_plugin_get_port_by_index(plugin, instance.audioInputs() + instance.audioOutputs());
        float* parameter = instance.control(lilv_node_as_string(lilv_port_get_symbol(plugin, firstParameter)));
        ASSERT_NE(parameter, nullptr);
        SequenceBytes notes(instance.urids(), nullptr);
        notes.event(3, LV2_MIDI__MidiEvent, {0x90, 36, 100}).event(300, LV2_MIDI__MidiEvent, {0x90, 38, 90});
        instance.setSequence(notes.bytes());
        instance.run(256);

        testing_support::startCountingAllocations();
        *parameter = *parameter > 0.5f ? 0.1f : 0.9f;
        instance.run(256);
        *instance.control("program") = 1.0f;
        instance.run(256);
        instance.run(1000);  // four slices, a note in each of the first two
        long allocations = testing_support::stopCountingAllocations();
        EXPECT_EQ(allocations, 0);

        // The UI's messages: a block to load and a request for it. The runs take
        // them, schedule the worker and write the answer without allocating;
        // the worker, which loads and saves, runs outside.
        if (instance.controlPort() < 0) continue;
        const std::vector<uint8_t> block = savedBlock(instance);
        ASSERT_FALSE(block.empty());
        const std::vector<uint8_t> set = blockMessage(instance.urids(), &block);
        const std::vector<uint8_t> get = blockMessage(instance.urids(), nullptr);
        instance.queueMessage(set.data(), static_cast<uint32_t>(set.size()));
        instance.queueMessage(get.data(), static_cast<uint32_t>(get.size()));
        testing_support::startCountingAllocations();
        instance.run(256);
        allocations = testing_support::stopCountingAllocations();
        EXPECT_EQ(instance.runWorker(), 2);
        testing_support::startCountingAllocations();
        instance.run(256);
        allocations += testing_support::stopCountingAllocations();
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(instance.takeNotifications().size(), 1u);
    }
}

// Runs longer than the announced maximum are split inside the adapter, and
// the effects sound as in one piece.
TEST_F(Lv2BundleTest, EffectsSoundTheSameWhateverTheRunsAndSlices) {
    for (const char* name : kEffects) {
        SCOPED_TRACE(name);
        Lv2Instance whole(bundles, bundles.plugin(name), kRate, 4096);
        const auto expected = play(whole, 4096);
        EXPECT_TRUE(anyNonZero(expected));
        Lv2Instance sliced(bundles, bundles.plugin(name), kRate, 64);
        EXPECT_EQ(play(sliced, 1000), expected);
    }
}

// What the UI sends on the control port: a block of another program is
// loaded by the worker into the current program, a patch:Get is answered with
// the block on the notify port, and a message that is not a usable block
// reaches neither the worker nor the plug-in. Blocks are compared right after
// the worker ran: a run may change what a block holds (Ferrotone keeps its
// meter levels in it).
TEST_F(Lv2BundleTest, UiMessagesAreCheckedAndLoadedByTheWorker) {
    for (const char* name : kPlugins) {
        SCOPED_TRACE(name);
        const LilvPlugin* plugin = bundles.plugin(name);
        Lv2Instance instance(bundles, plugin, kRate, 512);
        if (instance.controlPort() < 0) continue;
        UridMap& urids = instance.urids();
        const std::vector<uint8_t> first = savedBlock(instance);
        std::vector<uint8_t> other;
        {
            Lv2Instance second(bundles, plugin, kRate, 512);
            *second.control("program") = 1.0f;
            second.reactivate();
            other = savedBlock(second);
        }
        ASSERT_FALSE(first.empty());
        ASSERT_NE(other, first);

        const std::vector<uint8_t> huge(70 * 1024, 0x11);
        const std::vector<uint8_t> none;
        std::vector<uint8_t> overlong = blockMessage(urids, &other);
        // The value's size reaches past the object.
        const std::size_t valueSizeAt = overlong.size() - ((other.size() + 7) & ~std::size_t{7}) - 8;
        uint32_t valueSize = 0;
        std::memcpy(&valueSize, overlong.data() + valueSizeAt, 4);
        ASSERT_EQ(valueSize, other.size());
        valueSize += 64;
        std::memcpy(overlong.data() + valueSizeAt, &valueSize, 4);
        const struct {
            const char* what;
            std::vector<uint8_t> atom;
        } refused[] = {
            {"a block larger than the port carries", blockMessage(urids, &huge)},
            {"an empty block", blockMessage(urids, &none)},
            {"another property", blockMessage(urids, &other, "urn:plugsuite:lv2:state#program")},
            {"a value that is no chunk", blockMessage(urids, &other, kBlockProperty, LV2_ATOM__String)},
            {"a value reaching past its object", overlong},
        };
        for (const auto& c : refused) {
            SCOPED_TRACE(c.what);
            instance.queueMessage(c.atom.data(), static_cast<uint32_t>(c.atom.size()));
            instance.run(256);
            EXPECT_EQ(instance.runWorker(), 0);
        }
        {
            SCOPED_TRACE("an event reaching past its sequence");
            const std::vector<uint8_t> atom = blockMessage(urids, &other);
            SequenceBytes sequence(urids, nullptr);
            sequence.event(0, LV2_ATOM__Object, std::vector<uint8_t>(atom.begin() + 8, atom.end())).cut(16);
            instance.setControlSequence(sequence.bytes());
            instance.run(256);
            EXPECT_EQ(instance.runWorker(), 0);
        }

        const std::vector<uint8_t> set = blockMessage(urids, &other);
        instance.queueMessage(set.data(), static_cast<uint32_t>(set.size()));
        instance.run(256);
        EXPECT_EQ(instance.runWorker(), 1);
        EXPECT_EQ(savedBlock(instance), other);
        instance.run(256);
        EXPECT_TRUE(instance.takeNotifications().empty());

        // A patch:Get of the block, and one naming no property (of everything).
        const std::vector<uint8_t> gets[] = {blockMessage(urids, nullptr), blockMessage(urids, nullptr, nullptr)};
        for (const std::vector<uint8_t>& get : gets) {
            instance.queueMessage(get.data(), static_cast<uint32_t>(get.size()));
            instance.run(256);
            EXPECT_EQ(instance.runWorker(), 1);
            const std::vector<uint8_t> current = savedBlock(instance);
            instance.run(256);
            const auto notified = instance.takeNotifications();
            ASSERT_EQ(notified.size(), 1u);
            EXPECT_EQ(readBlockMessage(urids, notified[0]).block, current);
        }
        const std::vector<uint8_t> otherGet = blockMessage(urids, nullptr, "urn:plugsuite:lv2:state#program");
        instance.queueMessage(otherGet.data(), static_cast<uint32_t>(otherGet.size()));
        instance.run(256);
        EXPECT_EQ(instance.runWorker(), 0) << "a patch:Get of another property was answered";
    }
}

// A restored state and a program chosen on activation are told to the UI.
TEST_F(Lv2BundleTest, RestoredStateAndProgramChangesAreNotified) {
    for (const char* name : kPlugins) {
        SCOPED_TRACE(name);
        const LilvPlugin* plugin = bundles.plugin(name);
        Lv2Instance instance(bundles, plugin, kRate, 512);
        if (instance.controlPort() < 0) continue;
        const std::vector<uint8_t> first = savedBlock(instance);
        *instance.control("program") = 1.0f;
        instance.reactivate();
        instance.run(256);
        EXPECT_EQ(instance.runWorker(), 1);
        const std::vector<uint8_t> programBlock = savedBlock(instance);
        instance.run(256);
        auto notified = instance.takeNotifications();
        ASSERT_EQ(notified.size(), 1u);
        EXPECT_EQ(readBlockMessage(instance.urids(), notified[0]).block, programBlock);
        EXPECT_NE(programBlock, first);

        ASSERT_EQ(restoreBlock(instance, first), LV2_STATE_SUCCESS);
        instance.run(256);
        EXPECT_EQ(instance.runWorker(), 1);
        const std::vector<uint8_t> restored = savedBlock(instance);
        instance.run(256);
        notified = instance.takeNotifications();
        ASSERT_EQ(notified.size(), 1u);
        EXPECT_EQ(readBlockMessage(instance.urids(), notified[0]).block, restored);
        EXPECT_NE(restored, programBlock);
    }
}

}  // namespace
}  // namespace plug::lv2test
