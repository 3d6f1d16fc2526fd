// The Overdrive editor from its plug-in library in a real window of the win32
// backend (run under Wine with a virtual display): it paints its panel, a real
// left click on the speaker switch reaches the host as one edit gesture, and a
// value field opens a native edit in its own colours that takes typed text.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "overdrive/OverdriveParameters.h"
#include "shell/EditorCore.h"
#include "shell/PluginAbi.h"
#include "tests/support/Win32EditorHarness.h"

namespace plug {
namespace {

constexpr int kPanelBitmap = 1000;  // the editor's background picture in the library's resources

class Win32OverdriveEditor : public test::Win32EditorWindow {
protected:
    void SetUp() override { openEditor("plugins\\Overdrive.dll"); }
};

TEST_F(Win32OverdriveEditor, PaintsItsPanelAndReportsAClickAsOneGesture) {
    EXPECT_EQ(width, 311);
    EXPECT_EQ(height, 220);

    // Where no widget lies, the window shows the panel bitmap of the library.
    expectPanelAt(kPanelBitmap, {{2, 2}, {305, 215}, {215, 130}, {150, 210}});

    // A real click on the speaker switch: the button is down while the widget handles it.
    const float before = record->readParameterEntry(record, OverdriveParam::kSpeaker);
    click(POINT{17, 117});
    const float after = record->readParameterEntry(record, OverdriveParam::kSpeaker);
    EXPECT_NE(after, before);
    std::string seen;
    for (const test::HostCall& c : test::hostCalls()) seen += std::to_string(c.opcode) + "/" + std::to_string(c.index) + " ";
    // A switch's gesture reports its old value first, then the new one.
    ASSERT_EQ(test::hostCalls().size(), 4u) << seen;
    const int32_t opcodes[] = {kHostBeginEdit, kHostParameterChanged, kHostParameterChanged, kHostEndEdit};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(test::hostCalls()[i].opcode, opcodes[i]) << seen;
        EXPECT_EQ(test::hostCalls()[i].index, OverdriveParam::kSpeaker) << seen;
    }
    // The same floats handed on, no arithmetic.
    EXPECT_EQ(test::hostCalls()[1].value, before);
    EXPECT_EQ(test::hostCalls()[2].value, after);
}

TEST_F(Win32OverdriveEditor, ValueFieldOpensANativeEditInItsColoursAndTakesTypedText) {
    click(POINT{30, 148});  // the Bass value field
    HWND edit = FindWindowExA(child, nullptr, "EDIT", nullptr);
    ASSERT_NE(edit, nullptr);
    test::pump(record, 3);
    // The field's colours: white text on black, not the control's own white.
    HDC dc = GetDC(edit);
    RECT box{};
    GetClientRect(edit, &box);
    EXPECT_EQ(GetPixel(dc, box.right - 2, box.bottom / 2), RGB(0, 0, 0));
    ReleaseDC(edit, dc);

    // The whole text is selected: typing replaces it, Enter ends the edit.
    test::sendKey('5', false);
    test::sendKey('5', true);
    test::pump(record, 3);
    char typed[32] = {};
    GetWindowTextA(edit, typed, sizeof typed);
    EXPECT_STREQ(typed, "5");
    test::sendKey(VK_RETURN, false);
    test::sendKey(VK_RETURN, true);
    test::pump(record, 5);
    EXPECT_EQ(FindWindowExA(child, nullptr, "EDIT", nullptr), nullptr) << "the edit is gone after Enter";
    // +5 dB of -15 ... +15 dB.
    EXPECT_NEAR(record->readParameterEntry(record, OverdriveParam::kBass), 20.0f / 30.0f, 1e-6f);
}

}  // namespace
}  // namespace plug
