// Speed of the Tierpress editor on the soft renderer, in a headless window:
// an idle tick while the meter moves and a point of the active curve is
// dragged a pixel (the curve written to the table as the mouse loop writes
// it), and a repaint of the whole 340 x 405 editor. Times are per tick or
// per repaint.
#include <benchmark/benchmark.h>

#include "bench/support/HeadlessEditor.h"
#include "tierpress/CurveView.h"
#include "tierpress/TierpressEditor.h"
#include "tierpress/TierpressEffect.h"

namespace {

using P = plug::TierpressParam;

void Tierpress_EditorIdle(benchmark::State& state) {
    plug::TierpressEffect effect(&plug::bench::quietHost, &plug::TierpressEditor::attachTo);
    effect.initialize();
    effect.selectProgram(1);  // "FM Radio": four bands, every curve bent
    plug::bench::HeadlessEditor editor(effect);
    auto* tierpress = static_cast<plug::TierpressEditor*>(effect.editorObject());
    plug::CurveView* curves = tierpress ? tierpress->curveView() : nullptr;
    const plug::CurveModel* active = curves ? curves->activeModel() : nullptr;
    if (!editor.opened() || !active || active->pointCount() < 3) {
        state.SkipWithError("the editor did not open with a bent active curve");
        return;
    }
    // The middle point grabbed as a click on it grabs it.
    const plug::Point grab = active->pointAt(1);
    curves->pressAt(grab.h, grab.v, 0);
    plug::TierpressParameterTable& table = *effect.table();
    int32_t step = 0;
    for (auto _ : state) {
        const int32_t x = grab.h + (step & 7), previous = grab.h + ((step - 1) & 7);
        curves->dragTo(x, grab.v - (step & 7), previous, grab.v - ((step - 1) & 7), 0);
        tierpress->valueChanged(nullptr, curves);
        table.setReal(P::kPeak, 0.2f + 0.05f * static_cast<float>(step & 15));
        editor.idle();
        ++step;
    }
    curves->release();
}

void Tierpress_EditorRepaint(benchmark::State& state) {
    plug::TierpressEffect effect(&plug::bench::quietHost, &plug::TierpressEditor::attachTo);
    effect.initialize();
    effect.selectProgram(1);
    plug::bench::HeadlessEditor editor(effect);
    if (!editor.opened()) {
        state.SkipWithError("the editor did not open");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(editor.repaint());
}

}  // namespace

BENCHMARK(Tierpress_EditorIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(Tierpress_EditorRepaint)->Unit(benchmark::kMicrosecond);
