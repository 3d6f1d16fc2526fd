// Speed of the overdrive chain: stereo 44.1 kHz blocks through the most
// expensive voicing (three stages, every tone filter active, speaker on).
// The real-time factor is the reported "realtime" counter (seconds of audio
// per second of processing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "overdrive/OverdriveEngine.h"

namespace {

constexpr double kSampleRate = 44100.0;

// With `automate`, the output gain and the Bass gain change before every
// block, so each block runs their glides.
void runEngine(benchmark::State& state, int style, bool speaker, bool automate = false) {
    const int frames = static_cast<int>(state.range(0));
    plug::OverdriveEngine engine(2, 2, frames, kSampleRate);
    plug::OverdriveProcessor& p = engine.processor();
    p.setBass(4.0f);
    p.setMid(-3.0f);
    p.setHi(2.0f);
    p.setDrive(90.0f);
    p.setSpeaker(speaker ? 1.0f : 0.0f);
    p.setStyle(static_cast<float>(style));
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resize(static_cast<std::size_t>(frames));
        out[c].assign(static_cast<std::size_t>(frames), 0.0f);
        for (int n = 0; n < frames; ++n) in[c][static_cast<std::size_t>(n)] = 0.5f * std::sin(0.013f * n + c);
    }
    float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[2] = {out[0].data(), out[1].data()};
    bool flip = false;
    for (auto _ : state) {
        if (automate) {
            flip = !flip;
            p.setOutput(flip ? -3.0f : 0.0f);
            p.setBass(flip ? 2.0f : 4.0f);
        }
        engine.process(ins, outs, frames, false);
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    const double audioSeconds = static_cast<double>(state.iterations()) * frames / kSampleRate;
    state.counters["realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * frames);
}

// Style 2 runs three stages, the body cut and the magic notch.
void Overdrive_EngineMagicSpeaker(benchmark::State& state) { runEngine(state, 2, true); }
void Overdrive_EngineWarm(benchmark::State& state) { runEngine(state, 0, false); }
void Overdrive_EngineAutomated(benchmark::State& state) { runEngine(state, 2, true, true); }

}  // namespace

BENCHMARK(Overdrive_EngineMagicSpeaker)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(Overdrive_EngineWarm)->Arg(512);
BENCHMARK(Overdrive_EngineAutomated)->Arg(64)->Arg(512);

BENCHMARK_MAIN();
