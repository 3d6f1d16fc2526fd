// Speed of the Ferrotone editor on the soft renderer, in a headless window:
// an idle tick while the audio side moves both meters (the needles redraw over
// their faces), and a repaint of the whole 441 x 237 view, as after an
// overlapping window moved away. Times are per tick or per repaint.
#include <benchmark/benchmark.h>

#include "bench/support/HeadlessEditor.h"
#include "ferrotone/FerrotoneEditor.h"
#include "ferrotone/FerrotoneEffect.h"
#include "ferrotone/FerrotoneParameters.h"
#include "ferrotone/NeedleMeter.h"

namespace {

float needle(const plug::FerrotoneEffect& effect) {
    return static_cast<const plug::FerrotoneEditor*>(effect.editorObject())->meter(0)->value();
}

void Ferrotone_EditorIdle(benchmark::State& state) {
    plug::FerrotoneEffect effect(&plug::bench::quietHost, &plug::FerrotoneEditor::attachTo);
    effect.initialize();
    plug::bench::HeadlessEditor editor(effect);
    if (!editor.opened()) {
        state.SkipWithError("the editor did not open");
        return;
    }
    plug::FerrotoneParameterTable& table = *effect.parameters();
    float level = -20.0f;
    int64_t moved = 0;
    for (auto _ : state) {
        // What the audio side writes after each block: both needles move every tick.
        level = level >= 20.0f ? -20.0f : level + 0.7f;
        table.setReal(plug::FerrotoneParam::kMeterLeft, level);
        table.setReal(plug::FerrotoneParam::kMeterRight, -level);
        const float before = needle(effect);
        editor.idle();
        moved += needle(effect) != before ? 1 : 0;
    }
    // Share of ticks whose needles moved (and were drawn again): about 1.
    state.counters["moved"] = static_cast<double>(moved) / static_cast<double>(state.iterations());
}

void Ferrotone_EditorRepaint(benchmark::State& state) {
    plug::FerrotoneEffect effect(&plug::bench::quietHost, &plug::FerrotoneEditor::attachTo);
    effect.initialize();
    plug::bench::HeadlessEditor editor(effect);
    if (!editor.opened()) {
        state.SkipWithError("the editor did not open");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(editor.repaint());
}

}  // namespace

BENCHMARK(Ferrotone_EditorIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ferrotone_EditorRepaint)->Unit(benchmark::kMicrosecond);
