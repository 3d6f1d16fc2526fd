// Speed of the Ferrotone editor on the soft renderer, in a headless window:
// an idle tick while the audio side moves both meters (the needles redraw over
// their faces), and a repaint of the whole 441 x 237 view, as after an
// overlapping window moved away. Times are per tick or per repaint.
#include <benchmark/benchmark.h>

#include "ferrotone/FerrotoneEditor.h"
#include "ferrotone/FerrotoneEffect.h"
#include "ferrotone/FerrotoneParameters.h"
#include "ferrotone/NeedleMeter.h"
#include "toolkit/platform/soft/TestDriver.h"

namespace {

plug::AbiWord PLUG_CDECL quietHost(plug::PluginRecord*, int32_t opcode, int32_t, plug::AbiWord, void*, float) {
    return opcode == plug::kHostVersion ? 2400 : 0;
}

// The effect with its editor open in a headless window.
struct OpenEditor {
    OpenEditor() : effect(&quietHost, &plug::FerrotoneEditor::attachTo) {
        effect.initialize();
        opened = effect.dispatch(plug::kOpEditorOpen, 0, 0, host.parent(), 0.0f) == 1;
        host.pump();
    }
    ~OpenEditor() { effect.dispatch(plug::kOpEditorClose, 0, 0, nullptr, 0.0f); }
    void idle() {
        effect.dispatch(plug::kOpEditorIdle, 0, 0, nullptr, 0.0f);
        host.pump();
    }
    float needle() const {
        return static_cast<const plug::FerrotoneEditor*>(effect.editorObject())->meter(0)->value();
    }

    plug::platform::testing::HeadlessHost host;
    plug::FerrotoneEffect effect;
    bool opened = false;
};

void Ferrotone_EditorIdle(benchmark::State& state) {
    OpenEditor editor;
    if (!editor.opened) {
        state.SkipWithError("the editor did not open");
        return;
    }
    plug::FerrotoneParameterTable& table = *editor.effect.parameters();
    float level = -20.0f;
    int64_t moved = 0;
    for (auto _ : state) {
        // What the audio side writes after each block: both needles move every tick.
        level = level >= 20.0f ? -20.0f : level + 0.7f;
        table.setReal(plug::FerrotoneParam::kMeterLeft, level);
        table.setReal(plug::FerrotoneParam::kMeterRight, -level);
        const float before = editor.needle();
        editor.idle();
        moved += editor.needle() != before ? 1 : 0;
    }
    // Share of ticks whose needles moved (and were drawn again): about 1.
    state.counters["moved"] = static_cast<double>(moved) / static_cast<double>(state.iterations());
}

void Ferrotone_EditorRepaint(benchmark::State& state) {
    OpenEditor editor;
    if (!editor.opened) {
        state.SkipWithError("the editor did not open");
        return;
    }
    for (auto _ : state) {
        editor.host.window()->invalidate(nullptr);
        benchmark::DoNotOptimize(editor.host.pump());
    }
}

}  // namespace

BENCHMARK(Ferrotone_EditorIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ferrotone_EditorRepaint)->Unit(benchmark::kMicrosecond);
