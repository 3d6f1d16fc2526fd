// The Ferrotone editor from its plug-in library in a real window of the win32
// backend (run under Wine with a virtual display): it paints its panel, a real
// click on a meter button lights it without a word to the host, a click on
// the tape-speed switch flips it as one host gesture, and a typed comma reads
// as a decimal point.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "ferrotone/FerrotoneParameters.h"
#include "shell/EditorCore.h"
#include "shell/PluginAbi.h"
#include "tests/support/Win32EditorHarness.h"

namespace plug {
namespace {

constexpr int kPanelBitmap = 1001;  // the editor's background picture in the library's resources

class Win32FerrotoneEditor : public test::Win32EditorWindow {
protected:
    void SetUp() override { openEditor("plugins\\Ferrotone.dll"); }
};

TEST_F(Win32FerrotoneEditor, PaintsItsPanelAndKeepsTheMeterButtonsFromTheHost) {
    EXPECT_EQ(width, 441);
    EXPECT_EQ(height, 237);

    // Where no widget lies, the window shows the panel bitmap of the library.
    expectPanelAt(kPanelBitmap, {{2, 2}, {436, 232}, {170, 150}, {270, 150}});

    // A real click on the input meter button lights it; the meter switches
    // are no host parameters, so the host hears nothing of them.
    HDC dc = GetDC(child);
    const COLORREF dark = GetPixel(dc, 60, 15);
    ReleaseDC(child, dc);
    click(POINT{77, 15});
    dc = GetDC(child);
    EXPECT_NE(GetPixel(dc, 60, 15), dark);
    ReleaseDC(child, dc);
    EXPECT_TRUE(test::hostCalls().empty());
}

TEST_F(Win32FerrotoneEditor, SpeedSwitchTakesThePositionClickedAsOneHostGesture) {
    const POINT lever{124, 190};  // on the lever at 30 ips, beside it at 15
    HDC dc = GetDC(child);
    const COLORREF at15 = GetPixel(dc, lever.x, lever.y);
    ReleaseDC(child, dc);
    // The switch's right half is 30 ips, its left half 15 ips.
    for (const auto& [at, normalised] : {std::pair{POINT{132, 194}, 1.0f}, std::pair{POINT{110, 194}, 0.0f}}) {
        click(at);
        EXPECT_EQ(record->readParameterEntry(record, FerrotoneParam::kTapeSpeed), normalised);
        const std::vector<test::HostCall>& calls = test::hostCalls();
        ASSERT_GE(calls.size(), 3u) << normalised;
        EXPECT_EQ(calls.front().opcode, kHostBeginEdit);
        EXPECT_EQ(calls.back().opcode, kHostEndEdit);
        for (const test::HostCall& call : calls) EXPECT_EQ(call.index, FerrotoneParam::kTapeSpeed);
        EXPECT_EQ(calls[1].opcode, kHostParameterChanged);
        EXPECT_EQ(calls[1].value, normalised);
        dc = GetDC(child);
        EXPECT_EQ(GetPixel(dc, lever.x, lever.y) == at15, normalised == 0.0f) << "the switch is drawn as set";
        ReleaseDC(child, dc);
    }
}

TEST_F(Win32FerrotoneEditor, DriveFieldTakesACommaAsTheDecimalPoint) {
    click(POINT{220, 139});  // the drive field
    HWND edit = FindWindowExA(child, nullptr, "EDIT", nullptr);
    ASSERT_NE(edit, nullptr);
    test::pump(record, 3);
    // The whole text is selected: typing replaces it, Enter ends the edit.
    for (WORD key : {WORD('3'), WORD(VK_OEM_COMMA), WORD('5'), WORD(VK_RETURN)}) {
        test::sendKey(key, false);
        test::sendKey(key, true);
        test::pump(record, 3);
    }
    test::pump(record, 5);
    EXPECT_EQ(FindWindowExA(child, nullptr, "EDIT", nullptr), nullptr) << "the edit is gone after Enter";
    // 3.5 dB of 0 ... 24 dB.
    EXPECT_NEAR(record->readParameterEntry(record, FerrotoneParam::kDrive), 3.5f / 24.0f, 1e-6f);
}

}  // namespace
}  // namespace plug
