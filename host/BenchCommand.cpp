// plughost bench: the speed of each program as a table or JSON.
#include <cstdio>
#include <iostream>

#include "host/BenchRunner.h"
#include "host/CommandLine.h"
#include "host/Commands.h"

namespace plug::host {

// Status 0 on success, 1 when loading or benchmarking fails, 2 for a bad command line.
int runBench(int argc, char** argv) {
    // Parsing starts at the third word, after the tool and the command name; only --json is a
    // flag, the other five take values.
    CommandLine cl(argc, argv, 2, {"json"}, {"program", "seconds", "rate", "block", "runs"},
                   "usage: plughost bench PLUGIN [options]\n"
                   "The plug-in's processing speed in nanoseconds a frame, the median of several runs.\n"
                   "  --program N      only this program (default: every program)\n"
                   "  --seconds S      audio a run, 0.01...3600 (default 2)\n"
                   "  --rate R         the sample rate, 1000...768000 Hz (default 44100)\n"
                   "  --block N        frames a processing call, 1...65536 (default 512)\n"
                   "  --runs N         runs a program, 1...1000 (default 5)\n"
                   "  --json           one JSON object instead of the table\n"
                   "  --               the end of the options");
    // A help request or a parse error ends the command here with the status finished() gives, 0 or
    // 2.
    if (const auto status = cl.finished()) return *status;
    // Exactly one positional word, the plug-in, is accepted; none or several print the usage with
    // status 2.
    if (cl.positional().size() != 1) return fail(2, cl.usage());
    BenchOptions options;
    options.pluginPath = resolvePluginPath(cl.positional()[0]);
    long program = -1, block = 0, runs = 0;
    // The first value that fails stops the chain by short-circuit, so the error names that option.
    // Program's upper bound of 1 << 20 (1048576) fits the int32_t cast below.
    if (!cl.intValue("program", -1, -1, 1 << 20, program) || !cl.intValue("block", 512, 1, 65536, block) ||
        !cl.intValue("runs", 5, 1, 1000, runs) || !cl.doubleValue("seconds", 2.0, 0.01, 3600.0, options.seconds) ||
        !cl.doubleValue("rate", 44100.0, 1000.0, 768000.0, options.sampleRate)) {
        return fail(2, cl.error());
    }
    options.program = static_cast<int32_t>(program);
    options.blockSize = static_cast<int32_t>(block);
    options.runs = static_cast<int>(runs);
    BenchReport report;
    std::string error;
    // A plug-in that will not load, or a program past its count, comes back as status 1.
    if (!runBenchmark(options, report, error)) return fail(1, error);

    if (cl.has("json")) {
        // pinnedTo is written as JSON null, not an empty string, when the thread was not pinned.
        std::printf("{\"plugin\": %s, \"path\": %s, \"sampleRate\": %.0f, \"blockSize\": %d, \"seconds\": %g, "
                    "\"runs\": %d, \"pinnedTo\": %s, \"programs\": [",
                    jsonString(report.pluginName).c_str(), jsonString(options.pluginPath).c_str(), options.sampleRate,
                    options.blockSize, options.seconds, options.runs,
                    report.pinnedTo.empty() ? "null" : jsonString(report.pinnedTo).c_str());
        for (std::size_t i = 0; i < report.results.size(); ++i) {
            const BenchResult& r = report.results[i];
            // Every object but the first is preceded by a comma, so the array ends without a
            // trailing one.
            std::printf("%s\n  {\"program\": %d, \"name\": %s, \"nsPerFrame\": %.3f, \"fastestNsPerFrame\": %.3f, "
                        "\"slowestNsPerFrame\": %.3f, \"realtimeFactor\": %.2f}",
                        i ? "," : "", r.program, jsonString(r.programName).c_str(), r.nsPerFrame, r.fastestNsPerFrame,
                        r.slowestNsPerFrame, r.realtimeFactor);
        }
        std::printf("\n]}\n");
        return 0;
    }
    // The temporary "pinned to ..." string lives until the end of this full expression, so its
    // c_str stays valid during printf.
    std::printf("bench %s: %.0f Hz, block %d, %g s of audio x %d runs (median), warm-up excluded, %s\n",
                report.pluginName.c_str(), options.sampleRate, options.blockSize, options.seconds, options.runs,
                report.pinnedTo.empty() ? "thread not pinned" : ("pinned to " + report.pinnedTo).c_str());
    std::printf("%-8s %-28s %12s %12s %12s\n", "program", "name", "ns/frame", "spread", "realtime x");
    for (const BenchResult& r : report.results) {
        // The spread column prints fastest-slowest, as "  3.1-4.2   ": 5+1+6 characters, the same
        // 12 as the header's %12s.
        std::printf("%-8d %-28s %12.1f %5.1f-%-6.1f %12.1f\n", r.program, r.programName.c_str(), r.nsPerFrame,
                    r.fastestNsPerFrame, r.slowestNsPerFrame, r.realtimeFactor);
    }
    return 0;
}

}  // namespace plug::host
