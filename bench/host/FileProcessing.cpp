// plughost process as a file tool: a 3-minute stereo 16-bit file read,
// processed and written a block at a time. The peak memory of the whole
// process is reported (the input is written in blocks too, so nothing else
// holds the audio); the effects' own processing time is what
// `plughost bench EFFECT --seconds 180` measures.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "host/AudioFile.h"
#include "host/Commands.h"
#include "host/HostedPlugin.h"
#include "platform/OutputFile.h"

namespace plug::host {
namespace {

// Rate used both to write the input file's header and, through kFrames, to size its length.
constexpr double kRate = 44100.0;
// Three minutes at 44.1 kHz: 180 × 44100 = 7,938,000 frames per channel.
constexpr std::size_t kFrames = 180 * 44100;

// The input is written once per process, on the first call, and shared by every benchmark; any
// failure yields an empty path, which processFile turns into a skipped benchmark.
const std::string& inputFile() {
    static const std::string path = [] {
        const std::string name = (std::filesystem::temp_directory_path() / "host_bench_3min.wav").string();
        platform::OutputFile file;
        std::string error;
        AudioWriter writer;
        AudioFormat format;
        format.sample = SampleFormat::Pcm16;
        format.sampleRate = kRate;
        if (!file.open(name, false, error) || !writer.open(file, format, kFrames, true, error)) return std::string();
        std::vector<float> left(4096), right(4096);
        const float* channels[] = {left.data(), right.data()};
        uint32_t noise = 1;
        // Written 4096 frames at a time, so no buffer ever holds the whole file: 1937 full blocks
        // cover 7,933,952 frames and a last block of 4048 frames ends it.
        for (std::size_t done = 0; done < kFrames; done += 4096) {
            const std::size_t n = std::min<std::size_t>(4096, kFrames - done);
            for (std::size_t i = 0; i < n; ++i) {
                // The unsigned multiply-and-add wraps modulo 2^32; its top 24 bits scaled by 2^-24
                // give [0, 1), so each sample gets at most ±0.05 of noise on a 0.3 tone.
                noise = noise * 1664525u + 1013904223u;
                const float tone = 0.3f * static_cast<float>(std::sin(0.05 * static_cast<double>(done + i)));
                left[i] = tone + 0.1f * (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f);
                right[i] = 0.8f * left[i];
            }
            if (!writer.write(channels, n, error)) return std::string();
        }
        // The path is returned only when both the header is finished and the file is committed.
        return writer.finish(error) && file.commit(error) ? name : std::string();
    }();
    return path;
}

// ru_maxrss is taken as kilobytes here, so dividing by 1024 gives megabytes; it is the peak of the
// whole process since it started.
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Builds the command line "plughost process PLUGIN IN OUT" and calls the command in-process; words
// is a local copy, so the char pointers stay valid through the call.
int runProcessWith(std::vector<std::string> words) {
    words.insert(words.begin(), {"plughost", "process"});
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    return runProcess(static_cast<int>(argv.size()), argv.data());
}

void processFile(benchmark::State& state, const char* plugin) {
    // A plug-in that has not been built is skipped rather than counted as a failure.
    if (!std::filesystem::exists(resolvePluginPath(plugin))) {
        state.SkipWithError("the plug-in is not built");
        return;
    }
    const std::string& in = inputFile();
    const std::string out = (std::filesystem::temp_directory_path() / "host_bench_out.wav").string();
    if (in.empty()) {
        state.SkipWithError("the input file cannot be written");
        return;
    }
    for (auto _ : state) {
        if (runProcessWith({plugin, in, out}) != 0) state.SkipWithError("plughost process failed");
    }
    state.counters["peak_MB"] = peakMegabytes();
    // Each iteration processes 180 seconds of audio, so as a rate this reads as seconds of audio
    // per second of real time.
    state.counters["audio_x"] =
        benchmark::Counter(180.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The output file is removed after the runs; the shared input stays.
    std::filesystem::remove(out);
}

// GainTest at unity: reading and writing alone.
BENCHMARK_CAPTURE(processFile, GainTest, "GainTest")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(processFile, Tierpress, "Tierpress")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(processFile, Ferrotone, "Ferrotone")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(processFile, Splitcrush, "Splitcrush")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(processFile, Overdrive, "Overdrive")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace plug::host

BENCHMARK_MAIN();
