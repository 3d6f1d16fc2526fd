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

bool applySetup(HostedPlugin& plugin, const PluginSetup& setup, std::string& error) {
    if (!setup.stateFile.empty()) {
        std::vector<uint8_t> bytes;
        if (!readFileBytes(setup.stateFile, bytes, error)) return false;
        // A file holds either a whole bank or one program; try the bank first.
        if (plugin.loadState(bytes, false) == 0 && plugin.loadState(bytes, true) == 0) {
            error = "the plug-in refused the state in " + setup.stateFile;
            return false;
        }
    }
    if (!setup.program.empty()) {
        const int32_t index = plugin.findProgram(setup.program);
        if (index < 0) {
            error = "no program " + setup.program + " (the plug-in has " + std::to_string(plugin.programCount()) +
                    ")";
            return false;
        }
        plugin.selectProgram(index);
    }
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
