// Writes an LV2 bundle's Turtle for one plug-in library, from what the
// plug-in itself answers through its record: names, channels, parameters with
// their defaults, each factory program as a preset, and for a plug-in with an
// editor its X11 UI (the UI library is copied into the bundle then, and a
// stale copy removed otherwise).
//   lv2_bundle_generator PLUGIN_LIBRARY BUNDLE_FOLDER ADAPTER_FILE_NAME MINOR_VERSION MICRO_VERSION [UI_LIBRARY]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/HostedPlugin.h"
#include "lv2/Lv2Names.h"
#include "lv2/Lv2PortLayout.h"
#include "lv2/Lv2PortMapping.h"

namespace plug::lv2 {
namespace {

// describe starts the plug-in at this rate and block size before it reads anything from it.
constexpr double kDescribedRate = 44100.0;
constexpr int32_t kDescribedBlock = 512;

// Makes a Turtle string literal. A quote or backslash gets a backslash before it, and a newline
// becomes the two characters \n. For example, the text a"b comes out as "a\"b".
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Strips only spaces, not tabs, from both ends, so "  Gain " gives "Gain". An empty or all-space
// text gives the empty string; callers then substitute their own numbered names.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A Turtle decimal or double, never an integer literal.
std::string number(float value) {
    // %.9g prints enough significant digits for a float to read back exactly. 0.5f prints as 0.5
    // and stays that way. 1.0f prints as 1, and ".0" is appended to make 1.0, so Turtle reads a
    // decimal rather than an integer. 1e-10 already contains 'e' and stays a double literal.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
    std::string text = buffer;
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// Port symbols are C identifiers, unique within the plug-in.
std::string symbolFor(const std::string& name, std::set<std::string>& taken) {
    // Keeps ASCII letters and digits, lowercasing capitals, and turns every other byte into '_'.
    // For example, "Band Gain 1" becomes "band_gain_1". A multi-byte character becomes one
    // underscore per byte.
    std::string symbol;
    for (char c : name) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        symbol += word ? static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) : '_';
    }
    // A symbol that is empty or starts with a digit gets "p_" in front, so "2nd" gives "p_2nd". A
    // name with no characters at all gives "p_".
    if (symbol.empty() || (symbol[0] >= '0' && symbol[0] <= '9')) symbol = "p_" + symbol;
    std::string unique = symbol;
    // The set insert fails on a duplicate, and then _2, _3 and so on are tried. Two parameters
    // named "Gain" become "gain" and "gain_2". Because taken is seeded with the fixed port
    // symbols, a parameter named "Program" becomes "program_2".
    for (int n = 2; !taken.insert(unique).second; ++n) unique = symbol + "_" + std::to_string(n);
    return unique;
}

// A factory program's name and the normalised value of each parameter, read back after the program
// was selected.
struct Program {
    std::string name;
    std::vector<float> values;
};

// What the record cannot say, in one place: the class hosts file each plug-in
// under and a sentence about it; a plug-in not named here is filed by its
// record's category.
struct PluginFacts {
    // Compared with the library file's stem (Description::name), not with any name the record
    // reports.
    const char* name;
    const char* lv2Class;
    const char* comment;
};
// A stem listed here gets this class and an rdfs:comment. Any other stem gets classOf's fallback
// class and no comment.
constexpr PluginFacts kPluginFacts[] = {
    {"Tierpress", "lv2:CompressorPlugin", "A multiband compressor: up to five bands, each with its own curve and gain."},
    {"Ferrotone", "lv2:SimulatorPlugin", "A tape saturator: drive into tape at 15 or 30 ips, with input and output gain and a treble adjustment."},
    {"Splitcrush", "lv2:DistortionPlugin", "A four-band distortion: each band with its own level, through a shaping curve."},
    {"Overdrive", "lv2:DistortionPlugin", "An overdrive with six styles, bass, mid and treble controls and a speaker."},
    {"Padrack", "lv2:InstrumentPlugin", "A drum sampler: twelve pads from a kit, each with its own volume, tune and pan."},
};
// The unit of each parameter whose port carries its displayed number.
struct UnitFacts {
    // Matched case-sensitively against the trimmed parameter names. A plug-in may have several
    // rows, one per unit.
    const char* plugin;
    const char* unit;
    std::vector<const char*> parameters;
};
// unitsHold makes the generator fail unless every name listed for the probed plug-in exists and
// has a scaled port.
const UnitFacts kUnitFacts[] = {
    {"Tierpress", "units:db", {"Gain", "BandGain1", "BandGain2", "BandGain3", "BandGain4", "BandGain5"}},
    {"Ferrotone", "units:db", {"GainIn", "GainOut", "HFAdjust", "Drive"}},
    {"Splitcrush", "units:db", {"Band1", "Band2", "Band3", "Band4", "In", "Out"}},
    {"Overdrive", "units:db", {"Bass", "Mid", "Hi", "Input", "Output"}},
    {"Overdrive", "units:pc", {"Drive"}},
    {"Padrack", "units:pc", {"Velocit"}},
};

// Scans every row for this plug-in, and the first row naming the parameter wins. Null means
// parameterPort writes no units:unit line.
const char* unitOf(const std::string& plugin, const std::string& parameter) {
    for (const UnitFacts& facts : kUnitFacts) {
        if (plugin != facts.plugin) continue;
        for (const char* name : facts.parameters) {
            if (parameter == name) return facts.unit;
        }
    }
    return nullptr;
}

// The object of doap:license; pluginTurtle also gives it an rdfs:label.
constexpr char kLicense[] = "urn:plugsuite:license";

// Exact, case-sensitive lookup by stem. It returns null for an unlisted plug-in, and classOf and
// pluginTurtle both handle that.
const PluginFacts* factsFor(const std::string& name) {
    for (const PluginFacts& facts : kPluginFacts) {
        if (name == facts.name) return &facts;
    }
    return nullptr;
}

// Everything probed from the plug-in. The per-parameter vectors (names, symbols, defaults, steps
// and the three text lists) get one entry per parameter in the same loop, so one index addresses
// all of them. Each program holds one value per parameter.
struct Description {
    std::string name;
    std::string vendor;
    bool instrument = false;
    bool dynamics = false;
    bool editor = false;
    // Size of the saved state block. It is measured only when the plug-in has message ports and
    // stays zero otherwise. It sizes the atom ports' rsz:minimumSize.
    uint32_t blockBytes = 0;
    int32_t latency = 0;
    Lv2PortLayout layout;
    std::vector<std::string> parameterNames;
    std::vector<std::string> parameterSymbols;
    std::vector<float> defaults;
    std::vector<PortMapping> steps;
    std::vector<std::string> lowestTexts, highestTexts, unitTexts;
    std::vector<Program> programs;
};

// The last path component, split on '/' or '\', without its last extension. "/a/Ferrotone.so"
// gives "Ferrotone", "lib.v2.so" gives "lib.v2", and a name without a dot stays whole. The result
// names the plug-in, its URI and its .ttl file.
std::string stemOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool describe(const std::string& path, Description& d, std::string& error) {
    auto plugin = host::HostedPlugin::load(path, error);
    if (!plugin) return false;
    // The plug-in is started before any query, so every value below is read from a running
    // instance.
    plugin->start(kDescribedRate, kDescribedBlock);
    d.name = stemOf(path);
    d.vendor = plugin->vendorName();
    d.instrument = plugin->isInstrument();
    // Dynamics is decided by the record's category opcode. classOf uses it only for a plug-in that
    // is neither in kPluginFacts nor an instrument.
    d.dynamics = plugin->dispatch(kOpCategory) == kCategoryDynamics;
    d.latency = plugin->latency();
    d.layout.inputs = static_cast<uint32_t>(plugin->inputCount());
    d.layout.outputs = static_cast<uint32_t>(plugin->outputCount());
    d.layout.parameters = static_cast<uint32_t>(plugin->parameterCount());
    d.layout.midi = d.instrument;
    d.editor = hasUi(plugin->flags());
    d.layout.messages = hasMessagePorts(plugin->flags());
    // saveState(true) is called only to measure the block's size for the atom port sizes; its
    // contents are not kept.
    if (d.layout.messages) d.blockBytes = static_cast<uint32_t>(plugin->saveState(true).size());
    // Seeded with every fixed port symbol and with in_N/out_N for each audio channel, so no
    // parameter symbol can repeat one of them.
    std::set<std::string> taken = {"program", "latency", "enabled", "midi_in", "control", "notify"};
    for (uint32_t c = 0; c < d.layout.inputs; ++c) taken.insert("in_" + std::to_string(c + 1));
    for (uint32_t c = 0; c < d.layout.outputs; ++c) taken.insert("out_" + std::to_string(c + 1));
    // Remembered so that, after the program loop below switches programs, the plug-in is put back
    // where it was before closing.
    const int32_t initial = plugin->currentProgram();
    for (int32_t i = 0; i < plugin->parameterCount(); ++i) {
        std::string name = trimmed(plugin->parameterName(i));
        if (name.empty()) name = "Parameter " + std::to_string(i + 1);
        d.parameterNames.push_back(name);
        d.parameterSymbols.push_back(symbolFor(name, taken));
        // Read before the probing below moves the parameter, so this is the value the plug-in had,
        // used as the port default.
        const float value = plugin->parameter(i);
        d.defaults.push_back(value);
        d.unitTexts.push_back(trimmed(plugin->parameterUnit(i)));
        // Setting 0 and then 1 captures the displayed texts at both ends of the range. They go
        // into the port's rdfs:comment.
        plugin->setParameter(i, 0.0f);
        d.lowestTexts.push_back(trimmed(plugin->parameterDisplay(i)));
        plugin->setParameter(i, 1.0f);
        d.highestTexts.push_back(trimmed(plugin->parameterDisplay(i)));
        // probePort gets the unprobed value and two callbacks, one that sets parameter i and one
        // that reads its display. From these it builds the mapping between the 0...1 value and the
        // port's number.
        d.steps.push_back(probePort(value, [&](float v) { plugin->setParameter(i, v); },
                                     [&] { return plugin->parameterDisplay(i); }));
    }
    // Runs after the probing loop. Each program is selected and then every parameter is read, so
    // presets record the values the plug-in reports for that program. An empty program name
    // becomes "Program N", counted from 1.
    for (int32_t p = 0; p < plugin->programCount(); ++p) {
        plugin->selectProgram(p);
        Program program{trimmed(plugin->programName()), {}};
        if (program.name.empty()) program.name = "Program " + std::to_string(p + 1);
        for (int32_t i = 0; i < plugin->parameterCount(); ++i) program.values.push_back(plugin->parameter(i));
        d.programs.push_back(program);
    }
    plugin->selectProgram(initial);
    plugin->close();
    return true;
}

// Every Turtle file written here starts with these prefixes, whether or not it uses all of them.
const char kPrefixes[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

// A kPluginFacts entry wins. Otherwise instrument comes before dynamics, so an unlisted instrument
// in the dynamics category is still lv2:InstrumentPlugin.
std::string classOf(const Description& d) {
    if (const PluginFacts* facts = factsFor(d.name)) return facts->lv2Class;
    return d.instrument ? "lv2:InstrumentPlugin" : d.dynamics ? "lv2:DynamicsPlugin" : "lv2:UtilityPlugin";
}

// The index is the program number, so manifest.ttl and presets.ttl name the same preset with the
// same URI. For example, program 3 gets the plug-in URI followed by ":preset:3".
std::string presetUri(const Description& d, std::size_t index) {
    return "<" + pluginUri(d.name) + ":preset:" + std::to_string(index) + ">";
}

// The bank that groups the plug-in's factory programs in a host's preset list.
std::string bankUri(const Description& d) { return "<" + pluginUri(d.name) + ":bank:factory>"; }

// The plug-in entry points its binary at the adapter and its description at <stem>.ttl. A UI entry
// is written only when `ui` is non-empty. Every program is listed as a preset with its label and
// bank, pointing to presets.ttl for its values.
std::string manifest(const Description& d, const std::string& adapter, const std::string& ui) {
    std::ostringstream out;
    out << kPrefixes;
    // The class here too: hosts sort plug-ins before they read the plug-in's file.
    out << "<" << pluginUri(d.name) << ">\n    a lv2:Plugin , " << classOf(d) << " ;\n    lv2:binary <" << adapter
        << "> ;\n"
        << "    rdfs:seeAlso <" << d.name << ".ttl> .\n";
    if (!ui.empty()) {
        out << "\n<" << uiUri(d.name) << ">\n    a ui:X11UI ;\n    ui:binary <" << ui << "> ;\n"
            << "    rdfs:seeAlso <" << d.name << ".ttl> .\n";
    }
    for (std::size_t p = 0; p < d.programs.size(); ++p) {
        out << "\n" << presetUri(d, p) << "\n    a pset:Preset ;\n    lv2:appliesTo <" << pluginUri(d.name)
            << "> ;\n    rdfs:label " << quoted(d.programs[p].name) << " ;\n    pset:bank " << bankUri(d)
            << " ;\n    rdfs:seeAlso <presets.ttl> .\n";
    }
    return out.str();
}

// A stereo pair of main inputs or outputs is a port group; `group` is empty otherwise.
void audioPort(std::ostringstream& out, uint32_t index, bool input, uint32_t channel, const std::string& group) {
    const std::string kind = input ? "in" : "out";
    out << "    [\n        a lv2:AudioPort , lv2:" << (input ? "InputPort" : "OutputPort") << " ;\n"
        << "        lv2:index " << index << " ;\n        lv2:symbol \"" << kind << "_" << channel + 1 << "\" ;\n"
        << "        lv2:name \"" << (input ? "In " : "Out ") << channel + 1 << "\" ;\n";
    if (!group.empty()) {
        out << "        pg:group <" << group << "> ;\n        lv2:designation " << (channel == 0 ? "pg:left" : "pg:right")
            << " ;\n        rdfs:comment \"" << (channel == 0 ? "Left " : "Right ") << (input ? "input" : "output")
            << ".\" ;\n";
    } else {
        out << "        rdfs:comment \"" << (input ? "Input " : "Output ") << channel + 1 << ".\" ;\n";
    }
    out << "    ]";
}

// One parameter's control port: a stepped parameter carries its step index,
// labelled with the plug-in's texts; any other the plug-in's 0...1 value.
std::string parameterPort(const Description& d, uint32_t i) {
    const PortMapping& steps = d.steps[i];
    std::ostringstream p;
    p << "    [\n        a lv2:InputPort , lv2:ControlPort ;\n        lv2:index " << d.layout.firstParameter() + i
      << " ;\n        lv2:symbol \"" << d.parameterSymbols[i] << "\" ;\n        lv2:name " << quoted(d.parameterNames[i])
      << " ;\n";
    // A stepped parameter becomes an integer port from 0 to the label count minus one, with one
    // scale point per label. For example, labels Off and On give minimum 0, maximum 1, and points
    // 0 Off and 1 On. Its default is the step index of the unprobed value.
    if (steps.stepped()) {
        std::string all;
        for (std::size_t k = 0; k < steps.labels.size(); ++k) all += (k ? ", " : "") + steps.labels[k];
        p << "        rdfs:comment " << quoted(d.parameterNames[i] + ": " + all + ".") << " ;\n";
        p << "        lv2:portProperty lv2:integer , " << (steps.toggled() ? "lv2:toggled" : "lv2:enumeration")
          << " ;\n        lv2:default " << steps.indexFor(d.defaults[i]) << " ;\n        lv2:minimum 0 ;\n"
          << "        lv2:maximum " << steps.labels.size() - 1;
        for (std::size_t k = 0; k < steps.labels.size(); ++k) {
            p << " ;\n        lv2:scalePoint [ rdfs:label " << quoted(steps.labels[k]) << " ; rdf:value " << k << " ]";
        }
        p << " ;\n    ]";
        return p.str();
    }
    // The comment joins the probed end texts and the unit. For example, lowest "-12", highest "12"
    // and unit "dB" give "Gain, from -12 to 12 dB.".
    p << "        rdfs:comment "
      << quoted(d.parameterNames[i] + ", from " + d.lowestTexts[i] + " to " + d.highestTexts[i] +
                (d.unitTexts[i].empty() ? "" : " " + d.unitTexts[i]) + ".")
      << " ;\n";
    if (const char* unit = unitOf(d.name, d.parameterNames[i])) p << "        units:unit " << unit << " ;\n";
    // Taking min and max keeps minimum no greater than maximum, even when the port's number falls
    // as the value rises.
    const float lowest = steps.portFor(0.0f), highest = steps.portFor(1.0f);
    p << "        lv2:default " << number(steps.portFor(d.defaults[i])) << " ;\n        lv2:minimum "
      << number(std::min(lowest, highest)) << " ;\n        lv2:maximum " << number(std::max(lowest, highest))
      << " ;\n    ]";
    return p.str();
}

// A parameter's value in a preset: the port's own number.
std::string portValue(const Description& d, uint32_t i, float value) {
    const PortMapping& steps = d.steps[i];
    return number(steps.portFor(value));
}

// The UI: what it needs of the host, and the ports whose changes it is told of.
std::string uiTurtle(const Description& d) {
    const Lv2PortLayout& l = d.layout;
    std::ostringstream out;
    out << "\n<" << uiUri(d.name) << ">\n    a ui:X11UI ;\n"
        << "    lv2:requiredFeature ui:parent , urid:map ;\n"
        << "    lv2:optionalFeature ui:resize , ui:touch , ui:idleInterface , opts:options ;\n"
        << "    lv2:extensionData ui:idleInterface";
    std::vector<std::string> symbols = d.parameterSymbols;
    symbols.push_back("program");
    for (const std::string& symbol : symbols) {
        out << " ;\n    ui:portNotification [ ui:plugin <" << pluginUri(d.name) << "> ; lv2:symbol \"" << symbol
            << "\" ; ui:protocol ui:floatProtocol ]";
    }
    if (l.messages) {
        out << " ;\n    ui:portNotification [ ui:plugin <" << pluginUri(d.name)
            << "> ; lv2:symbol \"notify\" ; ui:notifyType atom:Object ; ui:protocol atom:eventTransfer ]";
    }
    out << " .\n";
    return out.str();
}

// Writes the chunk property when message ports exist, then the licence, then any stereo groups,
// and then the plug-in with all of its ports.
std::string pluginTurtle(const Description& d, const std::string& minorVersion, const std::string& microVersion) {
    const Lv2PortLayout& l = d.layout;
    std::ostringstream out;
    out << kPrefixes;
    const PluginFacts* facts = factsFor(d.name);
    // Port groups are declared only for exactly two channels. Mono or other counts get plain
    // numbered ports.
    const bool stereoIn = l.inputs == 2, stereoOut = l.outputs == 2;
    const std::string inGroup = pluginUri(d.name) + "#in", outGroup = pluginUri(d.name) + "#out";
    if (l.messages) {
        out << "<" << kChunkProperty << ">\n    a lv2:Parameter ;\n    rdfs:label \"editor state\" ;\n"
            << "    rdfs:comment \"The program's state block: what the editor shows beyond the controls.\" ;\n"
            << "    rdfs:range atom:Chunk .\n\n";
    }
    out << "<" << kLicense << ">\n"
        << "    rdfs:label \"Proprietary licence of the plug-in suite: all rights reserved\" .\n\n";
    if (stereoIn) {
        out << "<" << inGroup << ">\n    a pg:InputGroup , pg:StereoGroup ;\n    lv2:symbol \"in\" ;\n"
            << "    rdfs:label \"Input\" .\n\n";
    }
    if (stereoOut) {
        out << "<" << outGroup << ">\n    a pg:OutputGroup , pg:StereoGroup ;\n    lv2:symbol \"out\" ;\n"
            << "    rdfs:label \"Output\" .\n\n";
    }
    out << "<" << pluginUri(d.name) << ">\n    a lv2:Plugin , doap:Project , "
        << classOf(d) << " ;\n    doap:name " << quoted(d.name) << " ;\n";
    if (facts) out << "    rdfs:comment " << quoted(facts->comment) << " ;\n";
    if (stereoIn) out << "    pg:mainInput <" << inGroup << "> ;\n";
    if (stereoOut) out << "    pg:mainOutput <" << outGroup << "> ;\n";
    out << "    lv2:minorVersion " << minorVersion << " ;\n    lv2:microVersion " << microVersion << " ;\n"
        << "    doap:license <" << kLicense << "> ;\n"
        << "    doap:maintainer [ a foaf:Organization ; foaf:name " << quoted(d.vendor.empty() ? d.name : d.vendor)
        << " ] ;\n"
        << (d.instrument ? "    lv2:requiredFeature urid:map ;\n    lv2:optionalFeature "
                         : "    lv2:optionalFeature urid:map , ")
        << "lv2:hardRTCapable , opts:options , bufsz:boundedBlockLength ;\n"
        << "    opts:supportedOption bufsz:maxBlockLength ;\n";
    if (d.editor) out << "    ui:ui <" << uiUri(d.name) << "> ;\n";
    // The block the UI and the plug-in exchange in patch:Set messages.
    if (l.messages) out << "    patch:readable <" << kChunkProperty << "> ;\n    patch:writable <" << kChunkProperty << "> ;\n";
    // The worker selects programs chosen while the plug-in runs, and carries the UI's blocks.
    out << "    lv2:optionalFeature work:schedule ;\n    lv2:extensionData work:interface ;\n";
    out << "    lv2:extensionData state:interface ;\n    lv2:port\n";
    // Each port is built as its own text and joined at the end, so the separators can be chosen
    // once the last port is known.
    std::vector<std::string> ports;
    for (uint32_t c = 0; c < l.inputs; ++c) {
        std::ostringstream p;
        audioPort(p, l.firstInput() + c, true, c, stereoIn ? inGroup : std::string());
        ports.push_back(p.str());
    }
    for (uint32_t c = 0; c < l.outputs; ++c) {
        std::ostringstream p;
        audioPort(p, l.firstOutput() + c, false, c, stereoOut ? outGroup : std::string());
        ports.push_back(p.str());
    }
    for (uint32_t i = 0; i < l.parameters; ++i) ports.push_back(parameterPort(d, i));
    {
        std::ostringstream p;
        p << "    [\n        a lv2:InputPort , lv2:ControlPort ;\n        lv2:index " << l.programPort()
          << " ;\n        lv2:symbol \"program\" ;\n        lv2:name \"Program\" ;\n"
          << "        rdfs:comment \"The factory program.\" ;\n"
          << "        lv2:portProperty lv2:integer , lv2:enumeration ;\n        lv2:default 0 ;\n"
          << "        lv2:minimum 0 ;\n        lv2:maximum " << (d.programs.empty() ? 0 : d.programs.size() - 1);
        for (std::size_t n = 0; n < d.programs.size(); ++n) {
            p << " ;\n        lv2:scalePoint [ rdfs:label " << quoted(d.programs[n].name) << " ; rdf:value " << n
              << " ]";
        }
        p << " ;\n    ]";
        ports.push_back(p.str());
    }
    {
        std::ostringstream p;
        p << "    [\n        a lv2:OutputPort , lv2:ControlPort ;\n        lv2:index " << l.latencyPort()
          << " ;\n        lv2:symbol \"latency\" ;\n        lv2:name \"Latency\" ;\n"
          << "        rdfs:comment \"How many frames the output lags behind the input.\" ;\n"
          << "        units:unit units:frame ;\n"
          << "        lv2:designation lv2:latency ;\n        lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
          << "        lv2:default " << d.latency << " ;\n        lv2:minimum 0 ;\n        lv2:maximum "
          << std::max<int32_t>(d.latency, 1 << 20) << " ;\n    ]";
        ports.push_back(p.str());
    }
    {
        std::ostringstream p;
        p << "    [\n        a lv2:InputPort , lv2:ControlPort ;\n        lv2:index " << l.enabledPort()
          << " ;\n        lv2:symbol \"enabled\" ;\n        lv2:name \"Enabled\" ;\n"
          << "        rdfs:comment \"Off bypasses the plug-in: its output fades to the input, delayed by the "
             "latency.\" ;\n"
          << "        lv2:designation lv2:enabled ;\n        lv2:portProperty lv2:toggled , lv2:integer ;\n"
          << "        lv2:default 1 ;\n        lv2:minimum 0 ;\n        lv2:maximum 1 ;\n    ]";
        ports.push_back(p.str());
    }
    if (l.midi) {
        std::ostringstream p;
        p << "    [\n        a lv2:InputPort , atom:AtomPort ;\n        atom:bufferType atom:Sequence ;\n"
          << "        atom:supports midi:MidiEvent ;\n        lv2:designation lv2:control ;\n"
          << "        lv2:index " << l.midiPort() << " ;\n        lv2:symbol \"midi_in\" ;\n"
          << "        lv2:name \"MIDI In\" ;\n        rdfs:comment \"MIDI notes that play the instrument.\" ;\n    ]";
        ports.push_back(p.str());
    }
    // The UI's message ports; optional, so hosts without atom ports (lv2apply)
    // still run the plug-in.
    if (l.messages) {
        // Index 0 of each array describes the control input and index 1 the notify output.
        const char* const kinds[] = {"InputPort", "OutputPort"};
        const char* const symbols[] = {"control", "notify"};
        const char* const names[] = {"Control", "Notify"};
        const char* const comments[] = {"The editor's state block from the UI.", "The state block for the UI."};
        for (int n = 0; n < 2; ++n) {
            std::ostringstream p;
            p << "    [\n        a lv2:" << kinds[n] << " , atom:AtomPort ;\n        atom:bufferType atom:Sequence ;\n"
              << "        atom:supports patch:Message ;\n        lv2:portProperty lv2:connectionOptional ;\n"
              << (n == 0 && !l.midi ? "        lv2:designation lv2:control ;\n" : "")
              << "        rsz:minimumSize " << messagePortBytes(d.blockBytes) << " ;\n"
              << "        lv2:index " << (n == 0 ? l.controlPort() : l.notifyPort()) << " ;\n        lv2:symbol \""
              << symbols[n] << "\" ;\n        lv2:name \"" << names[n] << "\" ;\n        rdfs:comment \""
              << comments[n] << "\" ;\n    ]";
            ports.push_back(p.str());
        }
    }
    // Ports are separated by " ," and the last one ends the plug-in statement with " .".
    for (std::size_t n = 0; n < ports.size(); ++n) out << ports[n] << (n + 1 < ports.size() ? " ,\n" : " .\n");
    if (d.editor) out << uiTurtle(d);
    return out.str();
}

// Every parameter the unit table names exists and its port carries its number,
// so no port claims a unit for a value that is not in it.
bool unitsHold(const Description& d, std::string& error) {
    for (const UnitFacts& facts : kUnitFacts) {
        if (d.name != facts.plugin) continue;
        for (const char* name : facts.parameters) {
            const auto at = std::find(d.parameterNames.begin(), d.parameterNames.end(), std::string(name));
            if (at == d.parameterNames.end()) {
                error = d.name + " has no parameter " + name + " for its unit";
                return false;
            }
            // The name's position is also its index into steps, because the two vectors run in
            // parallel.
            if (!d.steps[static_cast<std::size_t>(at - d.parameterNames.begin())].scaled()) {
                error = d.name + "'s " + name + " does not show a number in a straight line with its value";
                return false;
            }
        }
    }
    return true;
}

// Declares the program property and the factory bank even when there are no programs. Each preset
// then sets the program port and every parameter port, and stores the program number as state. For
// example, preset 2 gives program 2.0 and "2"^^xsd:int.
std::string presetsTurtle(const Description& d) {
    std::ostringstream out;
    out << kPrefixes;
    out << "<" << kProgramProperty << ">\n    a rdf:Property ;\n    rdfs:label \"program\" ;\n"
        << "    rdfs:comment \"The factory program the preset selects.\" ;\n    rdfs:range xsd:int .\n\n";
    out << bankUri(d) << "\n    a pset:Bank ;\n    rdfs:label " << quoted(d.name + " factory programs") << " .\n\n";
    for (std::size_t p = 0; p < d.programs.size(); ++p) {
        const Program& program = d.programs[p];
        out << presetUri(d, p) << "\n    a pset:Preset ;\n    lv2:appliesTo <" << pluginUri(d.name) << "> ;\n"
            << "    rdfs:label " << quoted(program.name) << " ;\n    pset:bank " << bankUri(d)
            << " ;\n    lv2:port [ lv2:symbol \"program\" ; pset:value "
            << p << ".0 ]";
        for (std::size_t i = 0; i < program.values.size(); ++i) {
            out << " ,\n        [ lv2:symbol \"" << d.parameterSymbols[i] << "\" ; pset:value "
                << portValue(d, static_cast<uint32_t>(i), program.values[i]) << " ]";
        }
        out << " ;\n    state:state [ <" << kProgramProperty << "> \"" << p << "\"^^xsd:int ] .\n\n";
    }
    return out.str();
}

// Truncates any existing file. The stream's state is read after close, so a failed open, write or
// close all answer false.
bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    return static_cast<bool>(file);
}

}  // namespace
}  // namespace plug::lv2

