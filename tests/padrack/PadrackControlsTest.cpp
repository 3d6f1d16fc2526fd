// Every control of the Padrack editor that shapes the sound changes it: each
// is worked with a scripted gesture through `plughost editor`, the state the
// editor leaves behind is saved, and `plughost render` plays the demo groove
// with that state through the bundled first kit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Commands.h"
#include "tests/support/CommandLine.h"
#include "tests/support/EditorSession.h"

namespace plug::host {
namespace {

using plug::test::fileBytes;
using plug::test::runCommand;

class PadrackControlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(runCommand(runEditor, {"Padrack", "--png", path("default.png"), "--save-state", defaultState()}), 0);
        ASSERT_EQ(runCommand(runRender, {"Padrack", groove(), defaultOutput(), "--state", defaultState(), "--format",
                                         "float"}),
                  0);
    }

    static std::string path(const char* name) { return ::testing::TempDir() + "padrack_controls_" + name; }
    static std::string groove() { return std::string(PLUG_SOURCE_DIR) + "/demo/groove.mid"; }
    static std::string defaultState() { return path("default.state"); }
    static std::string defaultOutput() { return path("default.wav"); }
    static std::string statePath(const std::string& name) { return path((name + ".state").c_str()); }

    // RMS of the difference between the groove rendered with the state an
    // editor session left and with the untouched state.
    static double differenceAfter(const std::vector<std::string>& actions, const std::string& name) {
        return plug::test::differenceAfterEditingInstrument("Padrack", actions, statePath(name), groove(),
                                                            path((name + ".wav").c_str()), defaultOutput());
    }
};

TEST_F(PadrackControlsTest, SlidersAndKnobsChangeTheSound) {
    struct Case {
        const char* name;
        std::vector<std::string> actions;
    };
    // The groove plays the kick (pad 1) and the snare (pad 2).
    const Case cases[] = {
        {"master", {"drag:374,244:374,290"}},
        {"kick-volume", {"drag:38,58:38,90"}},
        {"snare-tune", {"drag:101,72:101,50"}},
        {"kick-pan", {"drag:375,152:375,120+alt"}},
        {"snare-pan", {"click:101,249", "drag:375,152:375,120+alt"}},
        {"velocity", {"drag:375,82:375,110+alt"}},
    };
    // Well above the float rounding of two renders of the same groove.
    constexpr double kAudible = 1e-3;
    for (const Case& c : cases) {
        EXPECT_GT(differenceAfter(c.actions, c.name), kAudible) << c.name;
        EXPECT_NE(fileBytes(statePath(c.name)), fileBytes(defaultState())) << c.name;
    }
}

TEST_F(PadrackControlsTest, PadButtonsLampsNamesAndTheSplashLeaveTheSoundAlone) {
    EXPECT_EQ(differenceAfter({"click:53,249", "click:245,319", "click:55,221", "click:53,278", "click:200,20",
                               "click:200,200"},
                              "nothing"),
              0.0);
    EXPECT_EQ(fileBytes(statePath("nothing")), fileBytes(defaultState()));
}

}  // namespace
}  // namespace plug::host
