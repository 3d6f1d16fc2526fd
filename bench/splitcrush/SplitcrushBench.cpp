// Speed of the distortion's signal path: stereo 44.1 kHz blocks through the
// band bank and shaper, with settings at rest or automated (new gains every
// block, so the ramps always run). The real-time factor is the reported
// "realtime" counter (seconds of audio per second of processing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "splitcrush/SplitcrushProcessor.h"

namespace {

constexpr double kSampleRate = 44100.0;

void runProcessor(benchmark::State& state, bool accumulate, bool automated = false) {
    const int frames = static_cast<int>(state.range(0));
    plug::SplitcrushProcessor processor(frames, 2, kSampleRate, 2);
    const float edges[5] = {25.0f, 136.241f, 742.462f, 4046.145f, 22049.998f};
    for (int e = 0; e < 5; ++e) processor.setEdge(e, edges[e]);
    for (int b = 1; b <= 4; ++b) processor.setBandDriveDb(b, 6.0f * b);
    processor.selectShape(2);
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resize(static_cast<std::size_t>(frames));
        out[c].assign(static_cast<std::size_t>(frames), 0.0f);
        for (int n = 0; n < frames; ++n) in[c][static_cast<std::size_t>(n)] = 0.5f * std::sin(0.013f * n + c);
    }
    const float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[2] = {out[0].data(), out[1].data()};
    float gainDb = 0.0f;
    for (auto _ : state) {
        if (automated) {
            gainDb = gainDb > 0.0f ? -1.0f : 1.0f;
            processor.setInputGainDb(gainDb);
            processor.setOutputGainDb(-gainDb);
        }
        processor.process(ins, outs, frames, accumulate);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    const double audioSeconds = static_cast<double>(state.iterations()) * frames / kSampleRate;
    state.counters["realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * frames);
}

void Splitcrush_Engine(benchmark::State& state) { runProcessor(state, false); }
void Splitcrush_EngineAccumulate(benchmark::State& state) { runProcessor(state, true); }
void Splitcrush_EngineAutomated(benchmark::State& state) { runProcessor(state, false, true); }

}  // namespace

BENCHMARK(Splitcrush_Engine)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(Splitcrush_EngineAccumulate)->Arg(512);
BENCHMARK(Splitcrush_EngineAutomated)->Arg(64)->Arg(512);

BENCHMARK_MAIN();
