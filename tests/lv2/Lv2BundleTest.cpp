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

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool hasProperty(LilvWorld* world, const LilvPlugin* plugin, const LilvPort* port, const char* property) {
    LilvNode* node = lilv_new_uri(world, property);
    const bool has = lilv_port_has_property(plugin, port, node);
    lilv_node_free(node);
    return has;
}

// A port's scale-point labels by value 0, 1, ...; empty for a port without
// them, and a missing value's label is empty.
std::vector<std::string> scaleLabels(LilvWorld* world, const LilvPlugin* plugin, const LilvPort* port) {
    std::vector<std::string> labels;
    LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
    (void)world;
    LILV_FOREACH (scale_points, it, points) {
        const LilvScalePoint* point = lilv_scale_points_get(points, it);
        const float value = lilv_node_as_float(lilv_scale_point_get_value(point));
        if (!(value >= 0.0f && value < 256.0f) || value != std::floor(value)) {
            ADD_FAILURE() << "scale point at " << value;
            continue;
        }
        const auto k = static_cast<std::size_t>(value);
        if (labels.size() <= k) labels.resize(k + 1);
        labels[k] = lilv_node_as_string(lilv_scale_point_get_label(point));
    }
    lilv_scale_points_free(points);
    return labels;
}

// The unit text the plug-in shows for the parameter whose port has `symbol`
// (its name in lower case, other characters as underscores).
std::string unitTextOf(host::HostedPlugin& record, const std::string& symbol) {
    for (int32_t i = 0; i < record.parameterCount(); ++i) {
        std::string name = trimmed(record.parameterName(i));
        for (char& c : name) {
            const bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : word ? c : '_';
        }
        if (name == symbol) return trimmed(record.parameterUnit(i));
    }
    return {};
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
                                                     record->parameterCount()) + 3 + (record->isInstrument() ? 1 : 0) +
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
            // A stepped port's default is the step the plug-in shows; any
            // other carries the plug-in's own 0...1 value.
            const std::vector<std::string> labels = scaleLabels(bundles.world(), plugin, port);
            const float lowest = mins[first + static_cast<uint32_t>(i)], highest = maxs[first + static_cast<uint32_t>(i)];
            if (labels.empty() && lowest == 0.0f && highest == 1.0f) {
                EXPECT_EQ(defaults[first + static_cast<uint32_t>(i)], record->parameter(i)) << expected;
            } else if (labels.empty()) {
                // A port in the parameter's own numbers: the default is the number it shows.
                const std::string shown = trimmed(record->parameterDisplay(i));
                const double number = std::strtod(shown.c_str(), nullptr);
                const auto dot = shown.find('.');
                const auto digits = dot == std::string::npos ? 0 : shown.find_first_not_of("0123456789", dot + 1) - dot - 1;
                EXPECT_NEAR(defaults[first + static_cast<uint32_t>(i)], number, std::pow(10.0, -double(digits)) + 1e-4)
                    << expected << " shows " << shown;
                EXPECT_LT(lowest, highest) << expected;
            } else {
                const float index = defaults[first + static_cast<uint32_t>(i)];
                ASSERT_TRUE(index >= 0.0f && index < static_cast<float>(labels.size())) << expected;
                EXPECT_EQ(labels[static_cast<std::size_t>(index)], trimmed(record->parameterDisplay(i))) << expected;
            }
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

