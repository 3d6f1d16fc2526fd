#include "host/PluginSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/CommandLine.h"
#include "host/Commands.h"

namespace plug::host {

namespace {

bool splitAssignment(const std::string& text, std::string& name, std::string& value) {
    const auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    name = text.substr(0, eq);
    value = text.substr(eq + 1);
    return true;
}

}  // namespace

namespace {

// A state file: "PHST", then little-endian 32-bit words: format 1, the
// plug-in's id, 0 for a bank or 1 for a program, and the block's size; then
// the block as the plug-in saved it.
constexpr uint8_t kStateMagic[4] = {'P', 'H', 'S', 'T'};
constexpr std::size_t kStateHeaderBytes = 20;

void putWord(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t wordAt(const std::vector<uint8_t>& bytes, std::size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

const char* kindName(bool programOnly) { return programOnly ? "program" : "bank"; }

// The plug-in's four-character id as text where it is printable.
std::string idText(uint32_t id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>(id >> shift);
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return "'" + text + "'";
}

}  // namespace

bool saveStateFile(HostedPlugin& plugin, const std::string& path, bool programOnly, std::string& error,
                   std::size_t* byteCount) {
    const std::vector<uint8_t> block = plugin.saveState(programOnly);
    if (block.empty()) {
        error = "the plug-in gave an empty state block";
        return false;
    }
    std::vector<uint8_t> file(kStateMagic, kStateMagic + 4);
    putWord(file, 1);
    putWord(file, static_cast<uint32_t>(plugin.record()->pluginId));
    putWord(file, programOnly ? 1 : 0);
    putWord(file, static_cast<uint32_t>(block.size()));
    file.insert(file.end(), block.begin(), block.end());
    if (!writeFileBytes(path, file, error)) return false;
    if (byteCount) *byteCount = block.size();
    return true;
}

bool loadStateFile(HostedPlugin& plugin, const std::string& path, bool programOnly, std::string& error,
                   std::size_t* byteCount) {
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path, bytes, error)) return false;
    if (bytes.empty()) {
        error = path + " is empty";
        return false;
    }
    const uint32_t ownId = static_cast<uint32_t>(plugin.record()->pluginId);
    if (bytes.size() >= kStateHeaderBytes && std::equal(kStateMagic, kStateMagic + 4, bytes.begin())) {
        const uint32_t version = wordAt(bytes, 4), id = wordAt(bytes, 8), kind = wordAt(bytes, 12);
        const uint32_t size = wordAt(bytes, 16);
        if (version != 1 || kind > 1 || size != bytes.size() - kStateHeaderBytes) {
            error = path + " is a damaged or newer state file";
            return false;
        }
        if (id != ownId) {
            error = path + " holds the state of plug-in " + idText(id) + ", not of " + plugin.displayName() + " (" +
                    idText(ownId) + ")";
            return false;
        }
        if ((kind == 1) != programOnly) {
            error = path + " holds a " + kindName(kind == 1) + ", not a " + kindName(programOnly) +
                    (programOnly ? "" : " (load it with --program-only)");
            return false;
        }
        bytes.erase(bytes.begin(), bytes.begin() + kStateHeaderBytes);
    } else if (bytes.size() != plugin.saveState(programOnly).size()) {
        // A file without the header is taken only as a raw block of the size
        // this plug-in saves (files written before the header existed).
        error = path + " is not a " + std::string(kindName(programOnly)) + " state of " + plugin.displayName();
        return false;
    }
    if (plugin.loadState(bytes, programOnly) < 0) {
        error = "the plug-in refused the " + std::to_string(bytes.size()) + "-byte " +
                std::string(programOnly ? "program" : "bank") + " state in " + path;
        return false;
    }
    if (byteCount) *byteCount = bytes.size();
    return true;
}

bool readSetup(const CommandLine& cl, PluginSetup& setup, std::string& error) {
    setup.program = cl.value("program");
    setup.stateFile = cl.value("state");
    setup.programStateFile = cl.value("program-state");
    setup.parameters = cl.values("param");
    setup.parameterTexts = cl.values("param-text");
    std::string name, value;
    for (const std::string& assignment : setup.parameters) {
        if (!splitAssignment(assignment, name, value)) {
            error = "--param wants NAME=VALUE, not " + assignment;
            return false;
        }
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !std::isfinite(v) || v < 0.0 || v > 1.0) {
            error = "--param " + name + " wants a normalised value from 0 to 1, not " + value;
            return false;
        }
    }
    for (const std::string& assignment : setup.parameterTexts) {
        if (!splitAssignment(assignment, name, value)) {
            error = "--param-text wants NAME=TEXT, not " + assignment;
            return false;
        }
    }
    return true;
}

bool applySetup(HostedPlugin& plugin, const PluginSetup& setup, std::string& error) {
    if (!setup.stateFile.empty() && !loadStateFile(plugin, setup.stateFile, false, error)) return false;
    if (!setup.program.empty()) {
        const int32_t index = plugin.findProgram(setup.program);
        if (index < 0) {
            error = "no program " + setup.program + " (the plug-in has " + std::to_string(plugin.programCount()) +
                    ")" + didYouMean(setup.program, programNames(plugin));
            return false;
        }
        plugin.selectProgram(index);
    }
    if (!setup.programStateFile.empty() && !loadStateFile(plugin, setup.programStateFile, true, error)) return false;
    for (const std::string& assignment : setup.parameters) {
        std::string name, value;
        if (!splitAssignment(assignment, name, value)) {
            error = "--param wants NAME=VALUE, not " + assignment;
            return false;
        }
        const int32_t index = plugin.findParameter(name);
        if (index < 0) {
            error = "no parameter " + name + didYouMean(name, parameterNames(plugin));
            return false;
        }
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0' || !std::isfinite(v) || v < 0.0 || v > 1.0) {
            error = "--param " + name + " wants a normalised value from 0 to 1";
            return false;
        }
        plugin.setParameter(index, static_cast<float>(v));
    }
    for (const std::string& assignment : setup.parameterTexts) {
        std::string name, value;
        if (!splitAssignment(assignment, name, value)) {
            error = "--param-text wants NAME=TEXT, not " + assignment;
            return false;
        }
        const int32_t index = plugin.findParameter(name);
        if (index < 0) {
            error = "no parameter " + name + didYouMean(name, parameterNames(plugin));
            return false;
        }
        if (!plugin.setParameterText(index, value)) {
            error = "the plug-in did not accept \"" + value + "\" for " + name;
            return false;
        }
    }
    return true;
}

}  // namespace plug::host
