// Speed of the tape saturator: the tape path at 15 ips (host rate) and at
// 30 ips (twice the host rate), and the whole engine, with settings at rest
// or automated (new gains every block, so the ramps always run), on stereo
// 44.1 kHz blocks. The real-time factor is the "realtime" counter (seconds of audio
// per second of processing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ferrotone/FerrotoneEngine.h"
#include "ferrotone/FerrotoneParameterTable.h"
#include "ferrotone/FerrotoneParameters.h"
#include "ferrotone/TapeChannel.h"

namespace {

constexpr int kSampleRate = 44100;
constexpr int kFrames = 1024;

struct StereoSignal {
    StereoSignal() {
        for (int c = 0; c < 2; ++c) {
            in[c].resize(kFrames);
            out[c].assign(kFrames, 0.0f);
            for (int n = 0; n < kFrames; ++n)
                in[c][static_cast<std::size_t>(n)] = 0.7f * std::sin(0.071f * n + c) + 0.2f * std::sin(0.9f * n);
            ins[c] = in[c].data();
            outs[c] = out[c].data();
        }
    }
    std::vector<float> in[2], out[2];
    const float* ins[2];
    float* outs[2];
};

void reportRealtime(benchmark::State& state) {
    const double audioSeconds = static_cast<double>(state.iterations()) * kFrames / kSampleRate;
    state.counters["realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void Ferrotone_TapeChannel(benchmark::State& state) {
    const bool oversample = state.range(0) != 0;
    plug::TapeChannel channel(2, kSampleRate, kFrames, oversample);
    channel.setSpeed(oversample ? 1 : 0);
    channel.setHighFrequencyAdjust(0.4f);
    StereoSignal signal;
    for (auto _ : state) {
        channel.process(signal.ins, signal.outs, kFrames);
        benchmark::DoNotOptimize(signal.out[0].data());
        benchmark::ClobberMemory();
    }
    reportRealtime(state);
}

void runEngine(benchmark::State& state, bool automated) {
    plug::FerrotoneParameterTable table(plug::kFerrotoneParameterCount);
    plug::defineFerrotoneParameters(table);
    table.setReal(plug::FerrotoneParam::kTapeSpeed, state.range(0) != 0 ? 30.0f : 15.0f);
    table.setReal(plug::FerrotoneParam::kDrive, 18.0f);
    plug::FerrotoneEngine engine(2, kSampleRate, 2, kFrames);
    engine.reset();
    engine.apply(table);
    StereoSignal signal;
    float gainDb = 0.0f;
    for (auto _ : state) {
        if (automated) {
            gainDb = gainDb > 0.0f ? -1.0f : 1.0f;
            table.setReal(plug::FerrotoneParam::kGainIn, gainDb);
            table.setReal(plug::FerrotoneParam::kGainOut, -gainDb);
        }
        engine.apply(table);
        engine.process(signal.ins, signal.outs, kFrames, false);
        engine.updateMeters(table);
        benchmark::DoNotOptimize(signal.out[0].data());
        benchmark::ClobberMemory();
    }
    reportRealtime(state);
}

void Ferrotone_Engine(benchmark::State& state) { runEngine(state, false); }
void Ferrotone_EngineAutomated(benchmark::State& state) { runEngine(state, true); }

}  // namespace

// Argument: 0 = 15 ips, 1 = 30 ips.
BENCHMARK(Ferrotone_TapeChannel)->Arg(0)->Arg(1);
BENCHMARK(Ferrotone_Engine)->Arg(0)->Arg(1);
BENCHMARK(Ferrotone_EngineAutomated)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
