// Writes an LV2 bundle's Turtle for one plug-in library, from what the
// plug-in itself answers through its record: names, channels, parameters with
// their defaults, each factory program as a preset, and for a plug-in with an
// editor its X11 UI (the UI library is copied into the bundle then, and a
// stale copy removed otherwise).
//   lv2_bundle_generator PLUGIN_LIBRARY BUNDLE_FOLDER ADAPTER_FILE_NAME MINOR_VERSION MICRO_VERSION [UI_LIBRARY]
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

namespace plug::lv2 {
namespace {

constexpr double kDescribedRate = 44100.0;
constexpr int32_t kDescribedBlock = 512;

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

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A Turtle decimal or double, never an integer literal.
std::string number(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
    std::string text = buffer;
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// Port symbols are C identifiers, unique within the plug-in.
std::string symbolFor(const std::string& name, std::set<std::string>& taken) {
    std::string symbol;
    for (char c : name) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        symbol += word ? static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) : '_';
    }
    if (symbol.empty() || (symbol[0] >= '0' && symbol[0] <= '9')) symbol = "p_" + symbol;
    std::string unique = symbol;
    for (int n = 2; !taken.insert(unique).second; ++n) unique = symbol + "_" + std::to_string(n);
    return unique;
}

struct Program {
    std::string name;
    std::vector<float> values;
};

struct Description {
    std::string name;
    std::string vendor;
    bool instrument = false;
    bool dynamics = false;
    bool editor = false;
    uint32_t blockBytes = 0;
    int32_t latency = 0;
    Lv2PortLayout layout;
    std::vector<std::string> parameterNames;
    std::vector<std::string> parameterSymbols;
    std::vector<float> defaults;
    std::vector<Program> programs;
};

std::string stemOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool describe(const std::string& path, Description& d, std::string& error) {
    auto plugin = host::HostedPlugin::load(path, error);
    if (!plugin) return false;
    plugin->start(kDescribedRate, kDescribedBlock);
    d.name = stemOf(path);
    d.vendor = plugin->vendorName();
    d.instrument = plugin->isInstrument();
    d.dynamics = plugin->dispatch(kOpCategory) == kCategoryDynamics;
    d.latency = plugin->latency();
    d.layout.inputs = static_cast<uint32_t>(plugin->inputCount());
    d.layout.outputs = static_cast<uint32_t>(plugin->outputCount());
    d.layout.parameters = static_cast<uint32_t>(plugin->parameterCount());
    d.layout.midi = d.instrument;
    d.editor = hasUi(plugin->flags());
    d.layout.messages = hasMessagePorts(plugin->flags());
    if (d.layout.messages) d.blockBytes = static_cast<uint32_t>(plugin->saveState(true).size());
    std::set<std::string> taken = {"program", "latency", "midi_in", "control", "notify"};
    for (uint32_t c = 0; c < d.layout.inputs; ++c) taken.insert("in_" + std::to_string(c + 1));
    for (uint32_t c = 0; c < d.layout.outputs; ++c) taken.insert("out_" + std::to_string(c + 1));
    const int32_t initial = plugin->currentProgram();
    for (int32_t i = 0; i < plugin->parameterCount(); ++i) {
        std::string name = trimmed(plugin->parameterName(i));
        if (name.empty()) name = "Parameter " + std::to_string(i + 1);
        d.parameterNames.push_back(name);
        d.parameterSymbols.push_back(symbolFor(name, taken));
        d.defaults.push_back(plugin->parameter(i));
    }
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

const char kPrefixes[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

std::string presetUri(const Description& d, std::size_t index) {
    return "<" + pluginUri(d.name) + ":preset:" + std::to_string(index) + ">";
}

std::string manifest(const Description& d, const std::string& adapter, const std::string& ui) {
    std::ostringstream out;
    out << kPrefixes;
    out << "<" << pluginUri(d.name) << ">\n    a lv2:Plugin ;\n    lv2:binary <" << adapter << "> ;\n"
        << "    rdfs:seeAlso <" << d.name << ".ttl> .\n";
    if (!ui.empty()) {
        out << "\n<" << uiUri(d.name) << ">\n    a ui:X11UI ;\n    ui:binary <" << ui << "> ;\n"
            << "    rdfs:seeAlso <" << d.name << ".ttl> .\n";
    }
    for (std::size_t p = 0; p < d.programs.size(); ++p) {
        out << "\n" << presetUri(d, p) << "\n    a pset:Preset ;\n    lv2:appliesTo <" << pluginUri(d.name)
            << "> ;\n    rdfs:label " << quoted(d.programs[p].name) << " ;\n    rdfs:seeAlso <presets.ttl> .\n";
    }
    return out.str();
}

void audioPort(std::ostringstream& out, uint32_t index, bool input, uint32_t channel) {
    const std::string kind = input ? "in" : "out";
    out << "    [\n        a lv2:AudioPort , lv2:" << (input ? "InputPort" : "OutputPort") << " ;\n"
        << "        lv2:index " << index << " ;\n        lv2:symbol \"" << kind << "_" << channel + 1 << "\" ;\n"
        << "        lv2:name \"" << (input ? "In " : "Out ") << channel + 1 << "\" ;\n    ]";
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

std::string pluginTurtle(const Description& d, const std::string& minorVersion, const std::string& microVersion) {
    const Lv2PortLayout& l = d.layout;
    std::ostringstream out;
    out << kPrefixes;
    out << "<" << pluginUri(d.name) << ">\n    a lv2:Plugin , doap:Project , "
        << (d.instrument ? "lv2:InstrumentPlugin" : d.dynamics ? "lv2:DynamicsPlugin" : "lv2:UtilityPlugin")
        << " ;\n    doap:name " << quoted(d.name) << " ;\n"
        << "    lv2:minorVersion " << minorVersion << " ;\n    lv2:microVersion " << microVersion << " ;\n"
        << "    doap:license <http://usefulinc.com/doap/licenses/unspecified> ;\n"
        << "    doap:maintainer [ foaf:name " << quoted(d.vendor.empty() ? d.name : d.vendor) << " ] ;\n"
        << (d.instrument ? "    lv2:requiredFeature urid:map ;\n    lv2:optionalFeature "
                         : "    lv2:optionalFeature urid:map , ")
        << "lv2:hardRTCapable , opts:options , bufsz:boundedBlockLength ;\n"
        << "    opts:supportedOption bufsz:maxBlockLength ;\n";
    if (d.editor) out << "    ui:ui <" << uiUri(d.name) << "> ;\n";
    if (l.messages) out << "    lv2:optionalFeature work:schedule ;\n    lv2:extensionData work:interface ;\n";
    out << "    lv2:extensionData state:interface ;\n    lv2:port\n";
    std::vector<std::string> ports;
    for (uint32_t c = 0; c < l.inputs; ++c) {
        std::ostringstream p;
        audioPort(p, l.firstInput() + c, true, c);
        ports.push_back(p.str());
    }
    for (uint32_t c = 0; c < l.outputs; ++c) {
        std::ostringstream p;
        audioPort(p, l.firstOutput() + c, false, c);
        ports.push_back(p.str());
    }
    for (uint32_t i = 0; i < l.parameters; ++i) {
        std::ostringstream p;
        p << "    [\n        a lv2:InputPort , lv2:ControlPort ;\n        lv2:index " << l.firstParameter() + i
          << " ;\n        lv2:symbol \"" << d.parameterSymbols[i] << "\" ;\n        lv2:name "
          << quoted(d.parameterNames[i]) << " ;\n        lv2:default " << number(d.defaults[i])
          << " ;\n        lv2:minimum 0.0 ;\n        lv2:maximum 1.0 ;\n    ]";
        ports.push_back(p.str());
    }
    {
        std::ostringstream p;
        p << "    [\n        a lv2:InputPort , lv2:ControlPort ;\n        lv2:index " << l.programPort()
          << " ;\n        lv2:symbol \"program\" ;\n        lv2:name \"Program\" ;\n"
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
          << "        lv2:designation lv2:latency ;\n        lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
          << "        lv2:default " << d.latency << " ;\n        lv2:minimum 0 ;\n        lv2:maximum "
          << std::max<int32_t>(d.latency, 1 << 20) << " ;\n    ]";
        ports.push_back(p.str());
    }
    if (l.midi) {
        std::ostringstream p;
        p << "    [\n        a lv2:InputPort , atom:AtomPort ;\n        atom:bufferType atom:Sequence ;\n"
          << "        atom:supports midi:MidiEvent ;\n        lv2:designation lv2:control ;\n"
          << "        lv2:index " << l.midiPort() << " ;\n        lv2:symbol \"midi_in\" ;\n"
          << "        lv2:name \"MIDI In\" ;\n    ]";
        ports.push_back(p.str());
    }
    // The UI's message ports; optional, so hosts without atom ports (lv2apply)
    // still run the plug-in.
    if (l.messages) {
        const char* const kinds[] = {"InputPort", "OutputPort"};
        const char* const symbols[] = {"control", "notify"};
        const char* const names[] = {"Control", "Notify"};
        for (int n = 0; n < 2; ++n) {
            std::ostringstream p;
            p << "    [\n        a lv2:" << kinds[n] << " , atom:AtomPort ;\n        atom:bufferType atom:Sequence ;\n"
              << "        atom:supports patch:Message ;\n        lv2:portProperty lv2:connectionOptional ;\n"
              << (n == 0 && !l.midi ? "        lv2:designation lv2:control ;\n" : "")
              << "        rsz:minimumSize " << messagePortBytes(d.blockBytes) << " ;\n"
              << "        lv2:index " << (n == 0 ? l.controlPort() : l.notifyPort()) << " ;\n        lv2:symbol \""
              << symbols[n] << "\" ;\n        lv2:name \"" << names[n] << "\" ;\n    ]";
            ports.push_back(p.str());
        }
    }
    for (std::size_t n = 0; n < ports.size(); ++n) out << ports[n] << (n + 1 < ports.size() ? " ,\n" : " .\n");
    if (d.editor) out << uiTurtle(d);
    return out.str();
}

std::string presetsTurtle(const Description& d) {
    std::ostringstream out;
    out << kPrefixes;
    out << "<" << kProgramProperty << ">\n    a rdf:Property ;\n    rdfs:label \"program\" ;\n"
        << "    rdfs:comment \"The factory program the preset selects.\" ;\n    rdfs:range xsd:int .\n\n";
    for (std::size_t p = 0; p < d.programs.size(); ++p) {
        const Program& program = d.programs[p];
        out << presetUri(d, p) << "\n    a pset:Preset ;\n    lv2:appliesTo <" << pluginUri(d.name) << "> ;\n"
            << "    rdfs:label " << quoted(program.name) << " ;\n    lv2:port [ lv2:symbol \"program\" ; pset:value "
            << p << ".0 ]";
        for (std::size_t i = 0; i < program.values.size(); ++i) {
            out << " ,\n        [ lv2:symbol \"" << d.parameterSymbols[i] << "\" ; pset:value "
                << number(program.values[i]) << " ]";
        }
        out << " ;\n    state:state [ <" << kProgramProperty << "> \"" << p << "\"^^xsd:int ] .\n\n";
    }
    return out.str();
}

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
    const auto count = [](const char* text) {
        return *text && std::strspn(text, "0123456789") == std::strlen(text) && std::strlen(text) < 10;
    };
    if ((argc != 6 && argc != 7) || !count(argv[4]) || !count(argv[5])) {
        std::fprintf(stderr, "usage: lv2_bundle_generator PLUGIN_LIBRARY BUNDLE_FOLDER ADAPTER_FILE_NAME "
                             "MINOR_VERSION MICRO_VERSION [UI_LIBRARY]\n");
        return 2;
    }
    Description d;
    std::string error;
    if (!describe(argv[1], d, error)) {
        std::fprintf(stderr, "lv2_bundle_generator: %s\n", error.c_str());
        return 1;
    }
    const std::string folder = std::string(argv[2]) + "/";
    // The UI library goes into the bundle of a plug-in with an editor only.
    std::string ui;
    if (argc == 7) {
        namespace fs = std::filesystem;
        const fs::path source = argv[6];
        const fs::path target = fs::path(folder) / source.filename();
        std::error_code failure;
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
    d.editor = !ui.empty();
    if (!writeFile(folder + "manifest.ttl", manifest(d, argv[3], ui)) ||
        !writeFile(folder + d.name + ".ttl", pluginTurtle(d, argv[4], argv[5])) || !writeFile(folder + "presets.ttl", presetsTurtle(d))) {
        std::fprintf(stderr, "lv2_bundle_generator: cannot write the bundle in %s\n", argv[2]);
        return 1;
    }
    return 0;
}
