// The editor's child window on Windows: the "Plugin%08x" window class of the
// module, its window procedure and the registration of its drop target.
#include <windows.h>
#include <windowsx.h>
#include <ole2.h>

#include <cstdio>
#include <cstring>

#ifndef WM_MOUSEHWHEEL
#define WM_MOUSEHWHEEL 0x020E
#endif

#include "platform/Module.h"
#include "toolkit/platform/NativeWindow.h"
#include "toolkit/platform/System.h"
#include "toolkit/platform/win32/Win32DropTarget.h"
#include "toolkit/platform/win32/Win32NativeServices.h"
#include "toolkit/platform/win32/Win32Surface.h"

namespace plug::platform {

namespace {

int gClassUses = 0;
char gClassName[32] = {};

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// InputBit state of a mouse message's key state: its buttons are the logical
// ones, turned back into the physical ones the toolkit swaps itself.
int32_t inputOf(WPARAM keys) {
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    int32_t input = 0;
    if (keys & MK_LBUTTON) input |= swapped ? kPhysicalRight : kPhysicalLeft;
    if (keys & MK_RBUTTON) input |= swapped ? kPhysicalLeft : kPhysicalRight;
    if (keys & MK_MBUTTON) input |= kPhysicalMiddle;
    if (keys & MK_SHIFT) input |= kInputShift;
    if (keys & MK_CONTROL) input |= kInputControl;
    if (GetKeyState(VK_MENU) < 0) input |= kInputAlt;
    return input;
}

bool registerClass() {
    if (gClassUses++ > 0) return true;
    std::snprintf(gClassName, sizeof gClassName, "Plugin%08x",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(moduleHandle())));
    WNDCLASSA wc{};
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &windowProcedure;
    wc.hInstance = static_cast<HINSTANCE>(moduleHandle());
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // the standard arrow
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = gClassName;
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        --gClassUses;
        return false;
    }
    return true;
}

void unregisterClass() {
    if (gClassUses > 0 && --gClassUses == 0) UnregisterClassA(gClassName, static_cast<HINSTANCE>(moduleHandle()));
}

class Win32Window : public NativeWindow {
public:
    Win32Window(HWND hwnd, WindowHandler* handler, int32_t width, int32_t height)
        : hwnd_(hwnd), handler_(handler), width_(width), height_(height) {
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        IDropTarget* target = createDropTarget(hwnd_, handler_);
        dropRegistered_ = RegisterDragDrop(hwnd_, target) == S_OK;
        target->Release();  // the registration keeps its own reference
    }

