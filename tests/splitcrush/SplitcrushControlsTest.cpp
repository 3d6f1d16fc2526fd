// The Splitcrush editor's controls heard: each is worked with a scripted
// gesture (and dialog answers) through `plughost editor`, the state the
// editor leaves is saved, and `plughost process` plays a test signal with it.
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

class SplitcrushControlsTest : public test::EffectControlsTest<SplitcrushControlsTest> {
public:
    static constexpr const char* kPlugin = "Splitcrush";
    // One tone in each of the first three bands of the "Default" preset,
    // loud enough for the curves to bend them.
    static constexpr test::Tone kTones[3] = {{80.0, 0.4}, {400.0, 0.3}, {2000.0, 0.2}};
};

TEST_F(SplitcrushControlsTest, KnobsBandHandlesCurvesAndDeleteChangeTheSound) {
    struct Case {
        const char* name;
        std::vector<std::string> actions;
    };
    // Knobs are dragged upwards in linear mode (Alt). In "Default" at 44.1 kHz
    // edge 2 (742 Hz) sits at (508, 158) and band 2's drive handle at (479, 99).
    const Case cases[] = {
        {"band1-gain", {"drag:62,96:62,66"}},
        {"input", {"drag:62,180:62,150"}},
        {"edge", {"drag:508,158:470,158"}},
        {"drive", {"drag:479,99:479,40"}},
        {"curve", {"click:700,146"}},
        {"delete", {"answer:yes", "click:405,16"}},
    };
    // Well above the float rounding of two runs of the same chain.
    constexpr double kAudible = 1e-3;
    for (const Case& c : cases) {
        EXPECT_GT(differenceAfter(c.actions, c.name), kAudible) << c.name;
        EXPECT_NE(fileBytes(statePath(c.name)), fileBytes(defaultState())) << c.name;
    }
}

TEST_F(SplitcrushControlsTest, DialogsAnsweredNoLeaveEverythingAndCreateKeepsTheSound) {
    // Answered no or cancelled, nothing changes.
    EXPECT_EQ(differenceAfter({"answer:no", "click:405,16", "answer:cancel", "click:469,16"}, "declined"), 0.0);
    EXPECT_EQ(fileBytes(statePath("declined")), fileBytes(defaultState()));
    // A created preset starts flat with the current edges, as "Default" is:
    // the list changes, the sound does not.
    EXPECT_EQ(differenceAfter({"type:Mine", "click:469,16"}, "created"), 0.0);
    EXPECT_NE(fileBytes(statePath("created")), fileBytes(defaultState()));
    EXPECT_EQ(runCommand(runEditor, {"Splitcrush", "--do", "click:1,2", "--do", "type:x"}), 2)
        << "a dialog answer with no click";
    EXPECT_EQ(runCommand(runEditor, {"Splitcrush", "--do", "answer:maybe", "--do", "click:1,2"}), 2);
}

}  // namespace
}  // namespace plug::host
