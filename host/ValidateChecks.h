// The validator's check groups. Each group is a list of named checks built
// from the plug-in's facts and the level; a check loads its own instances, so
// a group can resume after a check that crashed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/ValidateSupport.h"

namespace plug::host {

struct Check {
    std::string name;
    std::function<void(CheckContext&)> run;
};

using GroupBuilder = std::vector<Check> (*)(const PluginFacts& facts, int level);

struct CheckGroup {
    const char* name;
    GroupBuilder build;
};

// Every group, in the order they run.
const std::vector<CheckGroup>& checkGroups();

std::vector<Check> identityChecks(const PluginFacts& facts, int level);
std::vector<Check> processingChecks(const PluginFacts& facts, int level);
std::vector<Check> tailChecks(const PluginFacts& facts, int level);
std::vector<Check> latencyChecks(const PluginFacts& facts, int level);
std::vector<Check> automationChecks(const PluginFacts& facts, int level);
std::vector<Check> stateChecks(const PluginFacts& facts, int level);
std::vector<Check> lifecycleChecks(const PluginFacts& facts, int level);
std::vector<Check> realtimeChecks(const PluginFacts& facts, int level);
std::vector<Check> instrumentChecks(const PluginFacts& facts, int level);

// Sample rates and block sizes the processing checks use at a level.
std::vector<double> sampleRatesForLevel(int level);
std::vector<int32_t> blockSizesForLevel(int level);

// Plays a few notes on an instrument so that processing has something to do.
void addSomeNotes(EventList& events, CheckContext& ctx, int32_t frames);

}  // namespace plug::host
