// The test plug-in's editor in a real window of the win32 backend (run under
// Wine with a virtual display): it opens in the "Plugin%08x" class, paints the
// same pixels the soft backend renders, takes a click, and closes cleanly.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "shell/PluginAbi.h"

namespace plug {
namespace {

int gBeginEdits = 0;

AbiWord PLUG_CDECL host(PluginRecord*, int32_t opcode, int32_t, AbiWord, void*, float) {
    if (opcode == kHostBeginEdit) ++gBeginEdits;
    return opcode == kHostVersion ? 2400 : 0;
}

void pump(PluginRecord* record, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        record->dispatchEntry(record, kOpEditorIdle, 0, 0, nullptr, 0.0f);
        Sleep(10);
    }
}

TEST(Win32Editor, OpensPaintsClicksAndCloses) {
    HMODULE module = LoadLibraryA("plugins\\ToolkitTest.dll");
    if (!module) module = LoadLibraryA("ToolkitTest.dll");
    ASSERT_NE(module, nullptr);
    auto entry = reinterpret_cast<PluginRecord* (*)(HostCallback)>(GetProcAddress(module, "main"));
    ASSERT_NE(entry, nullptr);
    PluginRecord* record = entry(&host);
    ASSERT_NE(record, nullptr);
    record->dispatchEntry(record, kOpOpen, 0, 0, nullptr, 0.0f);

    HWND top = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 220, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(record->dispatchEntry(record, kOpEditorOpen, 0, 0, top, 0.0f), 1);
    HWND child = GetWindow(top, GW_CHILD);
    ASSERT_NE(child, nullptr);
    char className[32] = {};
    GetClassNameA(child, className, sizeof className);
    EXPECT_EQ(std::strncmp(className, "Plugin", 6), 0);
    EXPECT_EQ(std::strlen(className), 14u);
    pump(record, 20);

    HDC dc = GetDC(child);
    EXPECT_EQ(GetPixel(dc, 25, 42), RGB(120, 200, 140));  // bar 1 at 0.25
    EXPECT_EQ(GetPixel(dc, 150, 42), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 120, 94), RGB(240, 150, 60));  // bar 3 at 0.75
    ReleaseDC(child, dc);

    // A click (the button is up at once, so the bar only reports the gesture's start).
    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 70));
    pump(record, 2);

    record->dispatchEntry(record, kOpEditorClose, 0, 0, nullptr, 0.0f);
    EXPECT_FALSE(IsWindow(child));
    DestroyWindow(top);
    record->dispatchEntry(record, kOpClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
}  // namespace plug
