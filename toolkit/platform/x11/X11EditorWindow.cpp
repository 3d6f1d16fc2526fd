// The host side of a live editor on an X server: a top-level window that
// holds the plug-in's child window, driven by idle calls, passing its keys to
// the editor as a host does.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

#include "shell/EditorCore.h"
#include "toolkit/EditorSnapshot.h"

namespace plug {

namespace {
uint8_t virtualKey(KeySym symbol) {
    switch (symbol) {
        case XK_Left:
        case XK_KP_Left:
            return kVirtualKeyLeft;
        case XK_Up:
        case XK_KP_Up:
            return kVirtualKeyUp;
        case XK_Right:
        case XK_KP_Right:
            return kVirtualKeyRight;
        case XK_Down:
        case XK_KP_Down:
            return kVirtualKeyDown;
        default:
            return 0;
    }
}

// Sends a key of the top-level window to the editor (opcodes 59 and 60):
// printable ASCII as the character code, arrows as virtual keys.
void forwardKey(PluginRecord* record, const XKeyEvent& event) {
    XKeyEvent copy = event;
    char text[8] = {};
    KeySym symbol = NoSymbol;
    const int n = XLookupString(&copy, text, static_cast<int>(sizeof text) - 1, &symbol, nullptr);
    const uint8_t key = virtualKey(symbol);
    const auto c = static_cast<unsigned char>(text[0]);
    const int32_t character = n == 1 && c >= 0x20 && c < 0x7F ? c : 0;
    if (key == 0 && character == 0) return;
    const float modifiers = (event.state & ShiftMask) ? static_cast<float>(kKeyModifierShift) : 0.0f;
    const int32_t opcode = event.type == KeyPress ? kOpEditorKeyDown : kOpEditorKeyUp;
    record->dispatchEntry(record, opcode, character, key, nullptr, modifiers);
}
}  // namespace

namespace {
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Largest side the window follows an editor to.
constexpr int32_t kMaxWindowSide = 8192;

// The window keeps exactly the editor's size (a window manager offers no resizing).
void fixSize(Display* display, Window window, int width, int height) {
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
}
}  // namespace

EmbeddedEditorWindow::EmbeddedEditorWindow(uintptr_t parent) {
    Display* display = XOpenDisplay(nullptr);
    display_ = display;
    if (!display || !parent) return;
    // A parent that is no window must not end the host.
    const XErrorHandler previous = XSetErrorHandler(&ignoreErrors);
    Window root = 0;
    Window parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, static_cast<Window>(parent), &root, &parentOfParent, &children, &count)) {
        // Children come in stacking order, the newest last.
        if (children && count > 0) window_ = static_cast<uintptr_t>(children[count - 1]);
        if (children) XFree(children);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
}

EmbeddedEditorWindow::~EmbeddedEditorWindow() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

bool EmbeddedEditorWindow::exists() {
    auto* display = static_cast<Display*>(display_);
    if (!display || !window_) return false;
    const XErrorHandler previous = XSetErrorHandler(&ignoreErrors);
    XWindowAttributes attributes;
    const bool found = XGetWindowAttributes(display, static_cast<Window>(window_), &attributes) != 0;
    XSetErrorHandler(previous);
    return found;
}

bool runEditorWindow(PluginRecord* record, uint32_t timeoutMs, std::string& error) {
    int32_t editorWidth = 0;
    int32_t editorHeight = 0;
    if (!editorViewSize(record, editorWidth, editorHeight, error)) return false;
    auto dispatch = [record](int32_t opcode, void* ptr) {
        return record->dispatchEntry(record, opcode, 0, 0, ptr, 0.0f);
    };
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = "cannot reach the X server (is DISPLAY set?)";
        return false;
    }
    const auto width = static_cast<unsigned>(editorWidth);
    const auto height = static_cast<unsigned>(editorHeight);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0,
                                              BlackPixel(display, 0), BlackPixel(display, 0));
    XStoreName(display, window, "plughost editor");
    Atom closeAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &closeAtom, 1);
    fixSize(display, window, editorWidth, editorHeight);
    XSelectInput(display, window, StructureNotifyMask | KeyPressMask | KeyReleaseMask);
    XMapWindow(display, window);
    XSync(display, False);

    if (dispatch(kOpEditorOpen, reinterpret_cast<void*>(static_cast<uintptr_t>(window))) == 0) {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
        error = "the editor did not open";
        return false;
    }
    // A vertical drag turns a knob, whatever the point of the knob it starts on.
    record->dispatchEntry(record, kOpEditorKnobMode, 0, kKnobModeLinear, nullptr, 0.0f);
    const auto start = std::chrono::steady_clock::now();
    bool running = true;
    while (running) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == closeAtom) running = false;
            if (event.type == DestroyNotify && event.xdestroywindow.window == window) running = false;
            if ((event.type == KeyPress || event.type == KeyRelease) && running) forwardKey(record, event.xkey);
        }
        dispatch(kOpEditorIdle, nullptr);
        // The window follows the editor when it resizes itself (the host tells
        // the editor it can, and it asks through the record).
        int32_t w = editorWidth;
        int32_t h = editorHeight;
        std::string ignored;
        if (running && editorViewSize(record, w, h, ignored) && (w != editorWidth || h != editorHeight) &&
            w <= kMaxWindowSide && h <= kMaxWindowSide) {
            editorWidth = w;
            editorHeight = h;
            fixSize(display, window, w, h);
            XResizeWindow(display, window, static_cast<unsigned>(w), static_cast<unsigned>(h));
            XFlush(display);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (timeoutMs > 0 && elapsed.count() >= timeoutMs) running = false;
    }
    dispatch(kOpEditorClose, nullptr);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return true;
}

}  // namespace plug
