// The Splitcrush editor from its plug-in library in a real window of the win32
// backend (run under Wine with a virtual display): it paints its panel, a
// curve button is one host gesture, and Create and Delete ask through a real
// dialog and message box, answered here from a second thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "shell/EditorCore.h"
#include "shell/PluginAbi.h"
#include "tests/support/Win32EditorHarness.h"

namespace plug {
namespace {

constexpr int kPanelBitmap = 1000;  // the editor's background picture in the library's resources
constexpr int32_t kShape = 6;
constexpr int32_t kPreset = 7;
constexpr int kNameEdit = 300;

// The dialog of this process with `title`, waited for up to two seconds.
HWND waitForDialog(const char* title) {
    for (int i = 0; i < 200; ++i) {
        if (HWND w = FindWindowA("#32770", title)) return w;
        Sleep(10);
    }
    return nullptr;
}

class Win32SplitcrushEditor : public test::Win32EditorWindow {
protected:
    void SetUp() override { openEditor("plugins\\Splitcrush.dll"); }
};

TEST_F(Win32SplitcrushEditor, PaintsItsPanelAndACurveButtonIsOneHostGesture) {
    EXPECT_EQ(width, 730);
    EXPECT_EQ(height, 213);
    expectPanelAt(kPanelBitmap, {{2, 2}, {360, 30}, {660, 200}, {20, 120}});
    click(POINT{700, 146});
    EXPECT_EQ(record->readParameterEntry(record, kShape), 0.75f);
    const std::vector<test::HostCall>& calls = test::hostCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().opcode, kHostBeginEdit);
    EXPECT_EQ(calls.back().opcode, kHostEndEdit);
    for (const test::HostCall& call : calls) EXPECT_EQ(call.index, kShape);
}

TEST_F(Win32SplitcrushEditor, CreateAndDeleteAskThroughRealDialogs) {
    // The name dialog: OK with no name keeps it open; a name creates the
    // preset after "Default" (17 in use, so the new one is 1 of 18).
    std::atomic<bool> stayedOpen{false};
    std::atomic<bool> answered{false};
    std::thread create([&] {
        HWND dialog = waitForDialog("Create");
        if (!dialog) return;
        SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        Sleep(100);
        stayedOpen = IsWindow(dialog) != FALSE;
        SetDlgItemTextA(dialog, kNameEdit, "Wine preset");
        SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        answered = true;
    });
    click(POINT{469, 16});
    test::pump(record, 20);
    create.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(stayedOpen);
    EXPECT_FLOAT_EQ(record->readParameterEntry(record, kPreset), 1.0f / 18.0f);

    // The question names the preset; No keeps it, Yes deletes it.
    for (const int answer : {IDNO, IDYES}) {
        std::string question;
        std::thread ask([&] {
            HWND box = waitForDialog("Delete");
            if (!box) return;
            char text[256] = {};
            for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                GetWindowTextA(c, text, sizeof text);
                if (std::strstr(text, "delete")) question = text;
            }
            PostMessageA(box, WM_COMMAND, answer, 0);
        });
        click(POINT{405, 16});
        test::pump(record, 20);
        ask.join();
        EXPECT_EQ(question, "Do you realy want to delete \" Wine preset \"?");
        EXPECT_FLOAT_EQ(record->readParameterEntry(record, kPreset), answer == IDYES ? 0.0f : 1.0f / 18.0f);
    }
}

}  // namespace
}  // namespace plug
