#include "host/PluginSetup.h"

#include <cmath>
#include <cstdlib>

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

bool loadStateFile(HostedPlugin& plugin, const std::string& path, bool programOnly, std::string& error,
                   std::size_t* byteCount) {
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path, bytes, error)) return false;
    if (bytes.empty()) {
        error = path + " is empty";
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

bool applySetup(HostedPlugin& plugin, const PluginSetup& setup, std::string& error) {
    if (!setup.stateFile.empty() && !loadStateFile(plugin, setup.stateFile, false, error)) return false;
    if (!setup.program.empty()) {
        const int32_t index = plugin.findProgram(setup.program);
        if (index < 0) {
            error = "no program " + setup.program + " (the plug-in has " + std::to_string(plugin.programCount()) +
                    ")";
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
            error = "no parameter " + name;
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
            error = "no parameter " + name;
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
