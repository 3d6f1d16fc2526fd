// The Tierpress editor from its plug-in library in a real window of the win32
// backend (run under Wine with a virtual display): it paints its panel, Solo
// is one host gesture, and a band's gain handle dragged with the real mouse
// reaches its host parameter, each step bracketed by begin and end.
#include <gtest/gtest.h>

#include <windows.h>

#include "shell/EditorCore.h"
#include "shell/PluginAbi.h"
#include "tests/support/Win32EditorHarness.h"

namespace plug {
namespace {

constexpr int kPanelBitmap = 1001;  // the editor's background picture in the library's resources
constexpr int32_t kSolo = 1;
constexpr int32_t kBandGain2 = 3;

struct DragPath {
    POINT from;
    POINT to;
};

// A thread's body: the pointer moves from `from` to `to` in steps, then the
// left button comes up.
DWORD WINAPI dragLater(void* argument) {
    const DragPath& path = *static_cast<const DragPath*>(argument);
    constexpr int kSteps = 6;
    for (int i = 1; i <= kSteps; ++i) {
        Sleep(40);
        SetCursorPos(path.from.x + (path.to.x - path.from.x) * i / kSteps,
                     path.from.y + (path.to.y - path.from.y) * i / kSteps);
    }
    Sleep(60);
    test::sendButton(MOUSEEVENTF_LEFTUP);
    return 0;
}

class Win32TierpressEditor : public test::Win32EditorWindow {
protected:
    void SetUp() override { openEditor("plugins\\Tierpress.dll"); }

    // A real drag between two points of the editor window; the host calls
    // recorded before it are forgotten.
    void drag(POINT from, POINT to) {
        ClientToScreen(child, &from);
        ClientToScreen(child, &to);
        SetCursorPos(from.x, from.y);
        test::pump(record, 2);
        test::hostCalls().clear();
        test::sendButton(MOUSEEVENTF_LEFTDOWN);
        DragPath path{from, to};
        HANDLE mover = CreateThread(nullptr, 0, dragLater, &path, 0, nullptr);
        ASSERT_NE(mover, nullptr);
        test::pump(record, 10);
        WaitForSingleObject(mover, INFINITE);
        CloseHandle(mover);
        test::pump(record, 5);
    }
};

TEST_F(Win32TierpressEditor, PaintsItsPanelAndSoloIsOneHostGesture) {
    EXPECT_EQ(width, 340);
    EXPECT_EQ(height, 405);
    expectPanelAt(kPanelBitmap, {{2, 2}, {335, 10}, {5, 400}, {330, 395}, {255, 250}});
    click(POINT{294, 290});
    EXPECT_EQ(record->readParameterEntry(record, kSolo), 1.0f);
    const std::vector<test::HostCall>& calls = test::hostCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().opcode, kHostBeginEdit);
    EXPECT_EQ(calls.back().opcode, kHostEndEdit);
    for (const test::HostCall& call : calls) EXPECT_EQ(call.index, kSolo);
}

TEST_F(Win32TierpressEditor, BandGainDragReachesItsHostParameterInGestures) {
    // "Default": the second band's gain handle at 0 dB.
    drag(POINT{155, 78}, POINT{155, 48});
    EXPECT_GT(record->readParameterEntry(record, kBandGain2), 0.55f);
    const std::vector<test::HostCall>& calls = test::hostCalls();
    ASSERT_GE(calls.size(), 3u);
    int begins = 0, ends = 0;
    for (const test::HostCall& call : calls) {
        EXPECT_EQ(call.index, kBandGain2);
        begins += call.opcode == kHostBeginEdit;
        ends += call.opcode == kHostEndEdit;
    }
    EXPECT_GT(begins, 0);
    EXPECT_EQ(begins, ends);
}

}  // namespace
}  // namespace plug
