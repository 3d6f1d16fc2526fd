// Speed of the Overdrive editor on the soft renderer, in a headless window: an
// idle tick with nothing to do, an idle tick after the host moved the drive
// (knob, field and spectrum drawn again), and a repaint of the whole view.
// Times are per tick or per repaint.
#include <benchmark/benchmark.h>

#include "bench/support/HeadlessEditor.h"
#include "overdrive/OverdriveEditor.h"
#include "overdrive/OverdriveEffect.h"
#include "overdrive/OverdriveParameters.h"

namespace {

void Overdrive_EditorIdle(benchmark::State& state) {
    plug::OverdriveEffect effect(&plug::bench::quietHost, &plug::OverdriveEditor::attachTo);
    effect.initialize();
    plug::bench::HeadlessEditor editor(effect);
    if (!editor.opened()) {
        state.SkipWithError("the editor did not open");
        return;
    }
    for (auto _ : state) editor.idle();
}

void Overdrive_EditorIdleAutomated(benchmark::State& state) {
    plug::OverdriveEffect effect(&plug::bench::quietHost, &plug::OverdriveEditor::attachTo);
    effect.initialize();
    plug::bench::HeadlessEditor editor(effect);
    if (!editor.opened()) {
        state.SkipWithError("the editor did not open");
        return;
    }
    float drive = 0.0f;
    for (auto _ : state) {
        drive = drive >= 1.0f ? 0.0f : drive + 0.01f;
        effect.applyParameter(plug::OverdriveParam::kDrive, drive);
        editor.idle();
    }
}

void Overdrive_EditorRepaint(benchmark::State& state) {
    plug::OverdriveEffect effect(&plug::bench::quietHost, &plug::OverdriveEditor::attachTo);
    effect.initialize();
    plug::bench::HeadlessEditor editor(effect);
    if (!editor.opened()) {
        state.SkipWithError("the editor did not open");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(editor.repaint());
}

}  // namespace

BENCHMARK(Overdrive_EditorIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(Overdrive_EditorIdleAutomated)->Unit(benchmark::kMicrosecond);
BENCHMARK(Overdrive_EditorRepaint)->Unit(benchmark::kMicrosecond);
