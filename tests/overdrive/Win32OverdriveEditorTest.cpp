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
class Win32OverdriveEditor : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryA("plugins\\Overdrive.dll");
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

TEST_F(Win32OverdriveEditor, PaintsItsPanelAndReportsAClickAsOneGesture) {
    EXPECT_EQ(width, 311);
    EXPECT_EQ(height, 220);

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
    const float before = record->readParameterEntry(record, OverdriveParam::kSpeaker);
    click(POINT{17, 117});
    const float after = record->readParameterEntry(record, OverdriveParam::kSpeaker);
    EXPECT_NE(after, before);
    std::string seen;
    for (const HostCall& c : gCalls) seen += std::to_string(c.opcode) + "/" + std::to_string(c.index) + " ";
    // A switch's gesture reports its old value first, then the new one.
    ASSERT_EQ(gCalls.size(), 4u) << seen;
    const int32_t opcodes[] = {kHostBeginEdit, kHostParameterChanged, kHostParameterChanged, kHostEndEdit};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(gCalls[i].opcode, opcodes[i]) << seen;
        EXPECT_EQ(gCalls[i].index, OverdriveParam::kSpeaker) << seen;
    }
    // The same floats handed on, no arithmetic.
    EXPECT_EQ(gCalls[1].value, before);
    EXPECT_EQ(gCalls[2].value, after);
}

TEST_F(Win32OverdriveEditor, ValueFieldOpensANativeEditInItsColoursAndTakesTypedText) {
    click(POINT{30, 148});  // the Bass value field
    HWND edit = FindWindowExA(child, nullptr, "EDIT", nullptr);
    ASSERT_NE(edit, nullptr);
    pump(record, 3);
    // The field's colours: white text on black, not the control's own white.
    HDC dc = GetDC(edit);
    RECT box{};
    GetClientRect(edit, &box);
    EXPECT_EQ(GetPixel(dc, box.right - 2, box.bottom / 2), RGB(0, 0, 0));
    ReleaseDC(edit, dc);

    // The whole text is selected: typing replaces it, Enter ends the edit.
    sendKey('5', false);
    sendKey('5', true);
    pump(record, 3);
    char typed[32] = {};
    GetWindowTextA(edit, typed, sizeof typed);
    EXPECT_STREQ(typed, "5");
    sendKey(VK_RETURN, false);
    sendKey(VK_RETURN, true);
    pump(record, 5);
    EXPECT_EQ(FindWindowExA(child, nullptr, "EDIT", nullptr), nullptr) << "the edit is gone after Enter";
    // +5 dB of -15 ... +15 dB.
    EXPECT_NEAR(record->readParameterEntry(record, OverdriveParam::kBass), 20.0f / 30.0f, 1e-6f);
}

}  // namespace
}  // namespace plug
