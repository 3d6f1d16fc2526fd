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
#include "tests/support/Signals.h"

namespace plug::host {
namespace {

using plug::test::fileBytes;
using plug::test::runCommand;

class OverdriveControlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Low, middle and high tones at a moderate level, so that tone, drive,
        // style, gain and speaker changes all show in the output.
        AudioData signal;
        constexpr double kRate = 44100.0;
        constexpr size_t kFrames = 22050;
        signal.sampleRate = kRate;
        const std::vector<float> low = plug::test::sine(kFrames, 110.0, kRate, 0.2);
        const std::vector<float> middle = plug::test::sine(kFrames, 1300.0, kRate, 0.15);
        const std::vector<float> high = plug::test::sine(kFrames, 5000.0, kRate, 0.1);
        signal.channels.assign(2, std::vector<float>(kFrames));
        for (size_t i = 0; i < kFrames; ++i) signal.channels[0][i] = signal.channels[1][i] = low[i] + middle[i] + high[i];
        std::string error;
        ASSERT_TRUE(writeWav(input(), signal, SampleFormat::Float32, error)) << error;
        // Headless (a picture is asked for): the untouched editor's state.
        ASSERT_EQ(runCommand(runEditor, {"Overdrive", "--png", path("default.png"), "--save-state", defaultState()}),
                  0);
        ASSERT_EQ(runCommand(runProcess, {"Overdrive", input(), defaultOutput(), "--state", defaultState(), "--format",
                                   "float"}),
                  0);
    }

    static std::string path(const char* name) { return ::testing::TempDir() + "overdrive_controls_" + name; }
    static std::string input() { return path("in.wav"); }
    static std::string defaultState() { return path("default.state"); }
    static std::string defaultOutput() { return path("default.wav"); }

    // RMS of the difference between the output with the state an editor
    // session left and the output with the untouched state.
    static double differenceAfter(const std::vector<std::string>& actions, const std::string& name) {
        return plug::test::differenceAfterEditing("Overdrive", actions, path((name + ".state").c_str()), input(),
                                                  path((name + ".wav").c_str()), defaultOutput());
    }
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
        {"bass", {"drag:34,178:34,148+alt"}},
        {"mid", {"drag:84,178:84,148+alt"}},
        {"hi", {"drag:134,178:134,148+alt"}},
        {"drive", {"drag:184,178:184,148+alt"}},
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
        EXPECT_NE(fileBytes(path((std::string(c.name) + ".state").c_str())), fileBytes(defaultState())) << c.name;
    }
}

TEST_F(OverdriveControlsTest, GesturesOutsideTheControlsLeaveTheSoundAlone) {
    // The panel between the widgets, and a knob clicked without moving.
    EXPECT_EQ(differenceAfter({"click:150,210", "drag:300,10:300,20", "click:34,178"}, "nothing"), 0.0);
    EXPECT_EQ(fileBytes(path("nothing.state")), fileBytes(defaultState()));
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