int main(int argc, char** argv) {
    using namespace plug::lv2;
    // Accepts only a non-empty run of digits shorter than ten characters. "07" passes, while ""
    // and "1.0" fail. The text is written into the Turtle as given.
    const auto count = [](const char* text) {
        return *text && std::strspn(text, "0123456789") == std::strlen(text) && std::strlen(text) < 10;
    };
    // Wrong arguments exit with 2. Probing, file-system and write failures exit with 1.
    if ((argc != 6 && argc != 7) || !count(argv[4]) || !count(argv[5])) {
        std::fprintf(stderr, "usage: lv2_bundle_generator PLUGIN_LIBRARY BUNDLE_FOLDER ADAPTER_FILE_NAME "
                             "MINOR_VERSION MICRO_VERSION [UI_LIBRARY]\n");
        return 2;
    }
    Description d;
    std::string error;
    if (!describe(argv[1], d, error) || !unitsHold(d, error)) {
        std::fprintf(stderr, "lv2_bundle_generator: %s\n", error.c_str());
        return 1;
    }
    // The trailing slash is added once here, and every file path below is built on it.
    const std::string folder = std::string(argv[2]) + "/";
    // The UI library goes into the bundle of a plug-in with an editor only.
    std::string ui;
    if (argc == 7) {
        namespace fs = std::filesystem;
        const fs::path source = argv[6];
        const fs::path target = fs::path(folder) / source.filename();
        std::error_code failure;
        // For a plug-in with an editor, the UI library overwrites any older copy in the bundle.
        // For one without, any copy is removed. Removing a file that is not there is not an error
        // for std::filesystem::remove.
        if (d.editor) {
            fs::copy_file(source, target, fs::copy_options::overwrite_existing, failure);
            ui = source.filename().string();
        } else {
            fs::remove(target, failure);
        }
        if (failure) {
            std::fprintf(stderr, "lv2_bundle_generator: %s: %s\n", target.string().c_str(), failure.message().c_str());
            return 1;
        }
    }
    // The editor flag is recomputed from whether a UI library was copied. A plug-in with an editor
    // but no UI argument therefore gets no ui:ui line and no UI description.
    d.editor = !ui.empty();
    // Writing stops at the first failure, so files written before it stay on disk.
    if (!writeFile(folder + "manifest.ttl", manifest(d, argv[3], ui)) ||
        !writeFile(folder + d.name + ".ttl", pluginTurtle(d, argv[4], argv[5])) || !writeFile(folder + "presets.ttl", presetsTurtle(d))) {
        std::fprintf(stderr, "lv2_bundle_generator: cannot write the bundle in %s\n", argv[2]);
        return 1;
    }
    return 0;
}
