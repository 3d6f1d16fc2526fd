// Speed of the drum instrument: 32 voices sounding at once and the instrument
// playing a drum groove through its host entry points (loading kits is
// PadrackLoadBench.cpp's). The "realtime" counter is seconds of stereo 44.1 kHz audio
// rendered per second of processing. The bundled kits are read from
// $PLUG_BINARY_DIR/plugins (or the build's plugins folder).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/padrack/Groove.h"
#include "padrack/DrumVoice.h"
#include "padrack/Padrack.h"
#include "padrack/PadrackParameters.h"
#include "padrack/SampleBank.h"
#include "padrack/VoiceManager.h"

namespace {

constexpr double kSampleRate = 44100.0;
constexpr int32_t kBlock = 512;


class DefaultParameters : public plug::PadParameterSource {
public:
    float padParameter(int32_t index) const override {
        return index == plug::PadrackParam::kMasterVolume || (index >= plug::PadrackParam::kPadVolumeFirst && index < plug::PadrackParam::kPadTuneFirst) ? 0.75f
                                                                                                              : 0.5f;
    }
};

// 32 voices sounding for the whole measurement: a manager of 64 voices only
// starts fading voices out beyond 32, and each voice plays a long cymbal,
// half of them through the pitched path.
void Padrack_Voices32(benchmark::State& state) {
    plug::SampleBank bank;
    if (bank.loadKit(plug::bench::pluginsFolder(), "Compressor.txt") == 0) {
        state.SkipWithError("bundled kits not found");
        return;
    }
    DefaultParameters parameters;
    plug::VoiceManager manager;
    for (int i = 0; i < 64; ++i) manager.addVoice(std::make_unique<plug::DrumVoice>(bank, parameters));
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    const int notes[2] = {49, 51};  // crash and ride, over a second long
    int64_t frame = 0;
    for (auto _ : state) {
        if (manager.activeCount() < 32 || frame >= 44100) {
            manager.stopAllNow();
            for (int v = 0; v < 32; ++v) manager.noteOn(v % 16, notes[v % 2], 100, 0);
            frame = 0;
        }
        manager.renderReplace(outputs, kBlock);
        frame += kBlock;
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["voices"] = manager.activeCount();
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kSampleRate, benchmark::Counter::kIsRate);
}
BENCHMARK(Padrack_Voices32)->Unit(benchmark::kMicrosecond);

// The instrument through its entry points: a 100 bpm groove of kick, snare,
// hi-hats and a crash, events delivered per block as a host does.
void Padrack_Engine(benchmark::State& state) {
    plug::Padrack padrack(nullptr);
    padrack.setKitFolder(plug::bench::pluginsFolder());
    padrack.changeSampleRate(static_cast<float>(kSampleRate));
    padrack.onResume();
    if (padrack.bank().sampleCount() == 0) {
        state.SkipWithError("bundled kits not found");
        return;
    }
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    plug::bench::Groove groove;
    for (auto _ : state) {
        groove.deliverNext(padrack, kBlock);
        padrack.processReplace(nullptr, outputs, kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kSampleRate, benchmark::Counter::kIsRate);
}
BENCHMARK(Padrack_Engine)->Unit(benchmark::kMicrosecond);

// Note-ons spread evenly over every block (the argument: how many a block):
// the voices render up to each event's frame before it is handled, so this
// is the cost of dividing a block at its events.
void Padrack_EngineEventsInsideEveryBlock(benchmark::State& state) {
    plug::Padrack padrack(nullptr);
    padrack.setKitFolder(plug::bench::pluginsFolder());
    padrack.changeSampleRate(static_cast<float>(kSampleRate));
    padrack.onResume();
    if (padrack.bank().sampleCount() == 0) {
        state.SkipWithError("bundled kits not found");
        return;
    }
    constexpr int32_t kMaxEvents = 128;
    const int32_t count = static_cast<int32_t>(state.range(0));
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    plug::MidiEventRecord records[kMaxEvents];
    struct {
        int32_t count;
        plug::AbiWord reserved;
        plug::MidiEventRecord* pointers[kMaxEvents];
    } block{};
    const int notes[] = {36, 38, 42, 46, 45, 47, 50, 49, 51, 37, 39, 44};  // the twelve pads' drum notes
    int next = 0;
    for (auto _ : state) {
        block.count = count;
        for (int32_t i = 0; i < count; ++i) {
            plug::MidiEventRecord& r = records[i];
            std::memset(&r, 0, sizeof r);
            r.type = plug::kEventTypeMidi;
            r.deltaFrames = i * kBlock / count;
            r.midiData[0] = 0x99;
            r.midiData[1] = static_cast<uint8_t>(notes[next]);
            r.midiData[2] = 100;
            next = (next + 1) % 12;
            block.pointers[i] = &r;
        }
        padrack.receiveEvents(reinterpret_cast<plug::EventBlock*>(&block));
        padrack.processReplace(nullptr, outputs, kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kSampleRate, benchmark::Counter::kIsRate);
}
BENCHMARK(Padrack_EngineEventsInsideEveryBlock)->Arg(1)->Arg(16)->Arg(128)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
