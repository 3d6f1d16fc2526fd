// The Ferrotone editor from its plug-in library in a real window of the win32
// backend (run under Wine with a virtual display): it paints its panel, a real
// click on a meter button lights it without a word to the host, and a typed
// comma reads as a decimal point.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "ferrotone/FerrotoneParameters.h"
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

constexpr int kPanelBitmap = 1001;  // the editor's background picture in the library's resources

AbiWord PLUG_CDECL host(PluginRecord*, int32_t opcode, int32_t index, AbiWord, void*, float value) {
    if (opcode == kHostBeginEdit || opcode == kHostEndEdit || opcode == kHostParameterChanged) {
        gCalls.push_back({opcode, index, value});
    }
    return opcode == kHostVersion ? 2400 : 0;
}

void pump(PluginRecord* record, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);  // typed characters, as a host's message loop makes them
            DispatchMessageA(&msg);
        }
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

void sendKey(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

// The plug-in library loaded and its editor open in a borderless host window
// at the screen's origin, so client and screen coordinates agree.
class Win32FerrotoneEditor : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryA("plugins\\Ferrotone.dll");
        ASSERT_NE(module, nullptr);
        auto entry = reinterpret_cast<PluginRecord* (*)(HostCallback)>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, "main")));
        ASSERT_NE(entry, nullptr);
        record = entry(&host);
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(record->featureFlags & kFlagHasEditor);
        record->dispatchEntry(record, kOpOpen, 0, 0, nullptr, 0.0f);

        ViewRect* rect = nullptr;
        ASSERT_NE(record->dispatchEntry(record, kOpEditorRect, 0, 0, &rect, 0.0f), 0);
        ASSERT_NE(rect, nullptr);
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
        top = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                              nullptr, nullptr);
        ASSERT_NE(top, nullptr);
        SetForegroundWindow(top);
        ASSERT_EQ(record->dispatchEntry(record, kOpEditorOpen, 0, 0, top, 0.0f), 1);
        child = GetWindow(top, GW_CHILD);
        ASSERT_NE(child, nullptr);
        pump(record, 20);
    }
    void TearDown() override {
        if (record) {
            record->dispatchEntry(record, kOpEditorClose, 0, 0, nullptr, 0.0f);
            EXPECT_FALSE(child && IsWindow(child));
            record->dispatchEntry(record, kOpClose, 0, 0, nullptr, 0.0f);
        }
        if (top) DestroyWindow(top);
    }
    // A real left click at a point of the editor window.
    void click(POINT p) {
        ClientToScreen(child, &p);
        SetCursorPos(p.x, p.y);
        pump(record, 2);
        gCalls.clear();
        sendButton(MOUSEEVENTF_LEFTDOWN);
        pump(record, 5);
        sendButton(MOUSEEVENTF_LEFTUP);
        pump(record, 5);
    }

    HMODULE module = nullptr;
    PluginRecord* record = nullptr;
    HWND top = nullptr;
    HWND child = nullptr;
    int width = 0;
    int height = 0;
};

TEST_F(Win32FerrotoneEditor, PaintsItsPanelAndKeepsTheMeterButtonsFromTheHost) {
    EXPECT_EQ(width, 441);
    EXPECT_EQ(height, 237);

    // Where no widget lies, the window shows the panel bitmap of the library.
    HBITMAP panel = static_cast<HBITMAP>(LoadImageA(module, MAKEINTRESOURCEA(kPanelBitmap), IMAGE_BITMAP, 0, 0,
                                                    LR_CREATEDIBSECTION));
    ASSERT_NE(panel, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, panel);
    HDC dc = GetDC(child);
    const POINT bare[] = {{2, 2}, {436, 232}, {170, 150}, {270, 150}};
    for (const POINT& p : bare) {
        EXPECT_EQ(GetPixel(dc, p.x, p.y), GetPixel(memory, p.x, p.y)) << p.x << "," << p.y;
    }
    ReleaseDC(child, dc);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(panel);

    // A real click on the input meter button lights it; the meter switches
    // are no host parameters, so the host hears nothing of them.
    dc = GetDC(child);
    const COLORREF dark = GetPixel(dc, 60, 15);
    ReleaseDC(child, dc);
    click(POINT{77, 15});
    dc = GetDC(child);
    EXPECT_NE(GetPixel(dc, 60, 15), dark);
    ReleaseDC(child, dc);
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(Win32FerrotoneEditor, DriveFieldTakesACommaAsTheDecimalPoint) {
    click(POINT{220, 139});  // the drive field
    HWND edit = FindWindowExA(child, nullptr, "EDIT", nullptr);
    ASSERT_NE(edit, nullptr);
    pump(record, 3);
    // The whole text is selected: typing replaces it, Enter ends the edit.
    for (WORD key : {WORD('3'), WORD(VK_OEM_COMMA), WORD('5'), WORD(VK_RETURN)}) {
        sendKey(key, false);
        sendKey(key, true);
        pump(record, 3);
    }
    pump(record, 5);
    EXPECT_EQ(FindWindowExA(child, nullptr, "EDIT", nullptr), nullptr) << "the edit is gone after Enter";
    // 3.5 dB of 0 ... 24 dB.
    EXPECT_NEAR(record->readParameterEntry(record, FerrotoneParam::kDrive), 3.5f / 24.0f, 1e-6f);
}

}  // namespace
}  // namespace plug
