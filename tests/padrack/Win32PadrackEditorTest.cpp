// The Padrack editor from its plug-in library in a real window of the win32
// backend (run under Wine with a virtual display): it paints its panel, a real
// click on a pad button selects the pad without a word to the host, and text
// typed into the pan field sets the selected pad's pan.
#include <gtest/gtest.h>

#include <windows.h>

#include "padrack/PadrackParameters.h"
#include "shell/PluginAbi.h"
#include "tests/support/Win32EditorHarness.h"

namespace plug {
namespace {

constexpr int kPanelBitmap = 250;  // the editor's background picture in the library's resources
const POINT kPad7Button{36 + 17, 302 + 17};
const POINT kPad7Lamp{55, 291};
const POINT kPanText{374, 122};

class Win32PadrackEditor : public test::Win32EditorWindow {
protected:
    void SetUp() override {
        openEditor("plugins\\Padrack.dll");
        // The resume loads the first kit from beside the library.
        record->dispatchEntry(record, kOpSwitchProcessing, 0, 1, nullptr, 0.0f);
        test::pump(record, 5);
    }
};

TEST_F(Win32PadrackEditor, PaintsItsPanelAndSelectsAPadWithoutTellingTheHost) {
    EXPECT_EQ(width, 425);
    EXPECT_EQ(height, 380);

    // Where no widget lies, the window shows the panel bitmap of the library.
    expectPanelAt(kPanelBitmap, {{2, 2}, {420, 375}, {330, 100}, {320, 240}});

    // A real click on pad 7's button lights its lamp (selected); buttons are
    // no parameters, so the host hears nothing of them.
    HDC dc = GetDC(child);
    const COLORREF dark = GetPixel(dc, kPad7Lamp.x, kPad7Lamp.y);
    ReleaseDC(child, dc);
    click(kPad7Button);
    dc = GetDC(child);
    EXPECT_NE(GetPixel(dc, kPad7Lamp.x, kPad7Lamp.y), dark);
    ReleaseDC(child, dc);
    EXPECT_TRUE(test::hostCalls().empty());
}

TEST_F(Win32PadrackEditor, TypedPanTextSetsTheSelectedPadsPan) {
    click(kPad7Button);
    click(kPanText);
    HWND edit = FindWindowExA(child, nullptr, "EDIT", nullptr);
    ASSERT_NE(edit, nullptr);
    test::pump(record, 3);
    // The whole text is selected: typing replaces it, Enter ends the edit.
    for (WORD key : {WORD('L'), WORD('3'), WORD('2'), WORD(VK_RETURN)}) {
        test::sendKey(key, false);
        test::sendKey(key, true);
        test::pump(record, 3);
    }
    test::pump(record, 5);
    EXPECT_EQ(FindWindowExA(child, nullptr, "EDIT", nullptr), nullptr) << "the edit is gone after Enter";
    EXPECT_FLOAT_EQ(record->readParameterEntry(record, padPanParameter(6)), 0.25f);
    EXPECT_FLOAT_EQ(record->readParameterEntry(record, padPanParameter(0)), 0.5f);
    bool reported = false;
    for (const test::HostCall& call : test::hostCalls()) {
        if (call.opcode == kHostParameterChanged && call.index == padPanParameter(6)) reported = true;
        EXPECT_LT(call.index, kPadrackParameterCount);
    }
    EXPECT_TRUE(reported);
}

}  // namespace
}  // namespace plug
