// Runs the validator's check groups, each in a child process so that a crash
// or a hang is reported and the run goes on, and writes the report.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace plug::host {

struct ValidateOptions {
    std::string plugin;      // as the user gave it, for the reproduce hints
    std::string pluginPath;  // the library file
    uint64_t seed = 0;
    int level = 5;
    std::string junitPath;
    std::vector<std::string> groups;  // only these groups; empty runs all
    bool verbose = false;
    double timeoutSeconds = 600.0;  // for one group's child
};

// Runs every selected group and prints the report; answers the exit status
// (0 when every check passed or was skipped, 1 otherwise).
int runValidation(const ValidateOptions& options, std::ostream& out);

// The child's side: runs one group from check `firstCheck` on and writes the
// line protocol the parent reads to standard output. Answers its exit status.
int runValidationGroup(const ValidateOptions& options, const std::string& group, int firstCheck);

// Names of all groups, in order.
std::vector<std::string> validationGroupNames();

}  // namespace plug::host
