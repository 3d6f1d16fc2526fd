// The Overdrive editor from its plug-in library in a real window of the win32
// backend (run under Wine with a virtual display): it paints its panel, and a
// real left click on the speaker switch reaches the host as one edit gesture.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "overdrive/OverdriveParameters.h"
#include "shell/EditorCore.h"
#include "shell/PluginAbi.h"

namespace plug {
namespace {

struct HostCall {
    int32_t opcode;
    int32_t index;
    float value;
};
std::vector<HostCall> gCalls;

constexpr int kPanelBitmap = 1000;  // the editor's background picture in the library's resources

AbiWord PLUG_CDECL host(PluginRecord*, int32_t opcode, int32_t index, AbiWord, void*, float value) {
    if (opcode == kHostBeginEdit || opcode == kHostEndEdit || opcode == kHostParameterChanged) {
        gCalls.push_back({opcode, index, value});
    }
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

void sendButton(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

TEST(Win32OverdriveEditor, PaintsItsPanelAndReportsAClickAsOneGesture) {
    HMODULE module = LoadLibraryA("plugins\\Overdrive.dll");
    ASSERT_NE(module, nullptr);
    auto entry = reinterpret_cast<PluginRecord* (*)(HostCallback)>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "main")));
    ASSERT_NE(entry, nullptr);
    PluginRecord* record = entry(&host);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->featureFlags & kFlagHasEditor);
    record->dispatchEntry(record, kOpOpen, 0, 0, nullptr, 0.0f);

    ViewRect* rect = nullptr;
    ASSERT_NE(record->dispatchEntry(record, kOpEditorRect, 0, 0, &rect, 0.0f), 0);
    ASSERT_NE(rect, nullptr);
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    EXPECT_EQ(width, 311);
    EXPECT_EQ(height, 220);

    // A borderless host window at the screen's origin, so client and screen coordinates agree.
    HWND top = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    SetForegroundWindow(top);
    ASSERT_EQ(record->dispatchEntry(record, kOpEditorOpen, 0, 0, top, 0.0f), 1);
    HWND child = GetWindow(top, GW_CHILD);
    ASSERT_NE(child, nullptr);
    pump(record, 20);

    // Where no widget lies, the window shows the panel bitmap of the library.
    HBITMAP panel = static_cast<HBITMAP>(LoadImageA(module, MAKEINTRESOURCEA(kPanelBitmap), IMAGE_BITMAP, 0, 0,
                                                    LR_CREATEDIBSECTION));
    ASSERT_NE(panel, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, panel);
    HDC dc = GetDC(child);
    const POINT bare[] = {{2, 2}, {305, 215}, {215, 130}, {150, 210}};
    for (const POINT& p : bare) {
        EXPECT_EQ(GetPixel(dc, p.x, p.y), GetPixel(memory, p.x, p.y)) << p.x << "," << p.y;
    }
    ReleaseDC(child, dc);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(panel);

    // A real click on the speaker switch: the button is down while the widget handles it.
    const float before = record->readParameterEntry(record, kSpeaker);
    POINT speaker{17, 117};
    ClientToScreen(child, &speaker);
    SetCursorPos(speaker.x, speaker.y);
    pump(record, 2);
    gCalls.clear();
    sendButton(MOUSEEVENTF_LEFTDOWN);
    pump(record, 5);
    sendButton(MOUSEEVENTF_LEFTUP);
    pump(record, 5);

    const float after = record->readParameterEntry(record, kSpeaker);
    EXPECT_NE(after, before);
    std::string seen;
    for (const HostCall& c : gCalls) seen += std::to_string(c.opcode) + "/" + std::to_string(c.index) + " ";
    // A switch's gesture reports its old value first, then the new one.
    ASSERT_EQ(gCalls.size(), 4u) << seen;
    const int32_t opcodes[] = {kHostBeginEdit, kHostParameterChanged, kHostParameterChanged, kHostEndEdit};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(gCalls[i].opcode, opcodes[i]) << seen;
        EXPECT_EQ(gCalls[i].index, kSpeaker) << seen;
    }
    // The same floats handed on, no arithmetic.
    EXPECT_EQ(gCalls[1].value, before);
    EXPECT_EQ(gCalls[2].value, after);

    record->dispatchEntry(record, kOpEditorClose, 0, 0, nullptr, 0.0f);
    EXPECT_FALSE(IsWindow(child));
    DestroyWindow(top);
    record->dispatchEntry(record, kOpClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
}  // namespace plug
