// Speed of the Splitcrush editor on the soft renderer, in a headless window:
// an idle tick with nothing changing, and a repaint of the whole editor with
// its band-editing half shown (730 x 213). Times are per tick or per repaint.
#include <benchmark/benchmark.h>

#include "bench/support/HeadlessEditor.h"
#include "splitcrush/SplitcrushEditor.h"
#include "splitcrush/SplitcrushEffect.h"

namespace {

void Splitcrush_EditorIdle(benchmark::State& state) {
    plug::SplitcrushEffect effect(&plug::bench::quietHost, &plug::SplitcrushEditor::attachTo);
    effect.initialize();
    plug::bench::HeadlessEditor editor(effect);
    if (!editor.opened()) {
        state.SkipWithError("the editor did not open");
        return;
    }
    for (auto _ : state) editor.idle();
}

void Splitcrush_EditorRepaint(benchmark::State& state) {
    plug::SplitcrushEffect effect(&plug::bench::quietHost, &plug::SplitcrushEditor::attachTo);
    effect.initialize();
    plug::bench::HeadlessEditor editor(effect);
    const auto* splitcrush = static_cast<const plug::SplitcrushEditor*>(effect.editorObject());
    if (!editor.opened() || !splitcrush->editAreaShown()) {
        state.SkipWithError("the editor did not open with its band-editing half");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(editor.repaint());
}

}  // namespace

BENCHMARK(Splitcrush_EditorIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(Splitcrush_EditorRepaint)->Unit(benchmark::kMicrosecond);
