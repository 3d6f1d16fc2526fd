// Measures a plug-in's processing speed: nanoseconds per frame and the
// real-time factor for each program, on one pinned thread, warm-up excluded,
// the median of several runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plug::host {

struct BenchOptions {
    std::string pluginPath;
    int32_t program = -1;  // -1: every program
    double seconds = 2.0;  // audio per run
    double sampleRate = 44100.0;
    int32_t blockSize = 512;
    int runs = 5;
    double warmupSeconds = 0.5;
};

struct BenchResult {
    int32_t program = 0;
    std::string programName;
    double nsPerFrame = 0.0;  // median over the runs
    double fastestNsPerFrame = 0.0;
    double slowestNsPerFrame = 0.0;
    double realtimeFactor = 0.0;  // seconds of audio per second of processing, from the median
};

struct BenchReport {
    std::string pluginName;
    std::string pinnedTo;  // empty when the thread could not be pinned
    std::vector<BenchResult> results;
};

// Answers false with a one-line error when the plug-in cannot be loaded or the
// program does not exist.
bool runBenchmark(const BenchOptions& options, BenchReport& report, std::string& error);

// Median of the values (the mean of the middle two for an even count).
double median(std::vector<double> values);

}  // namespace plug::host
