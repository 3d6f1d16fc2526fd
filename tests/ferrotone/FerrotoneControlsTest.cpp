// Every control of the Ferrotone editor that shapes the sound changes it:
// each is worked with a scripted gesture through `plughost editor`, the state
// the editor leaves behind is saved, and `plughost process` plays a test
// signal with that state.
#include <gtest/gtest.h>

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

class FerrotoneControlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Low, middle and high tones loud enough to saturate, so that gains,
        // drive, shape, speed and the high-frequency adjust all show.
        AudioData signal;
        constexpr double kRate = 44100.0;
        constexpr size_t kFrames = 22050;
        signal.sampleRate = kRate;
        const std::vector<float> low = plug::test::sine(kFrames, 110.0, kRate, 0.3);
        const std::vector<float> middle = plug::test::sine(kFrames, 1300.0, kRate, 0.2);
        const std::vector<float> high = plug::test::sine(kFrames, 9000.0, kRate, 0.15);
        signal.channels.assign(2, std::vector<float>(kFrames));
        for (size_t i = 0; i < kFrames; ++i) signal.channels[0][i] = signal.channels[1][i] = low[i] + middle[i] + high[i];
        std::string error;
        ASSERT_TRUE(writeWav(input(), signal, SampleFormat::Float32, error)) << error;
        ASSERT_EQ(runCommand(runEditor, {"Ferrotone", "--png", path("default.png"), "--save-state", defaultState()}),
                  0);
        ASSERT_EQ(runCommand(runProcess, {"Ferrotone", input(), defaultOutput(), "--state", defaultState(),
                                          "--format", "float"}),
                  0);
    }

    static std::string path(const char* name) { return ::testing::TempDir() + "ferrotone_controls_" + name; }
    static std::string input() { return path("in.wav"); }
    static std::string defaultState() { return path("default.state"); }
    static std::string defaultOutput() { return path("default.wav"); }
    static std::string statePath(const std::string& name) { return path((name + ".state").c_str()); }

    // RMS of the difference between the output with the state an editor
    // session left and the output with the untouched state.
    static double differenceAfter(const std::vector<std::string>& actions, const std::string& name) {
        return plug::test::differenceAfterEditing("Ferrotone", actions, statePath(name), input(), path((name + ".wav").c_str()),
                                                  defaultOutput());
    }
};

TEST_F(FerrotoneControlsTest, EveryKnobAndTheSpeedSwitchChangeTheSound) {
    struct Case {
        const char* name;
        std::vector<std::string> actions;
    };
    // Knobs are dragged upwards in linear mode (Alt); the switch is clicked
    // on its 30 ips half.
    const Case cases[] = {
        {"gain-in", {"drag:317,194:317,170+alt"}},
        {"gain-out", {"drag:384,194:384,170+alt"}},
        {"hf-adjust", {"drag:55,194:55,170+alt"}},
        {"characteristics", {"drag:220,194:220,170+alt"}},
        {"drive", {"drag:217,92:217,62+alt"}},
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
