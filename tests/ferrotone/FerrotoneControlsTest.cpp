// Every control of the Ferrotone editor that shapes the sound changes it:
// each is worked with a scripted gesture through `plughost editor`, the state
// the editor leaves behind is saved, and `plughost process` plays a test
// signal with that state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Commands.h"
#include "tests/support/EditorSession.h"

namespace plug::host {
namespace {

using plug::test::fileBytes;

class FerrotoneControlsTest : public test::EffectControlsTest<FerrotoneControlsTest> {
public:
    static constexpr const char* kPlugin = "Ferrotone";
    // Low, middle and high tones loud enough to saturate, so that gains,
    // drive, shape, speed and the high-frequency adjust all show.
    static constexpr test::Tone kTones[3] = {{110.0, 0.3}, {1300.0, 0.2}, {9000.0, 0.15}};
};

TEST_F(FerrotoneControlsTest, EveryKnobAndTheSpeedSwitchChangeTheSound) {
    struct Case {
        const char* name;
        std::vector<std::string> actions;
    };
    // Knobs are dragged upwards in linear mode (Alt); the switch is clicked
    // on its 30 ips half.
    const Case cases[] = {
        {"gain-in", {"drag:317,194:317,170"}},
        {"gain-out", {"drag:384,194:384,170"}},
        {"hf-adjust", {"drag:55,194:55,170"}},
        {"characteristics", {"drag:220,194:220,170"}},
        {"drive", {"drag:217,92:217,62"}},
        {"speed", {"click:132,194"}},
    };
    // Well above the float rounding of two runs of the same chain.
    constexpr double kAudible = 1e-3;
    for (const Case& c : cases) {
        EXPECT_GT(differenceAfter(c.actions, c.name), kAudible) << c.name;
        EXPECT_NE(fileBytes(statePath(c.name)), fileBytes(defaultState())) << c.name;
    }
}

TEST_F(FerrotoneControlsTest, MeterButtonsAndDefaultsLeaveTheSoundAlone) {
    // The meters' source is kept in the state but does not touch the audio.
    EXPECT_EQ(differenceAfter({"click:77,15"}, "meter-input"), 0.0);
    EXPECT_NE(fileBytes(statePath("meter-input")), fileBytes(defaultState()));
    // The panel between the widgets, and Control-clicks on controls already at their defaults.
    EXPECT_EQ(differenceAfter({"click:150,140", "click:217,92+ctrl", "click:122,194+ctrl"}, "nothing"), 0.0);
    EXPECT_EQ(fileBytes(statePath("nothing")), fileBytes(defaultState()));
}

}  // namespace
}  // namespace plug::host
