// Puts a loaded plug-in into the state a command line asks for: a state file,
// a program, parameter values and typed parameter texts, in that order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/HostedPlugin.h"

namespace plug::host {

class CommandLine;

struct PluginSetup {
    std::string stateFile;                    // a whole bank
    std::string programStateFile;             // one program, loaded into the current program
    std::string program;                      // index or name
    std::vector<std::string> parameters;      // NAME|INDEX=normalised value
    std::vector<std::string> parameterTexts;  // NAME|INDEX=text for the plug-in's parser
};

// The setup the options --state, --program-state, --program, --param and
// --param-text ask for; false with a one-line error for an assignment that is
// not NAME=VALUE or a --param value that is not a number from 0 to 1 (a bad
// command line, found before anything is loaded).
bool readSetup(const CommandLine& cl, PluginSetup& setup, std::string& error);

// Answers false with a one-line error when something cannot be applied.
bool applySetup(HostedPlugin& plugin, const PluginSetup& setup, std::string& error);

// Saves the plug-in's bank (or, with `programOnly`, its current program) as a
// state file: a header naming the plug-in and the kind of block, then the
// block. `byteCount` receives the block's size.
bool saveStateFile(HostedPlugin& plugin, const std::string& path, bool programOnly, std::string& error,
                   std::size_t* byteCount = nullptr, bool force = false);

// Loads a bank (or, with `programOnly`, a program) state file into the
// plug-in; answers false with a one-line error when the file cannot be read,
// is empty or the plug-in refuses it. `byteCount` receives the file's size.
bool loadStateFile(HostedPlugin& plugin, const std::string& path, bool programOnly, std::string& error,
                   std::size_t* byteCount = nullptr);

}  // namespace plug::host
