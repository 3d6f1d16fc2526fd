// What a listener hears when the band distortion is switched while it plays:
// program changes, the shape curve, the shape preset and the solo, made as a
// host or the editor makes them, under a steady tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "shell/PluginAbi.h"
#include "splitcrush/SplitcrushEffect.h"
#include "tests/support/ChangeMeasures.h"
#include "tests/support/Signals.h"

namespace plug {
namespace {

using P = SplitcrushParameters;

AbiWord PLUG_CDECL switchHost(PluginRecord*, int32_t opcode, int32_t, AbiWord, void*, float) {
    return opcode == kHostVersion ? 2400 : 0;
}

constexpr double kRate = 44100.0;

// Every program to the next one and to itself, the curve one step on, the
// preset one on (as the editor's slider and a host choose it) and the solo of
// band 2 on, under a 220 Hz tone at -12 dBFS: the largest step stays within
// 1.5 times the steady sound's, the level above 10 kHz while it changes
// within -60 dBFS or the steady sound's own, and no 10 ms window drops 6 dB
// below its neighbours unless the new setting is quieter.
TEST(SplitcrushListening, SwitchesAndProgramChangesDoNotClick) {
    struct Change {
        const char* name;
        std::function<void(SplitcrushEffect&, int program)> make;
    };
    const Change changes[] = {
        {"next program", [](SplitcrushEffect& e, int program) { e.selectProgram((program + 1) % 4); }},
        {"same program", [](SplitcrushEffect& e, int program) { e.selectProgram(program); }},
        {"Shape",
         [](SplitcrushEffect& e, int) {
             const float shape = e.parameters()->getReal(P::kShape);
             e.applyParameter(P::kShape, e.parameters()->toNormalised(P::kShape, shape >= 4.0f ? 0.0f : shape + 1.0f));
         }},
        {"Preset",
         [](SplitcrushEffect& e, int) {
             const int32_t count = e.parameters()->presetCount();
             const int32_t next = (e.parameters()->currentPresetIndex() + 1) % count;
             e.applyParameter(P::kPreset, static_cast<float>(next) / static_cast<float>(count));
         }},
        {"Solo", [](SplitcrushEffect& e, int) { e.applyParameter(P::kSolo, 1.0f); }},
    };
    const int block = 512, changeBlock = 60;
    const std::vector<float> x = test::sine(static_cast<int>(kRate * 1.5), 220.0, kRate, 0.2512);
    for (int program = 0; program < SplitcrushEffect::kProgramCount; ++program) {
        for (const Change& c : changes) {
            auto effect = std::make_unique<SplitcrushEffect>(&switchHost);
            ASSERT_TRUE(effect->initialize());
            effect->dispatch(kOpSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
            effect->dispatch(kOpSetBlockSize, 0, block, nullptr, 0.0f);
            effect->dispatch(kOpSwitchProcessing, 0, 1, nullptr, 0.0f);
            effect->selectProgram(program);
            std::vector<float> left(x), right(x), out(x.size()), outRight(x.size());
            for (int b = 0; b * block < static_cast<int>(x.size()); ++b) {
                if (b == changeBlock) c.make(*effect, program);
                const int n = std::min(block, static_cast<int>(x.size()) - b * block);
                float* in[2] = {left.data() + b * block, right.data() + b * block};
                float* o[2] = {out.data() + b * block, outRight.data() + b * block};
                effect->processReplace(in, o, n);
            }
            const test::ChangeReport r = test::measureChange(out, changeBlock * block, kRate);
            std::printf("program %d %-12s step %.2f times the steady one's, above 10 kHz %.1f dBFS (steady %.1f), "
                        "dip %.1f dB\n",
                        program, c.name, r.stepRatio, r.highDuringDb, r.highSteadyDb, r.dipDb);
            EXPECT_LE(r.stepRatio, 1.5) << program << ", " << c.name;
            EXPECT_LE(r.highDuringDb, std::max(-60.0, r.highSteadyDb + 1.0)) << program << ", " << c.name;
            EXPECT_LE(r.dipDb, 6.0) << program << ", " << c.name;
        }
    }
}

}  // namespace
}  // namespace plug
