// The host side of a live editor on Windows: a top-level window that holds the
// plug-in's child window, with a message loop that calls the editor's idle.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "shell/EditorCore.h"
#include "toolkit/EditorSnapshot.h"
#include "platform/PngFile.h"

namespace plug {

using platform::kMaxPngSide;

namespace {

const char kFrameClassName[] = "PlugHostEditorFrame";

// The window's user data points at the loop's "close requested" flag; the
// window itself is destroyed only after the editor was closed.
LRESULT CALLBACK frameProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Closing only raises the flag. DefWindowProc would destroy the window, and the editor must be
    // closed first.
    if (message == WM_CLOSE) {
        auto* closeRequested = reinterpret_cast<bool*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (closeRequested) *closeRequested = true;
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

bool registerFrameClass(HINSTANCE instance) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &frameProcedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // the standard arrow
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kFrameClassName;
    // A class left registered by an earlier run counts as success, so the window can be made more
    // than once per process.
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// A top-level window of `style` whose client area holds the editor's size.
HWND createFrame(DWORD style, int32_t width, int32_t height, std::string& error) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!registerFrameClass(instance)) {
        error = "cannot register the editor window class";
        return nullptr;
    }
    RECT outer{0, 0, width, height};
    // Grows the rectangle by the frame of `style`, so the client area comes out at width by
    // height.
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    const bool popup = (style & WS_POPUP) != 0;
    // A popup has no default position, so it goes at 0, 0. Framed windows let the system choose.
    HWND window = CreateWindowExA(0, kFrameClassName, "plughost editor", style, popup ? 0 : CW_USEDEFAULT,
                                  popup ? 0 : CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top,
                                  nullptr, nullptr, instance, nullptr);
    if (!window) error = "cannot create the editor window";
    return window;
}

}  // namespace

bool renderEditorToPng(PluginRecord* record, const std::string& pngPath, int32_t idleTicks, std::string& error) {
    return runEditorHeadless(record, {}, pngPath, idleTicks, error);
}