// What hosts show: each plug-in's class, a comment on the plug-in and on
// every port, a licence, the stereo main groups, the designated latency port
// in frames, and stepped parameters as integer enumerations or toggles whose
// scale points carry the plug-in's own texts for every step.
TEST_F(Lv2BundleTest, BundlesDescribeClassesStepsGroupsAndComments) {
    struct Stepped {
        const char* plugin;
        const char* symbol;
        bool toggled;
        std::vector<std::string> labels;
    };
    const std::vector<Stepped> kStepped = {
        {"Overdrive", "style", false, {"warm", "chordy", "magic OD", "fat driv", "woody", "bluesy"}},
        {"Overdrive", "speaker", true, {"off", "on"}},
        {"Ferrotone", "tapespeed", false, {"15.0", "30.0"}},
        {"Splitcrush", "shape", false, {"0.0", "1.0", "2.0", "3.0", "4.0"}},
        {"Splitcrush", "preset", false, {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9"}},
        {"Tierpress", "solo", true, {"off", "on"}},
    };
    const std::map<std::string, std::string> kClasses = {
        {"Tierpress", LV2_CORE__CompressorPlugin}, {"Ferrotone", LV2_CORE__SimulatorPlugin},
        {"Splitcrush", LV2_CORE__DistortionPlugin}, {"Overdrive", LV2_CORE__DistortionPlugin},
        {"Padrack", LV2_CORE__InstrumentPlugin}};
    LilvWorld* world = bundles.world();
#ifdef LV2_CORE_BUNDLE
    LilvNode* core = lilv_new_file_uri(world, nullptr, LV2_CORE_BUNDLE);
    lilv_world_load_bundle(world, core);
    lilv_node_free(core);
    lilv_world_load_specifications(world);
    lilv_world_load_plugin_classes(world);
#endif
    LilvNode* comment = lilv_new_uri(world, "http://www.w3.org/2000/01/rdf-schema#comment");
    LilvNode* license = lilv_new_uri(world, "http://usefulinc.com/ns/doap#license");
    LilvNode* group = lilv_new_uri(world, "http://lv2plug.in/ns/ext/port-groups#group");
    LilvNode* unit = lilv_new_uri(world, "http://lv2plug.in/ns/extensions/units#unit");
    LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* audio = lilv_new_uri(world, LV2_CORE__AudioPort);
    for (const char* name : kPlugins) {
        SCOPED_TRACE(name);
        const LilvPlugin* plugin = bundles.plugin(name);
        ASSERT_NE(plugin, nullptr);
#ifdef LV2_CORE_BUNDLE
        // The class as hosts sort plug-ins by it, with LV2's own classes loaded.
        EXPECT_STREQ(lilv_node_as_uri(lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin))),
                     kClasses.at(name).c_str());
#endif
        LilvNodes* comments = lilv_plugin_get_value(plugin, comment);
        EXPECT_EQ(lilv_nodes_size(comments), 1u);
        lilv_nodes_free(comments);
        LilvNodes* licenses = lilv_plugin_get_value(plugin, license);
        ASSERT_EQ(lilv_nodes_size(licenses), 1u);
        EXPECT_EQ(std::string(lilv_node_as_uri(lilv_nodes_get_first(licenses))).find("unspecified"), std::string::npos);
        lilv_nodes_free(licenses);
        auto record = loadRecord(name);
        ASSERT_TRUE(record);
        int unitPorts = 0;
        for (uint32_t n = 0; n < lilv_plugin_get_num_ports(plugin); ++n) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, n);
            const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
            SCOPED_TRACE(symbol);
            LilvNodes* portComments = lilv_port_get_value(plugin, port, comment);
            EXPECT_EQ(lilv_nodes_size(portComments), 1u);
            lilv_nodes_free(portComments);
            // Both plug-ins' stereo mains are groups, each channel in one.
            if (lilv_port_is_a(plugin, port, audio)) {
                LilvNodes* groups = lilv_port_get_value(plugin, port, group);
                EXPECT_EQ(lilv_nodes_size(groups), 1u);
                lilv_nodes_free(groups);
            }
            if (!lilv_port_is_a(plugin, port, control)) continue;
            const bool integer = hasProperty(world, plugin, port, LV2_CORE__integer);
            const bool enumeration = hasProperty(world, plugin, port, LV2_CORE__enumeration);
            const bool toggled = hasProperty(world, plugin, port, LV2_CORE__toggled);
            const std::vector<std::string> labels = scaleLabels(world, plugin, port);
            if (enumeration || (toggled && !labels.empty())) {
                EXPECT_TRUE(integer);
                LilvNode *deflt = nullptr, *lowest = nullptr, *highest = nullptr;
                lilv_port_get_range(plugin, port, &deflt, &lowest, &highest);
                ASSERT_TRUE(lowest && highest);
                EXPECT_EQ(lilv_node_as_float(lowest), 0.0f);
                EXPECT_EQ(lilv_node_as_float(highest), static_cast<float>(labels.size()) - 1.0f);
                for (LilvNode* node : {deflt, lowest, highest}) lilv_node_free(node);
                ASSERT_GE(labels.size(), 2u);
                for (const std::string& label : labels) EXPECT_FALSE(label.empty()) << "a step without a label";
            }
            for (const Stepped& stepped : kStepped) {
                if (name != std::string(stepped.plugin) || symbol != stepped.symbol) continue;
                EXPECT_TRUE(integer);
                EXPECT_EQ(toggled, stepped.toggled);
                EXPECT_EQ(enumeration, !stepped.toggled);
                EXPECT_EQ(labels, stepped.labels);
            }
            // A port in the parameter's own numbers carries the unit the plug-in shows.
            const std::string unitText = unitTextOf(*record, symbol);
            if (labels.empty() && (unitText == "dB" || unitText == "%")) {
                LilvNode *deflt = nullptr, *lowest = nullptr, *highest = nullptr;
                lilv_port_get_range(plugin, port, &deflt, &lowest, &highest);
                const bool ownNumbers = lowest && highest && !(lilv_node_as_float(lowest) == 0.0f && lilv_node_as_float(highest) == 1.0f);
                for (LilvNode* node : {deflt, lowest, highest}) lilv_node_free(node);
                if (ownNumbers) {
                    LilvNodes* units = lilv_port_get_value(plugin, port, unit);
                    ASSERT_EQ(lilv_nodes_size(units), 1u);
                    EXPECT_STREQ(lilv_node_as_uri(lilv_nodes_get_first(units)),
                                 unitText == "dB" ? "http://lv2plug.in/ns/extensions/units#db"
                                                  : "http://lv2plug.in/ns/extensions/units#pc");
                    lilv_nodes_free(units);
                    ++unitPorts;
                }
            }
            if (symbol == "latency") {
                LilvNodes* units = lilv_port_get_value(plugin, port, unit);
                ASSERT_EQ(lilv_nodes_size(units), 1u);
                EXPECT_STREQ(lilv_node_as_uri(lilv_nodes_get_first(units)),
                             "http://lv2plug.in/ns/extensions/units#frame");
                lilv_nodes_free(units);
            }
        }
        // Every effect has gains in dB on its own scale.
        if (!record->isInstrument()) EXPECT_GE(unitPorts, 4);
    }
    for (LilvNode* node : {comment, license, group, unit, control, audio}) lilv_node_free(node);
}

