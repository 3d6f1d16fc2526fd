// Every control of the Padrack editor that shapes the sound changes it: each
// is worked with a scripted gesture through `plughost editor`, the state the
// editor leaves behind is saved, and `plughost render` plays the demo groove
// with that state through the bundled first kit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
        {"kick-pan", {"drag:375,152:375,120"}},
        {"snare-pan", {"click:101,249", "drag:375,152:375,120"}},
        {"velocity", {"drag:375,82:375,110"}},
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

// The instrument keeps no state block: the host keeps its programs' names and
// parameter values (state format 2), and refuses a file that does not fit.
TEST_F(PadrackControlsTest, StateFilesHoldEveryProgramsValuesAndRefuseWhatDoesNotFit) {
    std::vector<uint8_t> file = fileBytes(defaultState());
    constexpr std::size_t kHeader = 20, kCounts = 12, kProgram = 64 + 38 * 4;
    ASSERT_EQ(file.size(), kHeader + kCounts + 3 * kProgram);
    ASSERT_EQ(std::string(file.begin(), file.begin() + 4), "PHST");
    EXPECT_EQ(file[4], 2);  // format 2: kept by the host
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()) + kHeader + kCounts + kProgram), "909");
    auto withWord = [&](std::size_t at, uint32_t word) {
        std::vector<uint8_t> changed = file;
        for (int i = 0; i < 4; ++i) changed[at + i] = static_cast<uint8_t>(word >> (8 * i));
        return changed;
    };
    auto withValue = [&](std::size_t program, std::size_t index, float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return withWord(kHeader + kCounts + program * kProgram + 64 + 4 * index, bits);
    };
    std::vector<uint8_t> truncated = withWord(16, static_cast<uint32_t>(file.size() - kHeader - 1));
    truncated.pop_back();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int status;
    };
    const Case cases[] = {
        {"own", file, 0},
        {"a value of 0.25", withValue(2, 37, 0.25f), 0},
        {"a value above 1", withValue(1, 0, 1.5f), 1},
        {"a NaN", withValue(0, 5, std::nanf("")), 1},
        {"two programs", withWord(kHeader, 2), 1},
        {"37 parameters", withWord(kHeader + 4, 37), 1},
        {"current program 3", withWord(kHeader + 8, 3), 1},
        {"truncated", truncated, 1},
        {"a program as a bank", withWord(12, 1), 1},
    };
    const std::string casePath = path("case.state");
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(writeFileBytes(casePath, c.bytes, error)) << error;
        EXPECT_EQ(runCommand(runState, {"load", "Padrack", casePath}), c.status) << c.name;
    }
    // A program alone goes into the current program.
    const std::string program = path("program.state");
    EXPECT_EQ(runCommand(runState, {"save", "Padrack", program, "--program-only", "--program", "909"}), 0);
    EXPECT_EQ(fileBytes(program).size(), kHeader + kCounts + kProgram);
    EXPECT_EQ(runCommand(runState, {"load", "Padrack", program, "--program-only"}), 0);
    EXPECT_EQ(runCommand(runState, {"load", "Padrack", program}), 1);
    std::remove(casePath.c_str());
    std::remove(program.c_str());
}

}  // namespace
}  // namespace plug::host