// The editor opens in a hidden window, so nothing shows on the desktop; its
// picture is taken by asking it to draw itself into a memory bitmap.
// UI thread
bool runEditorHeadless(PluginRecord* record, const std::vector<EditorGesture>& gestures, const std::string& pngPath,
                       int32_t idleTicks, std::string& error) {
    // The only gesture support is in the Linux build's headless editor.
    if (!gestures.empty()) {
        error = "scripted gestures need the Linux build's headless editor";
        return false;
    }
    int32_t width = 0;
    int32_t height = 0;
    if (!editorViewSize(record, width, height, error)) return false;
    auto dispatch = [record](int32_t opcode, void* ptr) {
        return record->dispatchEntry(record, opcode, 0, 0, ptr, 0.0f);
    };
    // WS_POPUP without WS_VISIBLE, and no ShowWindow follows, so the frame stays hidden.
    HWND window = createFrame(WS_POPUP, width, height, error);
    if (!window) return false;
    // Dispatches every queued message without waiting, so the editor's posted work runs before the
    // next step.
    auto pump = [] {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    };
    // A result of 0 from the open call counts as failure, and the frame is destroyed without a
    // close call.
    if (dispatch(kOpEditorOpen, window) == 0) {
        DestroyWindow(window);
        error = "the editor did not open";
        return false;
    }
    // Knobs follow straight drags here, as in the live window.
    record->dispatchEntry(record, kOpEditorKnobMode, 0, kKnobModeLinear, nullptr, 0.0f);
    pump();
    // Each idle tick is followed by a drain, so painting caused by the idle happens before the
    // picture. With idleTicks 0 there is only the drain above.
    for (int32_t i = 0; i < idleTicks; ++i) {
        dispatch(kOpEditorIdle, nullptr);
        pump();
    }
    bool ok = false;
    // The picture is taken from the editor's first child window, whose size must lie between 1 and
    // kMaxPngSide on each side.
    HWND child = GetWindow(window, GW_CHILD);
    RECT client{};
    if (!child || !GetClientRect(child, &client) || client.right <= 0 || client.bottom <= 0 ||
        client.right > kMaxPngSide || client.bottom > kMaxPngSide) {
        error = "the editor made no usable window";
    } else if (pngPath.empty()) {
        ok = true;
    } else {
        const int32_t pictureWidth = client.right;
        const int32_t pictureHeight = client.bottom;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = pictureWidth;
        info.bmiHeader.biHeight = -pictureHeight;  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC dc = bitmap ? CreateCompatibleDC(nullptr) : nullptr;
        if (dc && bits) {
            HGDIOBJ previous = SelectObject(dc, bitmap);
            // Asks the child to draw its client area into the memory DC, which works while the
            // window is hidden.
            SendMessageA(child, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
            // Makes sure GDI has finished drawing into the bitmap before its bits are read.
            GdiFlush();
            std::vector<uint8_t> rgb(static_cast<size_t>(pictureWidth) * static_cast<size_t>(pictureHeight) * 3);
            const auto* pixels = static_cast<const uint32_t*>(bits);
            // A 32-bit BI_RGB pixel read as a little-endian value holds red in bits 16 to 23,
            // green in 8 to 15 and blue in the low byte. A pixel 0x00FF8000 becomes the bytes 255,
            // 128, 0.
            for (size_t i = 0; i < static_cast<size_t>(pictureWidth) * static_cast<size_t>(pictureHeight); ++i) {
                rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
                rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
                rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
            }
            // The original object is selected back before the DC and bitmap are deleted below.
            SelectObject(dc, previous);
            ok = platform::writePngFile(pngPath, pictureWidth, pictureHeight, rgb.data(), error);
        } else {
            error = "cannot make a bitmap for the editor's picture";
        }
        if (dc) DeleteDC(dc);
        if (bitmap) DeleteObject(bitmap);
    }
    // The editor is closed before its parent window is destroyed.
    dispatch(kOpEditorClose, nullptr);
    if (IsWindow(window)) DestroyWindow(window);
    return ok;
}

// UI thread
bool runEditorWindow(PluginRecord* record, uint32_t timeoutMs, std::string& error) {
    int32_t width = 0;
    int32_t height = 0;
    if (!editorViewSize(record, width, height, error)) return false;
    auto dispatch = [record](int32_t opcode, void* ptr) {
        return record->dispatchEntry(record, opcode, 0, 0, ptr, 0.0f);
    };
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    HWND window = createFrame(style, width, height, error);
    if (!window) return false;
    bool closeRequested = false;
    // Lets frameProcedure report the close button through this local flag.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&closeRequested));
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);

    if (dispatch(kOpEditorOpen, window) == 0) {
        // The pointer is cleared before destroying the window so no message can reach the local
        // flag afterwards.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
        error = "the editor did not open";
        return false;
    }
    // A vertical drag turns a knob, whatever the point of the knob it starts on.
    record->dispatchEntry(record, kOpEditorKnobMode, 0, kKnobModeLinear, nullptr, 0.0f);
    // GetTickCount wraps around. The unsigned subtractions below still give the right elapsed
    // times across a wrap.
    const DWORD start = GetTickCount();
    DWORD lastIdle = start;
    const DWORD idleIntervalMs = 20;
    while (!closeRequested && IsWindow(window)) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A WM_QUIT in the queue also ends the loop after this drain.
            if (msg.message == WM_QUIT) closeRequested = true;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        const DWORD now = GetTickCount();
        // The editor's idle runs at most once every 20 ms, however many messages arrive.
        if (now - lastIdle >= idleIntervalMs) {
            lastIdle = now;
            dispatch(kOpEditorIdle, nullptr);
            // The window follows the editor when it resizes itself.
            int32_t w = width;
            int32_t h = height;
            std::string ignored;
            // Queries the editor's size again after each idle. Only a change resizes the frame,
            // through AdjustWindowRect with the same style, so the client area keeps matching.
            if (IsWindow(window) && editorViewSize(record, w, h, ignored) && (w != width || h != height)) {
                width = w;
                height = h;
                RECT outer{0, 0, w, h};
                AdjustWindowRect(&outer, style, FALSE);
                SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
        // A timeout of 0 lets the window run until it is closed.
        if (timeoutMs > 0 && now - start >= timeoutMs) break;
        const DWORD sinceIdle = GetTickCount() - lastIdle;
        // Sleeps until the next idle is due. For example, an idle 5 ms ago gives a wait of 15 ms,
        // and an overdue idle gives 0. Any input ends the wait early.
        const DWORD wait = sinceIdle < idleIntervalMs ? idleIntervalMs - sinceIdle : 0;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
    }
    dispatch(kOpEditorClose, nullptr);
    // The flag's address is cleared before DestroyWindow, as on the failed open above, since the
    // flag is a local of this call.
    if (IsWindow(window)) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    return true;
}

}  // namespace plug
