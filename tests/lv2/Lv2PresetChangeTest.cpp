// A preset chosen in an LV2 host while the plug-in plays: lilv restores it
// into the running instance between two runs, and the sound must change as a
// program change through the record does, without a gap or a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tests/lv2/Lv2Instance.h"
#include "tests/support/ChangeMeasures.h"
#include "tests/support/Signals.h"

namespace plug::lv2test {
namespace {

constexpr double kRate = 44100.0;

// A 220 Hz tone at -12 dBFS on both inputs, 1.2 s of it before the preset is
// restored and 1.5 s after (Tierpress's latency is 0.18 s). Every effect, the
// preset of the program it plays (re-selecting the same one) and the next one:
// the largest step within 1.5 times the steady sound's, nothing above 10 kHz
// beyond -60 dBFS or the steady sound's own, and no 10 ms window 6 dB below
// its neighbours unless the new preset is quieter. The change is found where
// the output first differs from an instance that is left alone (or, when it
// never does, at the restore).
TEST(Lv2PresetChange, APresetChosenMidStreamNeitherGapsNorClicks) {
    Lv2Bundles bundles;
    const int before = static_cast<int>(kRate * 1.2), after = static_cast<int>(kRate * 1.5);
    const std::vector<float> tone = test::sine(before + after, 220.0, kRate, 0.2512);
    const std::vector<float> first(tone.begin(), tone.begin() + before), second(tone.begin() + before, tone.end());
    for (const char* name : {"Tierpress", "Ferrotone", "Splitcrush", "Overdrive"}) {
        const LilvPlugin* plugin = bundles.plugin(name);
        ASSERT_NE(plugin, nullptr) << name;
        const std::vector<const LilvNode*> presets = bundles.presets(plugin);
        ASSERT_GE(presets.size(), 2u) << name;
        const auto play = [&](Lv2Instance& instance, const std::vector<float>& x) {
            return instance.process({x, x}, static_cast<uint32_t>(x.size()), 512)[0];
        };
        Lv2Instance alone(bundles, plugin, kRate, 512);
        std::vector<float> reference = play(alone, first);
        const std::vector<float> referenceRest = play(alone, second);
        reference.insert(reference.end(), referenceRest.begin(), referenceRest.end());
        for (std::size_t p : {std::size_t{0}, std::size_t{1}}) {
            Lv2Instance instance(bundles, plugin, kRate, 512);
            std::vector<float> y = play(instance, first);
            LilvState* preset = lilv_state_new_from_world(bundles.world(), instance.urids().feature(), presets[p]);
            ASSERT_NE(preset, nullptr) << name;
            instance.restore(preset);
            lilv_state_free(preset);
            const std::vector<float> rest = play(instance, second);
            y.insert(y.end(), rest.begin(), rest.end());

            int at = before;
            while (at < static_cast<int>(y.size()) && y[static_cast<std::size_t>(at)] == reference[static_cast<std::size_t>(at)])
                ++at;
            if (at == static_cast<int>(y.size())) at = before;
            ASSERT_LT(at, before + after - static_cast<int>(kRate * 0.6)) << name << ": the change came too late to measure";
            const test::ChangeReport r = test::measureChange(y, at, kRate);
            std::printf("%-10s preset %zu (heard from frame %d): step %.2f times the steady one's, above 10 kHz "
                        "%.1f dBFS (steady %.1f), dip %.1f dB\n",
                        name, p, at, r.stepRatio, r.highDuringDb, r.highSteadyDb, r.dipDb);
            EXPECT_LE(r.stepRatio, 1.5) << name << " preset " << p;
            EXPECT_LE(r.highDuringDb, std::max(-60.0, r.highSteadyDb + 1.0)) << name << " preset " << p;
            EXPECT_LE(r.dipDb, 6.0) << name << " preset " << p;
        }
    }
}

}  // namespace
}  // namespace plug::lv2test
