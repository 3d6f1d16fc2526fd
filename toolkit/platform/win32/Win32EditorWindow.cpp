// The host side of a live editor on Windows: a top-level window that holds the
// plug-in's child window, with a message loop that calls the editor's idle.
#include <windows.h>

#include "shell/EditorCore.h"
#include "toolkit/EditorSnapshot.h"

namespace plug {

namespace {

const char kFrameClassName[] = "PlugHostEditorFrame";

// The window's user data points at the loop's "close requested" flag; the
// window itself is destroyed only after the editor was closed.
LRESULT CALLBACK frameProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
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
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

bool renderEditorToPng(PluginRecord*, const std::string&, int32_t, std::string& error) {
    error = "this build cannot render editors to PNG (no PNG writer on Windows)";
    return false;
}

bool runEditorHeadless(PluginRecord*, const std::vector<EditorGesture>&, const std::string&, int32_t,
                       std::string& error) {
    error = "this build opens editors in live windows only";
    return false;
}

// UI thread
bool runEditorWindow(PluginRecord* record, uint32_t timeoutMs, std::string& error) {
    if (!record || !record->dispatchEntry || !(record->featureFlags & kFlagHasEditor)) {
        error = "the plug-in has no editor";
        return false;
    }
    auto dispatch = [record](int32_t opcode, void* ptr) {
        return record->dispatchEntry(record, opcode, 0, 0, ptr, 0.0f);
    };
    ViewRect* rect = nullptr;
    if (dispatch(kOpEditorRect, &rect) == 0 || !rect || rect->right <= rect->left || rect->bottom <= rect->top) {
        error = "the editor reports no size";
        return false;
    }
    HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!registerFrameClass(instance)) {
        error = "cannot register the editor window class";
        return false;
    }
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT outer{0, 0, rect->right - rect->left, rect->bottom - rect->top};
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    HWND window = CreateWindowExA(0, kFrameClassName, "plughost editor", style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance,
                                  nullptr);
    if (!window) {
        error = "cannot create the editor window";
        return false;
    }
    bool closeRequested = false;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&closeRequested));
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);

    if (dispatch(kOpEditorOpen, window) == 0) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
        error = "the editor did not open";
        return false;
    }
    const DWORD start = GetTickCount();
    DWORD lastIdle = start;
    const DWORD idleIntervalMs = 20;
    while (!closeRequested && IsWindow(window)) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) closeRequested = true;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        const DWORD now = GetTickCount();
        if (now - lastIdle >= idleIntervalMs) {
            lastIdle = now;
            dispatch(kOpEditorIdle, nullptr);
        }
        if (timeoutMs > 0 && now - start >= timeoutMs) break;
        const DWORD sinceIdle = GetTickCount() - lastIdle;
        const DWORD wait = sinceIdle < idleIntervalMs ? idleIntervalMs - sinceIdle : 0;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
    }
    dispatch(kOpEditorClose, nullptr);
    if (IsWindow(window)) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    return true;
}

}  // namespace plug
