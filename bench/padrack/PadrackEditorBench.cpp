// Speed of the Padrack editor on the soft renderer, in a headless window: an
// idle tick while the groove plays (lamps go on and off as pads sound; the
// audio between ticks is not timed), and a repaint of the whole 425 x 380
// view. Times are per tick or per repaint.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/padrack/Groove.h"
#include "bench/support/HeadlessEditor.h"
#include "padrack/PadLamp.h"
#include "padrack/Padrack.h"
#include "padrack/PadrackEditor.h"

namespace {

constexpr int32_t kBlock = 512;

// The lamps' values as one number that changes whenever any lamp does.
float lampState(const plug::Padrack& padrack) {
    const auto* editor = static_cast<const plug::PadrackEditor*>(padrack.editorObject());
    float sum = 0.0f;
    for (int32_t pad = 0; pad < plug::kPadrackPadCount; ++pad) sum += (pad + 1) * editor->padLamp(pad)->value();
    return sum;
}

void Padrack_EditorIdle(benchmark::State& state) {
    plug::Padrack padrack(&plug::bench::quietHost, &plug::PadrackEditor::attachTo);
    padrack.setKitFolder(plug::bench::pluginsFolder());
    padrack.changeSampleRate(44100.0f);
    padrack.onResume();
    plug::bench::HeadlessEditor editor(padrack);
    if (padrack.bank().sampleCount() == 0 || !editor.opened()) {
        state.SkipWithError("bundled kits not found or the editor did not open");
        return;
    }
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    plug::bench::Groove groove;
    int64_t changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        groove.deliverNext(padrack, kBlock);
        padrack.processReplace(nullptr, outputs, kBlock);
        const float before = lampState(padrack);
        state.ResumeTiming();
        editor.idle();
        state.PauseTiming();
        changed += lampState(padrack) != before ? 1 : 0;
        state.ResumeTiming();
    }
    // Share of ticks on which some lamp changed.
    state.counters["lampsChanged"] = static_cast<double>(changed) / static_cast<double>(state.iterations());
}

void Padrack_EditorRepaint(benchmark::State& state) {
    plug::Padrack padrack(&plug::bench::quietHost, &plug::PadrackEditor::attachTo);
    padrack.setKitFolder(plug::bench::pluginsFolder());
    padrack.onResume();
    plug::bench::HeadlessEditor editor(padrack);
    if (!editor.opened()) {
        state.SkipWithError("the editor did not open");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(editor.repaint());
}

}  // namespace

BENCHMARK(Padrack_EditorIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(Padrack_EditorRepaint)->Unit(benchmark::kMicrosecond);
