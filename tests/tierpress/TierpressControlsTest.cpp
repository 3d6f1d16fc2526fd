// The Tierpress editor's controls heard: each is worked with a scripted
// gesture through `plughost editor`, the state the editor leaves is saved,
// and `plughost process` plays a test signal with it. Also the editor's
// --state and --program-state options, on every plug-in and on a hostile
// program state.
#include <gtest/gtest.h>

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

class TierpressControlsTest : public test::EffectControlsTest<TierpressControlsTest> {
public:
    static constexpr const char* kPlugin = "Tierpress";
    // One tone in each band of "Default" (borders at 256 Hz and 2048 Hz).
    static constexpr test::Tone kTones[3] = {{100.0, 0.3}, {700.0, 0.3}, {5000.0, 0.2}};
};

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

TEST_F(TierpressControlsTest, EveryControlChangesTheSoundThroughTheSavedState) {
    struct Case {
        const char* name;
        std::vector<std::string> actions;
    };
    // "Default" at 44.1 kHz: the gain handles sit at (65, 78), (155, 78) and
    // (245, 78), the borders on the line at y 121 (x 18, 113, 200, 295); the
    // active curve runs from (20, 365) to (220, 165).
    const std::vector<std::string> bandGain = {"drag:155,78:155,50"};
    const std::vector<std::string> curve = {"click:120,265", "drag:120,265:170,290"};
    const Case cases[] = {
        {"gain", {"drag:294,370:294,340"}},
        {"band-gain", bandGain},
        {"curve", curve},
        {"solo", {"click:294,290"}},
    };
    // Well above the float rounding of two runs of the same chain.
    constexpr double kAudible = 1e-3;
    for (const Case& c : cases) {
        EXPECT_GT(differenceAfter(c.actions, c.name), kAudible) << c.name;
        EXPECT_NE(fileBytes(statePath(c.name)), fileBytes(defaultState())) << c.name;
    }
    // Straight curves at 0 dB sum back to the input whatever the borders and
    // the type: those are heard against a boosted band.
    auto after = [](std::vector<std::string> first, const std::vector<std::string>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    EXPECT_GT(test::differenceAfterEditing(kPlugin, after(bandGain, {"drag:113,121:150,121"}), statePath("border"),
                                           input(), path("border.wav"), path("band-gain.wav")),
              kAudible);
    // The type changes the compressors' timing, which steady tones do not
    // show: it is read from the saved program (Type at byte 52 of program 0).
    test::editAndSaveState(kPlugin, {"click:294,204"}, statePath("type"));
    const std::vector<uint8_t> typed = fileBytes(statePath("type"));
    ASSERT_GE(typed.size(), 20u + 56u);
    EXPECT_EQ(std::vector<uint8_t>(typed.begin() + 72, typed.begin() + 76), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(fileBytes(defaultState())[72], 0x3F) << "type 1.0 in the untouched state";
    // A click into the active band's column and onto the lit type button change nothing.
    EXPECT_EQ(differenceAfter({"click:155,100", "click:294,184"}, "nothing"), 0.0);
    EXPECT_EQ(fileBytes(statePath("nothing")), fileBytes(defaultState()));
}

// A state opened in the editor and saved again untouched is the same state,
// whichever plug-in keeps it; --program-state loads into the program chosen.
TEST_F(TierpressControlsTest, EditorTakesStatesAsProcessDoes) {
    for (const char* plugin : {"Tierpress", "Ferrotone", "Splitcrush", "Overdrive", "Padrack"}) {
        SCOPED_TRACE(plugin);
        const std::string bank = path(std::string(plugin) + ".bank"), again = path(std::string(plugin) + ".again");
        ASSERT_EQ(runCommand(runState, {"save", plugin, bank, "--program", "1"}), 0);
        ASSERT_EQ(runCommand(runEditor, {plugin, "--state", bank, "--png", path("state.png"), "--save-state", again}), 0);
        EXPECT_EQ(fileBytes(again), fileBytes(bank));
    }
    // Program "FM Radio" saved alone, opened into program 3 and played: as FM Radio sounds.
    const std::string program = path("fm.program");
    ASSERT_EQ(runCommand(runState, {"save", "Tierpress", program, "--program-only", "--program", "1"}), 0);
    ASSERT_EQ(runCommand(runEditor, {"Tierpress", "--program", "3", "--program-state", program, "--png",
                                     path("fm.png"), "--save-state", statePath("fm")}),
              0);
    ASSERT_EQ(runCommand(runProcess, {"Tierpress", input(), path("fm-editor.wav"), "--state", statePath("fm"),
                                      "--program", "3", "--format", "float"}),
              0);
    ASSERT_EQ(runCommand(runProcess,
                         {"Tierpress", input(), path("fm-direct.wav"), "--program", "1", "--format", "float"}),
              0);
    EXPECT_EQ(test::outputDifference(path("fm-editor.wav"), path("fm-direct.wav")), 0.0);
    // A file that is no state, and a program given as a bank, are refused with status 1.
    ASSERT_TRUE(writeBytes(path("junk.state"), {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e'}));
    EXPECT_EQ(runCommand(runEditor, {"Tierpress", "--state", path("junk.state"), "--png", path("junk.png")}), 1);
    EXPECT_EQ(runCommand(runEditor, {"Tierpress", "--state", program, "--png", path("junk.png")}), 1);
    EXPECT_EQ(runCommand(runEditor, {"Tierpress", "--state"}), 2);
}

// Bands 9, active band 7 and point counts 0 and 40 in a program state:
// opened, edited and saved without fault, and the saved state plays.
TEST_F(TierpressControlsTest, HostileProgramStateOpensEditsAndPlays) {
    const std::string program = path("hostile.program");
    ASSERT_EQ(runCommand(runState, {"save", "Tierpress", program, "--program-only"}), 0);
    std::vector<uint8_t> bytes = fileBytes(program);
    constexpr size_t kHeader = 20, kCurves = kHeader + 60;
    ASSERT_EQ(bytes.size(), kHeader + 1392);
    auto putBig = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    auto floatBits = [](float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return v;
    };
    putBig(kHeader + 4 * 7, floatBits(7.0f));
    putBig(kHeader + 4 * 8, floatBits(9.0f));
    putBig(kCurves + 256, 0);
    putBig(kCurves + 260 + 256, 40);
    ASSERT_TRUE(writeBytes(program, bytes));
    const std::string edited = statePath("hostile");
    ASSERT_EQ(runCommand(runEditor, {"Tierpress", "--program-state", program, "--do", "click:120,265", "--do",
                                     "drag:18,121:70,121", "--do", "drag:155,78:155,50", "--png",
                                     path("hostile.png"), "--save-state", edited}),
              0);
    EXPECT_EQ(runCommand(runProcess, {"Tierpress", input(), path("hostile.wav"), "--state", edited, "--format",
                                      "float", "--tail", "0"}),
              0);
    EXPECT_GT(test::outputDifference(path("hostile.wav"), defaultOutput()), 1e-3);
}

}  // namespace
}  // namespace plug::host
