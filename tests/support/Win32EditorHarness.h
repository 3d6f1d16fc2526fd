// A plug-in library's editor in a real window of the win32 backend, driven
// with real input (run under Wine with a virtual display): the host callback
// that records edits, the message pump a host runs, and synthetic mouse and
// key input.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/EditorCore.h"
#include "shell/PluginAbi.h"

namespace plug::test {

// An edit the plug-in reported to the host.
struct HostCall {
    int32_t opcode;
    int32_t index;
    float value;
};

inline std::vector<HostCall>& hostCalls() {
    static std::vector<HostCall> calls;
    return calls;
}

inline AbiWord PLUG_CDECL recordingHost(PluginRecord*, int32_t opcode, int32_t index, AbiWord, void*, float value) {
    if (opcode == kHostBeginEdit || opcode == kHostEndEdit || opcode == kHostParameterChanged) {
        hostCalls().push_back({opcode, index, value});
    }
    return opcode == kHostVersion ? 2400 : 0;
}

// The host's message loop and editor idle, `rounds` times 10 ms.
inline void pump(PluginRecord* record, int rounds) {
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

inline void sendButton(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

// A thread's body: the left button comes up 50 ms after it starts.
inline DWORD WINAPI releaseLater(void*) {
    Sleep(50);
    sendButton(MOUSEEVENTF_LEFTUP);
    return 0;
}

inline void sendKey(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

// The plug-in library loaded and its editor open in a borderless host window
// at the screen's origin, so client and screen coordinates agree.
class Win32EditorWindow : public ::testing::Test {
protected:
    void openEditor(const char* library) {
        module = LoadLibraryA(library);
        ASSERT_NE(module, nullptr);
        auto entry = reinterpret_cast<PluginRecord* (*)(HostCallback)>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, "main")));
        ASSERT_NE(entry, nullptr);
        record = entry(&recordingHost);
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
    // A real left click at a point of the editor window; the host calls
    // recorded before it are forgotten.
    void click(POINT p) {
        ClientToScreen(child, &p);
        SetCursorPos(p.x, p.y);
        pump(record, 2);
        hostCalls().clear();
        sendButton(MOUSEEVENTF_LEFTDOWN);
        // The button comes up from another thread: a widget that tracks the
        // pointer until release holds this thread inside its message handler.
        HANDLE release = CreateThread(nullptr, 0, releaseLater, nullptr, 0, nullptr);
        pump(record, 5);
        if (release) {
            WaitForSingleObject(release, INFINITE);
            CloseHandle(release);
        } else {
            sendButton(MOUSEEVENTF_LEFTUP);
        }
        pump(record, 5);
    }
    // Where no widget lies, the window shows the panel bitmap `bitmapId` of
    // the library's resources.
    void expectPanelAt(int bitmapId, const std::vector<POINT>& bare) {
        HBITMAP panel = static_cast<HBITMAP>(
            LoadImageA(module, MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        ASSERT_NE(panel, nullptr);
        HDC memory = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(memory, panel);
        HDC dc = GetDC(child);
        for (const POINT& p : bare) {
            EXPECT_EQ(GetPixel(dc, p.x, p.y), GetPixel(memory, p.x, p.y)) << p.x << "," << p.y;
        }
        ReleaseDC(child, dc);
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(panel);
    }

    HMODULE module = nullptr;
    PluginRecord* record = nullptr;
    HWND top = nullptr;
    HWND child = nullptr;
    int width = 0;
    int height = 0;
};

}  // namespace plug::test
