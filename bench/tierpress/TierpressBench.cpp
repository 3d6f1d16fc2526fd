// Speed of the multiband compressor at 44.1 kHz, stereo: one crossover split,
// one band compressor of type 1, and the whole engine with the "Default"
// program's settings at five bands and type 1. Counters: "ns/frame" is the
// time per stereo frame, "realtime" the seconds of audio processed per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "shell/DenormalGuard.h"
#include "tierpress/BandCompressor.h"
#include "tierpress/CurveTable.h"
#include "tierpress/TierpressEngine.h"
#include "tierpress/TierpressParameterTable.h"
#include "tierpress/ZeroPhaseSplitter.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;

// Two channels of a sine whose level swells slowly between 0.2 and 1.0 times `amplitude`, the
// right channel one radian ahead; `channels` point into `data`, so `data` must not be resized
// after construction.
struct Stereo {
    std::vector<float> data[2];
    float* channels[2];
    explicit Stereo(int frames, float amplitude) {
        for (int c = 0; c < 2; ++c) {
            data[c].resize(static_cast<std::size_t>(frames));
            for (int n = 0; n < frames; ++n)
                data[c][static_cast<std::size_t>(n)] = amplitude * std::sin(0.013f * n + c) * (0.6f + 0.4f * std::sin(0.0007f * n));
            channels[c] = data[c].data();
        }
    }
};

// Frames are counted over every iteration; for example, 512 frames per iteration over 1000
// iterations is 512000 frames, which gives a "realtime" of about 11.6 s of audio divided by the
// run's seconds.
void addCounters(benchmark::State& state, int framesPerIteration) {
    const double frames = static_cast<double>(state.iterations()) * framesPerIteration;
    // Rate of (frames / 1e9) inverted: processing seconds * 1e9 per frame.
    state.counters["ns/frame"] = benchmark::Counter(frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
}

void Tierpress_Split(benchmark::State& state) {
    // The guard lives until the function returns, so the whole timed loop runs under it.
    plug::DenormalGuard guard;
    plug::ZeroPhaseSplitter split(2, kRate, kBlock, plug::TierpressEngine::splitTailSize(kRate), 1000.0, 4);
    split.setFrequency(1000.0);
    Stereo in(kBlock, 0.5f), out(kBlock, 0.0f);
    for (auto _ : state) {
        // The same input block is split on every iteration, so each pass sees identical data.
        split.process(in.channels, out.channels);
        benchmark::DoNotOptimize(out.channels[0]);
        benchmark::ClobberMemory();
    }
    addCounters(state, kBlock);
}
BENCHMARK(Tierpress_Split);

void Tierpress_CompressorType1(benchmark::State& state) {
    plug::DenormalGuard guard;
    plug::BandCompressor compressor(kRate, 2);
    plug::CurveTable curve(plug::CurveTable::kStoreGain);
    // A three-point curve with fixed ends at 0 and 1, where input 0.2 maps to 0.6.
    const float x[3] = {0.0f, 0.2f, 1.0f}, y[3] = {0.0f, 0.6f, 1.0f};
    curve.load(x, y, 3);
    compressor.setType(1);
    compressor.setTable(curve.table());
    Stereo signal(kBlock, 0.5f);
    for (auto _ : state) {
        compressor.process(signal.channels, kBlock);
        benchmark::DoNotOptimize(signal.channels[0]);
        benchmark::ClobberMemory();
    }
    addCounters(state, kBlock);
}
BENCHMARK(Tierpress_CompressorType1);

void Tierpress_EngineDefaultFiveBands(benchmark::State& state) {
    plug::DenormalGuard guard;
    const int frames = static_cast<int>(state.range(0));
    plug::TierpressParameterTable table;  // the "Default" program's values
    table.setReal(plug::TierpressParam::kBands, 5.0f);
    table.setReal(plug::TierpressParam::kType, 1.0f);
    plug::TierpressEngine engine(kBlock, 2, kRate, 2);
    // The engine is resumed, then given the table's settings, both before the first timed block.
    engine.resume();
    engine.apply(table);
    Stereo in(frames, 0.5f), out(frames, 0.0f);
    for (auto _ : state) {
        engine.process(in.channels, out.channels, frames, false);
        benchmark::DoNotOptimize(out.channels[0]);
        benchmark::ClobberMemory();
    }
    addCounters(state, frames);
}
// 512 matches the engine's construction block; 4096 passes larger blocks to one process call.
BENCHMARK(Tierpress_EngineDefaultFiveBands)->Arg(512)->Arg(4096);

}  // namespace

// The provided main runs each benchmark registered above.
BENCHMARK_MAIN();
