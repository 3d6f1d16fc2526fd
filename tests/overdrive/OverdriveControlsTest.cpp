// Every control of the Overdrive editor changes the sound: each is worked with
// a scripted gesture through `plughost editor`, the state the editor leaves
// behind is saved, and `plughost process` plays a test signal with that state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/AudioFile.h"
#include "host/Commands.h"
#include "tests/support/CommandLine.h"
#include "tests/support/EditorSession.h"

namespace plug::host {
namespace {

using plug::test::fileBytes;
using plug::test::runCommand;

class OverdriveControlsTest : public test::EffectControlsTest<OverdriveControlsTest> {
public:
    static constexpr const char* kPlugin = "Overdrive";
    // Low, middle and high tones at a moderate level, so that tone, drive,
    // style, gain and speaker changes all show in the output.
    static constexpr test::Tone kTones[3] = {{110.0, 0.2}, {1300.0, 0.15}, {5000.0, 0.1}};
};

TEST_F(OverdriveControlsTest, EveryControlChangesTheSound) {
    struct Case {
        const char* name;
        std::vector<std::string> actions;
    };
    // Knobs are dragged upwards in linear mode (Alt), sliders and the spectrum
    // are dragged, the speaker switch is clicked, and the style menu is chosen
    // from both on the menu itself and through its menu button.
    const Case cases[] = {
        {"bass", {"drag:34,178:34,148"}},
        {"mid", {"drag:84,178:84,148"}},
        {"hi", {"drag:134,178:134,148"}},
        {"drive", {"drag:184,178:184,148"}},
        {"input", {"drag:240,150:240,70"}},
        {"output", {"drag:280,150:280,70"}},
        {"speaker", {"click:17,117"}},
        {"style-menu", {"menu:4", "click:150,117"}},
        {"menu-button", {"menu:1", "click:202,117"}},
        {"spectrum", {"drag:60,70:180,70"}},
    };
    // Well above the float rounding of two runs of the same chain.
    constexpr double kAudible = 1e-3;
    for (const Case& c : cases) {
        EXPECT_GT(differenceAfter(c.actions, c.name), kAudible) << c.name;
        EXPECT_NE(fileBytes(statePath(c.name)), fileBytes(defaultState())) << c.name;
    }
}

TEST_F(OverdriveControlsTest, GesturesOutsideTheControlsLeaveTheSoundAlone) {
    // The panel between the widgets, and a knob clicked without moving.
    EXPECT_EQ(differenceAfter({"click:150,210", "drag:300,10:300,20", "click:34,178"}, "nothing"), 0.0);
    EXPECT_EQ(fileBytes(statePath("nothing")), fileBytes(defaultState()));
}

// A live window (no picture, no scripted gestures) saves its state when it
// closes; untouched, that is the state the headless editor leaves.
TEST_F(OverdriveControlsTest, TheLiveEditorSavesItsStateWhenItCloses) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for a live window";
    const std::string state = path("live.state");
    std::remove(state.c_str());
    ASSERT_EQ(runCommand(runEditor, {"Overdrive", "--seconds", "1", "--save-state", state}), 0);
    std::vector<uint8_t> live, headless;
    std::string error;
    ASSERT_TRUE(readFileBytes(state, live, error)) << error;
    ASSERT_TRUE(readFileBytes(defaultState(), headless, error)) << error;
    EXPECT_EQ(live, headless);
}

TEST_F(OverdriveControlsTest, RefusesMalformedActions) {
    const char* bad[] = {"click:10", "click:a,b", "drag:1,2", "menu:x", "click:1,2+meta", "wiggle:1,2"};
    for (const char* action : bad) {
        EXPECT_EQ(runCommand(runEditor, {"Overdrive", "--do", action}), 2) << action;
    }
    EXPECT_EQ(runCommand(runEditor, {"Overdrive", "--do", "click:1,2", "--do", "menu:1"}), 2) << "a menu answer with no click";
}

}  // namespace
}  // namespace plug::host