// A stepped port takes the step's index and a port in the parameter's own
// numbers takes the number: each sounds as the plug-in does with the value
// its own text parser gives for the step's text or the number.
TEST_F(Lv2BundleTest, PortsInStepsAndNumbersSoundAsThePluginsOwnValues) {
    struct Case {
        const char* symbol;
        const char* parameter;
        float port;
        const char* text;
    };
    const std::vector<Case> kCases = {
        {"style", "Style", 0.0f, "warm"},   {"style", "Style", 3.0f, "fat driv"},
        {"style", "Style", 5.0f, "bluesy"}, {"speaker", "Speaker", 1.0f, "on"},
        {"bass", "Bass", -6.0f, "-6.0"},    {"drive", "Drive", 80.0f, "80"},
    };
    const uint32_t frames = 4096;
    const auto signal = stereoSignal(frames);
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.symbol) + " " + c.text);
        auto direct = loadRecord("Overdrive");
        ASSERT_TRUE(direct);
        const int32_t index = direct->findParameter(c.parameter);
        ASSERT_GE(index, 0);
        ASSERT_TRUE(direct->setParameterText(index, c.text));
        ASSERT_EQ(trimmed(direct->parameterDisplay(index)).rfind(c.text, 0), 0u) << direct->parameterDisplay(index);
        std::vector<std::vector<float>> expected(2, std::vector<float>(frames));
        std::vector<std::vector<float>> input = signal;
        for (uint32_t done = 0; done < frames; done += 512) {
            float* ins[2] = {input[0].data() + done, input[1].data() + done};
            float* outs[2] = {expected[0].data() + done, expected[1].data() + done};
            direct->processReplace(ins, outs, 512);
        }

        Lv2Instance instance(bundles, bundles.plugin("Overdrive"), kRate, 512);
        ASSERT_TRUE(instance.valid());
        ASSERT_NE(instance.control(c.symbol), nullptr);
        *instance.control(c.symbol) = c.port;
        const auto out = instance.process(signal, frames, 512, {});
        ASSERT_EQ(out.size(), 2u);
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch) {
            for (uint32_t i = 0; i < frames; ++i) worst = std::max(worst, std::fabs(out[ch][i] - expected[ch][i]));
        }
        EXPECT_LT(worst, 1e-6f);
    }
}

// The largest step from one sample to the next in frames [from, to).
float largestStep(const std::vector<std::vector<float>>& out, std::size_t from, std::size_t to) {
    float largest = 0.0f;
    for (const auto& channel : out) {
        for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, channel.size()); ++i) {
            largest = std::max(largest, std::fabs(channel[i] - channel[i - 1]));
        }
    }
    return largest;
}

// Runs a stereo signal in 256-frame runs, the worker answering after each
// run as a host's worker thread does, calling `change` before run `n`.
std::vector<std::vector<float>> playWithChanges(Lv2Instance& instance, const std::vector<std::vector<float>>& signal,
                                                const std::function<void(uint32_t)>& change) {
    const uint32_t run = 256;
    const auto frames = static_cast<uint32_t>(signal[0].size());
    std::vector<std::vector<float>> out(2);
    for (uint32_t done = 0; done < frames; done += run) {
        change(done / run);
        std::vector<std::vector<float>> slice(2);
        for (int c = 0; c < 2; ++c) slice[c].assign(signal[c].begin() + done, signal[c].begin() + done + run);
        const auto part = instance.process(slice, run, run, {});
        for (int c = 0; c < 2; ++c) out[c].insert(out[c].end(), part[c].begin(), part[c].end());
        instance.runWorker();
    }
    return out;
}