    ~Win32Window() override {
        if (savedCursor_) SetCursor(savedCursor_);
        if (dropRegistered_) RevokeDragDrop(hwnd_);
        DestroyWindow(hwnd_);  // the procedure still reaches the handler for the destroy message
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        unregisterClass();
    }

    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    std::unique_ptr<Surface> acquireSurface() override {
        HDC dc = GetDC(hwnd_);
        if (!dc) return nullptr;
        return std::make_unique<Win32Surface>(dc, Win32Surface::Kind::WindowDc, hwnd_, nullptr, width_, height_);
    }
    Point screenOrigin() const override {
        RECT r{};
        GetWindowRect(hwnd_, &r);
        return Point(r.left, r.top);
    }
    void invalidate(const Rect* area) override {
        if (!area) {
            InvalidateRect(hwnd_, nullptr, FALSE);
            return;
        }
        const RECT r{area->left, area->top, area->right, area->bottom};
        InvalidateRect(hwnd_, &r, FALSE);
    }
    void setCursorShape(int32_t shape) override {
        // The standard shapes: wait, west-east, north-south, four arrows, north-east/south-west, north-west/south-east.
        static const WORD kCursors[] = {0, 32514, 32644, 32645, 32646, 32643, 32642};
        if (shape < kCursorStandard || shape > kCursorResizeNwSe) return;
        if (!savedCursor_) savedCursor_ = GetCursor();
        SetCursor(shape == kCursorStandard ? savedCursor_ : LoadCursorA(nullptr, MAKEINTRESOURCEA(kCursors[shape])));
    }
    bool resize(int32_t width, int32_t height) override {
        if (!SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)) {
            return false;
        }
        width_ = width;
        height_ = height;
        return true;
    }
    // Resizes this window and the windows around it, from the inside out,
    // each keeping its border around the window inside it. The walk stops
    // below an MDI client, below a parent that is more than 80 pixels larger
    // than the window inside (not a frame around the editor) and after the
    // first parent whose border is a dialog frame.
    void resizeWithAncestors(int32_t width, int32_t height) override {
        width_ = width;
        height_ = height;
        const int frame = 2 * GetSystemMetrics(SM_CXDLGFRAME);
        // The borders of the windows around this one that follow it.
        int extraWidth = 0;
        int extraHeight = 0;
        HWND current = hwnd_;
        for (int depth = 0; depth < 32; ++depth) {
            HWND parent = GetParent(current);
            if (!parent) break;
            char name[32] = {};
            GetClassNameA(parent, name, sizeof name);
            if (std::strcmp(name, "MDIClient") == 0) break;
            // The parent's border, measured before the window inside changes.
            RECT pr{};
            RECT cr{};
            GetWindowRect(parent, &pr);
            GetWindowRect(current, &cr);
            const int borderWidth = (pr.right - pr.left) - (cr.right - cr.left);
            const int borderHeight = (pr.bottom - pr.top) - (cr.bottom - cr.top);
            SetWindowPos(current, nullptr, 0, 0, width + extraWidth, height + extraHeight,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            if (borderWidth > 80 || borderHeight > 80) return;
            extraWidth += borderWidth;
            extraHeight += borderHeight;
            current = parent;
            if (borderWidth == frame) break;
        }
        SetWindowPos(current, nullptr, 0, 0, width + extraWidth, height + extraHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void* nativeHandle() const override { return hwnd_; }
    bool acceptsDrops() const override { return dropRegistered_; }

    WindowHandler* handler() const { return handler_; }

private:
    HWND hwnd_;
    WindowHandler* handler_;
    int32_t width_;
    int32_t height_;
    bool dropRegistered_ = false;
    HCURSOR savedCursor_ = nullptr;
};

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    WindowHandler* handler = window ? window->handler() : nullptr;
    if (!handler) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_DESTROY:
            handler->onDestroyed();
            return 0;
        case WM_PAINT: {
            RECT update{};
            if (GetUpdateRect(hwnd, &update, FALSE)) {
                PAINTSTRUCT ps{};
                HDC dc = BeginPaint(hwnd, &ps);
                if (dc) {
                    Win32Surface surface(dc, Win32Surface::Kind::Borrowed, hwnd, nullptr, window->width(),
                                         window->height());
                    handler->onPaint(surface, Rect(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right,
                                                   ps.rcPaint.bottom));
                }
                EndPaint(hwnd, &ps);
            }
            return 0;
        }
        case WM_CTLCOLOREDIT: {
            // The open text edit takes the colours of its field.
            HBRUSH brush = textEditColours(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam));
            return brush ? reinterpret_cast<LRESULT>(brush) : DefWindowProcA(hwnd, message, wParam, lParam);
        }
        case WM_MEASUREITEM:
            if (wParam == 0 && measureMenuItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return TRUE;
            return DefWindowProcA(hwnd, message, wParam, lParam);
        case WM_DRAWITEM:
            if (wParam == 0 && drawMenuItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
            return DefWindowProcA(hwnd, message, wParam, lParam);
        case WM_PRINTCLIENT: {
            // The whole window drawn into the caller's context (a host taking a picture).
            HDC dc = reinterpret_cast<HDC>(wParam);
            if (dc) {
                Win32Surface surface(dc, Win32Surface::Kind::Borrowed, hwnd, nullptr, window->width(),
                                     window->height());
                handler->onPaint(surface, Rect(0, 0, window->width(), window->height()));
            }
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            handler->onMouseDown(Point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), inputOf(wParam));
            return 0;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL: {
            // The point is in screen coordinates; a turn away from the user or to the right is positive.
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(hwnd, &p);
            const float notches = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA;
            if (handler->onWheel(Point(p.x, p.y), notches, inputOf(GET_KEYSTATE_WPARAM(wParam)))) return 0;
            return DefWindowProcA(hwnd, message, wParam, lParam);
        }
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace

std::unique_ptr<NativeWindow> createChildWindow(void* parent, int32_t width, int32_t height,
                                                WindowHandler* handler) {
    if (!parent || width <= 0 || height <= 0 || !registerClass()) return nullptr;
    HWND hwnd = CreateWindowExA(0, gClassName, "Window", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                static_cast<HWND>(parent), nullptr, static_cast<HINSTANCE>(moduleHandle()), nullptr);
    if (!hwnd) {
        unregisterClass();
        return nullptr;
    }
    return std::make_unique<Win32Window>(hwnd, handler, width, height);
}

}  // namespace plug::platform
