// A plug-in's editor open in a headless window of the soft renderer, as the
// editor benchmarks measure it: idle ticks and whole-window repaints.
#pragma once

#include "shell/EffectCore.h"
#include "shell/PluginAbi.h"
#include "toolkit/platform/soft/TestDriver.h"

namespace plug::bench {

// A host that answers its version and nothing else, as the benchmarks need
// no host beyond the record.
inline AbiWord PLUG_CDECL quietHost(PluginRecord*, int32_t opcode, int32_t, AbiWord, void*, float) {
    return opcode == kHostVersion ? 2400 : 0;
}

class HeadlessEditor {
public:
    explicit HeadlessEditor(EffectCore& plugin) : plugin_(plugin) {
        opened_ = plugin_.dispatch(kOpEditorOpen, 0, 0, host_.parent(), 0.0f) == 1;
        host_.pump();
    }
    ~HeadlessEditor() { plugin_.dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f); }
    HeadlessEditor(const HeadlessEditor&) = delete;
    HeadlessEditor& operator=(const HeadlessEditor&) = delete;

    bool opened() const { return opened_; }
    // One idle call of the host, and the painting it leaves pending.
    void idle() {
        plugin_.dispatch(kOpEditorIdle, 0, 0, nullptr, 0.0f);
        host_.pump();
    }
    // The whole window painted again, as after an overlapping window moved away.
    bool repaint() {
        host_.window()->invalidate(nullptr);
        return host_.pump();
    }

private:
    EffectCore& plugin_;
    platform::testing::HeadlessHost host_;
    bool opened_ = false;
};

}  // namespace plug::bench