// A program chosen through the program control while the plug-in runs
// sounds at once, exactly as a program the record selects between the same
// two runs (so as smoothly as the plug-in changes programs); the host's bypass
// (lv2:enabled) fades to the input delayed by the latency and back without a
// step above the steady sound's, the plug-in never deactivated.
TEST_F(Lv2BundleTest, ProgramControlAndBypassChangeTheSoundAtOnceWithoutClicks) {
    struct Case {
        const char* name;
        float program;
    };
    for (const Case& c : {Case{"Overdrive", 6.0f}, Case{"Tierpress", 1.0f}, Case{"Ferrotone", 3.0f},
                          Case{"Splitcrush", 2.0f}}) {
        SCOPED_TRACE(c.name);
        const uint32_t run = 256;
        const uint32_t frames = run * 240;
        std::vector<std::vector<float>> signal(2, std::vector<float>(frames));
        for (uint32_t i = 0; i < frames; ++i) {
            signal[0][i] = 0.5f * std::sin(0.0627f * static_cast<float>(i));
            signal[1][i] = 0.4f * std::sin(0.0411f * static_cast<float>(i));
        }
        // The program control set before run 40 (the worker selects it after
        // that run), bypass before run 160, back on before run 200: a program
        // may crossfade to new settings once they have settled (Tierpress's
        // borders and curves, about 0.3 s), so the new program's steady sound
        // is taken from runs 120 to 160.
        Lv2Instance instance(bundles, bundles.plugin(c.name), kRate, 512);
        ASSERT_TRUE(instance.valid());
        const auto out = playWithChanges(instance, signal, [&](uint32_t n) {
            if (n == 40) *instance.control("program") = c.program;
            if (n == 160) *instance.control("enabled") = 0.0f;
            if (n == 200) *instance.control("enabled") = 1.0f;
        });
        // The record driven in the same runs, selecting the program or not.
        const auto recorded = [&](bool select) {
            auto record = loadRecord(c.name);
            std::vector<std::vector<float>> result(2, std::vector<float>(run * 160));
            std::vector<std::vector<float>> input = signal;
            for (uint32_t done = 0; record && done < run * 160; done += run) {
                if (select && done == run * 41) record->selectProgram(static_cast<int32_t>(c.program));
                float* ins[2] = {input[0].data() + done, input[1].data() + done};
                float* outs[2] = {result[0].data() + done, result[1].data() + done};
                record->processReplace(ins, outs, static_cast<int32_t>(run));
            }
            return result;
        };
        const auto expected = recorded(true);
        const auto unchanged = recorded(false);
        float worst = 0.0f, differs = 0.0f;
        const auto latency = static_cast<std::size_t>(*instance.control("latency"));
        for (int ch = 0; ch < 2; ++ch) {
            for (uint32_t i = 0; i < run * 160; ++i) worst = std::max(worst, std::fabs(out[ch][i] - expected[ch][i]));
            // At once: within 10 ms past the latency the sound is no longer the old program's.
            for (std::size_t i = run * 41 + latency; i < run * 41 + latency + 441; ++i) {
                differs = std::max(differs, std::fabs(out[ch][i] - unchanged[ch][i]));
            }
        }
        EXPECT_GT(differs, 1e-3f);
        EXPECT_LT(worst, 1e-5f);
        // In 10 ms windows, no step above the steady sound's on either side.
        const std::size_t window = 441;
        const float after = largestStep(out, run * 120, run * 160);
        const float dry = largestStep(signal, 0, frames);
        for (std::size_t from = run * 160; from < run * 220; from += window) {
            EXPECT_LE(largestStep(out, from, from + window), 1.1f * std::max(after, dry)) << "at frame " << from;
        }
        // Bypassed: the input exactly, delayed by the reported latency.
        for (int ch = 0; ch < 2; ++ch) {
            for (std::size_t i = run * 180; i < run * 200; ++i) ASSERT_EQ(out[ch][i], signal[ch][i - latency]) << i;
        }
        // Enabled again: the plug-in's sound, not the input's.
        float back = 0.0f;
        for (int ch = 0; ch < 2; ++ch) {
            for (uint32_t i = run * 220; i < frames; ++i) back = std::max(back, std::fabs(out[ch][i] - signal[ch][i - latency]));
        }
        EXPECT_GT(back, 1e-3f);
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
        // The worker first selects the program chosen above (and saves the
        // block for the UI after it).
        for (int round = 0; round < 4 && instance.runWorker() > 0; ++round) instance.run(256);
        instance.takeNotifications();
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
