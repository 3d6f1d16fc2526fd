// plughost validate: the command line of the stress suite.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>

#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/ValidateRunner.h"

namespace plug::host {

namespace {

const char kValidateUsage[] =
    "usage: plughost validate PLUGIN [options]\n"
    "Drives the plug-in the way the least forgiving hosts do, each group of checks in a child process.\n"
    "  --seed N                   the random seed (default: a fresh one, printed)\n"
    "  --level 1..10              the amount of work: rates, block sizes, audio, cycles (default 5)\n"
    "  --junit FILE               also write a JUnit XML report (default: none)\n"
    "  --group NAME[,NAME...]     only these groups (default: all nine)\n"
    "  --timeout SECONDS          the longest a group may run (default 600; 1800 from level 8)\n"
    "  --verbose                  show every check, not only failures\n"
    "  --                         the end of the options";

// Splits each value at commas and drops empty pieces, so '--group a,,b --group c' gives a, b and
// c.
std::vector<std::string> splitCommas(const std::vector<std::string>& values) {
    std::vector<std::string> out;
    for (const std::string& v : values) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = v.find(',', start);
            const std::string part = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!part.empty()) out.push_back(part);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return out;
}

}  // namespace

// Fills ValidateOptions from the command line. With --child, this process runs the one named group
// through runValidationGroup from the index --first; otherwise runValidation runs the selected
// groups and reports on standard output.
int runValidate(int argc, char** argv) {
    CommandLine cl(argc, argv, 2, {"verbose"}, {"seed", "level", "junit", "group", "timeout", "child", "first"},
                   kValidateUsage);
    if (const auto status = cl.finished()) return *status;
    if (cl.positional().size() != 1) return fail(2, kValidateUsage);
    ValidateOptions options;
    options.plugin = cl.positional()[0];
    options.pluginPath = resolvePluginPath(options.plugin);
    long level = 0;
    double timeout = 0.0;
    if (!cl.intValue("level", 5, 1, 10, level)) return fail(2, cl.error());
    // Read after the level because its default depends on it: 1800 seconds from level 8, 600
    // below; a given value must lie between 1 and 86400.
    if (!cl.doubleValue("timeout", level >= 8 ? 1800.0 : 600.0, 1.0, 86400.0, timeout)) return fail(2, cl.error());
    options.level = static_cast<int>(level);
    options.timeoutSeconds = timeout;
    if (cl.has("seed")) {
        const std::string text = cl.value("seed");
        char* end = nullptr;
        const unsigned long long seed = std::strtoull(text.c_str(), &end, 10);
        // Empty text, trailing characters and a leading minus are refused; strtoull would
        // otherwise accept '-1' by wrapping it to a huge value.
        if (text.empty() || *end != '\0' || text[0] == '-') return fail(2, "--seed wants a non-negative whole number");
        options.seed = seed;
    } else {
        // A fresh seed each run, printed so that any failure can be repeated.
        std::random_device device;
        // The device word shifted up 16 bits, mixed with the clock's low 16 bits, then reduced
        // below one billion so the seed has at most nine digits.
        options.seed = (static_cast<uint64_t>(device()) << 16) ^
                       static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count() & 0xFFFF);
        options.seed %= 1000000000ull;
    }
    options.junitPath = cl.value("junit");
    options.verbose = cl.has("verbose");
    options.groups = splitCommas(cl.values("group"));
    const std::vector<std::string> known = validationGroupNames();
    // Unknown group names end the command with status 2 before anything runs.
    for (const std::string& g : options.groups) {
        if (std::find(known.begin(), known.end(), g) == known.end()) return fail(2, "no check group " + g);
    }
    if (cl.has("child")) {
        long first = 0;
        // --first may range from 0 to 2^20, that is 1048576.
        if (!cl.intValue("first", 0, 0, 1 << 20, first)) return fail(2, cl.error());
        return runValidationGroup(options, cl.value("child"), static_cast<int>(first));
    }
    return runValidation(options, std::cout);
}

}  // namespace plug::host
