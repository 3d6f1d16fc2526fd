#include "toolkit/platform/x11/X11Backend.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolkit/platform/System.h"
#include "toolkit/platform/soft/PaintRequest.h"
#include "toolkit/platform/soft/SoftImage.h"
#include "toolkit/platform/soft/SoftSurface.h"
#include "toolkit/platform/soft/SoftTextEdit.h"
#include "toolkit/platform/x11/X11Connection.h"

namespace plug::platform::x11 {

void putImage(Display* display, Drawable target, GC gc, const SoftImage& source, const Rect& area) {
    const int32_t x0 = std::max(0, area.left);
    const int32_t y0 = std::max(0, area.top);
    const int32_t x1 = std::min(source.width(), area.right);
    const int32_t y1 = std::min(source.height(), area.bottom);
    if (x0 >= x1 || y0 >= y1) return;
    const int32_t w = x1 - x0;
    const int32_t h = y1 - y0;
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    const int depth = DefaultDepth(display, DefaultScreen(display));
    if (depth < 24) return;
    auto* data = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(w) * static_cast<size_t>(h) * 4));
    if (!data) return;
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* src = source.row(y0 + y) + x0;
        uint32_t* dst = data + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = src[x];
            dst[x] = (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
        }
    }
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(data), static_cast<unsigned>(w),
                                 static_cast<unsigned>(h), 32, 0);
    if (!image) {
        std::free(data);
        return;
    }
    XPutImage(display, target, gc, image, 0, 0, x0, y0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XDestroyImage(image);  // frees the data as well
    XFlush(display);
}

namespace {

class X11Window;

// One connection for all editor windows of the module, open while any exists.
struct Connection {
    Display* display = nullptr;
    std::vector<X11Window*> windows;
    // Presses being handled: while above 0 a widget may be tracking the mouse.
    int tracking = 0;
};

Connection& connection() {
    static Connection c;
    return c;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// The events the editor's idle takes while a widget tracks the mouse: paints
// and the windows going away are handled, presses are dropped (one would start
// tracking whatever is under the pointer inside the first), and everything
// else waits in the queue until the tracking ends.
Bool takenWhileTracking(Display*, XEvent* event, XPointer) {
    return event->type == Expose || event->type == DestroyNotify || event->type == ButtonPress;
}

// X errors of the requests made while it lives are ignored rather than
// ending the host (Xlib's default handler exits): they all arrive by the sync
// on leave, before the previous handler is back.
class IgnoredErrors {
public:
    explicit IgnoredErrors(Display* display) : display_(display), previous_(XSetErrorHandler(&ignoreErrors)) {}
    ~IgnoredErrors() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    IgnoredErrors(const IgnoredErrors&) = delete;
    IgnoredErrors& operator=(const IgnoredErrors&) = delete;

private:
    Display* display_;
    XErrorHandler previous_;
};

constexpr long kWindowEvents = ExposureMask | ButtonPressMask | StructureNotifyMask;

// InputBit state of an X event's key and button mask.
int32_t inputOf(unsigned int mask) {
    int32_t input = 0;
    if (mask & Button1Mask) input |= kPhysicalLeft;
    if (mask & Button2Mask) input |= kPhysicalMiddle;
    if (mask & Button3Mask) input |= kPhysicalRight;
    if (mask & ShiftMask) input |= kInputShift;
    if (mask & ControlMask) input |= kInputControl;
    if (mask & Mod1Mask) input |= kInputAlt;
    return input;
}

// Wheel notches of the buttons X reports the wheel with: 4 and 5 turn it away
// from and towards the user, 6 and 7 to the left and right; 0 for other buttons.
float wheelNotch(unsigned int button) {
    switch (button) {
        case 4:
        case 7:
            return 1.0f;
        case 5:
        case 6:
            return -1.0f;
        default:
            return 0.0f;
    }
}
constexpr long kKeyboardEvents = KeyPressMask | FocusChangeMask;
// Times the line editor takes the focus back from the host's own window (a
// window manager activating the host's window after the click that opened it).
constexpr int kFocusReclaims = 2;

// The line editor key of a key symbol; false for keys that type text.
bool lineEditKey(KeySym symbol, LineEditKey& key) {
    switch (symbol) {
        case XK_Return:
        case XK_KP_Enter:
            key = LineEditKey::Enter;
            return true;
        case XK_Escape:
            key = LineEditKey::Escape;
            return true;
        case XK_BackSpace:
            key = LineEditKey::Backspace;
            return true;
        case XK_Delete:
        case XK_KP_Delete:
            key = LineEditKey::Delete;
            return true;
        case XK_Left:
        case XK_KP_Left:
            key = LineEditKey::Left;
            return true;
        case XK_Right:
        case XK_KP_Right:
            key = LineEditKey::Right;
            return true;
        case XK_Home:
        case XK_KP_Home:
            key = LineEditKey::Home;
            return true;
        case XK_End:
        case XK_KP_End:
            key = LineEditKey::End;
            return true;
        default:
            return false;
    }
}

class X11Window : public NativeWindow {
public:
    X11Window(Display* display, Window window, int32_t width, int32_t height, WindowHandler* handler)
        : display_(display), window_(window), handler_(handler), image_(width, height, Color(212, 208, 200)) {
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        paint_.add(Rect(0, 0, width, height), image_.width(), image_.height());
        connection().windows.push_back(this);
    }

    ~X11Window() override {
        auto& list = connection().windows;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        notifyDestroyed();
        if (cursor_) XFreeCursor(display_, cursor_);
        XFreeGC(display_, gc_);
        if (!gone_) {
            // The host may have destroyed its window (and ours with it) without
            // our having read the notice yet: the failing requests, this one and
            // any earlier one, must not end the host.
            IgnoredErrors ignored(display_);
            XDestroyWindow(display_, window_);
        }
        XFlush(display_);
        if (list.empty()) {
            XCloseDisplay(display_);
            connection().display = nullptr;
        }
    }

    Window id() const { return window_; }
    int32_t width() const override { return image_.width(); }
    int32_t height() const override { return image_.height(); }

    std::unique_ptr<Surface> acquireSurface() override {
        auto surface = std::make_unique<SoftSurface>(image_);
        surface->setReleaseAction([this](const Rect& touched) { present(touched); });
        return surface;
    }

    Point screenOrigin() const override {
        if (gone_) return Point();
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return Point(x, y);
    }

    void invalidate(const Rect* area) override {
        const Rect whole(0, 0, image_.width(), image_.height());
        paint_.add(area ? *area : whole, whole.right, whole.bottom);
    }

    void setCursorShape(int32_t shape) override {
        static const unsigned int kShapes[] = {0, XC_watch, XC_sb_h_double_arrow, XC_sb_v_double_arrow,
                                               XC_fleur, XC_bottom_left_corner, XC_bottom_right_corner};
        if (shape < kCursorStandard || shape > kCursorResizeNwSe || !stillThere()) return;
        // The frame resets the cursor as it closes, which the host may do
        // right after destroying its window, before the notice has arrived.
        IgnoredErrors ignored(display_);
        if (cursor_) XFreeCursor(display_, cursor_);
        cursor_ = 0;
        if (shape == kCursorStandard) {
            XUndefineCursor(display_, window_);
        } else {
            cursor_ = XCreateFontCursor(display_, kShapes[shape]);
            XDefineCursor(display_, window_, cursor_);
        }
    }

    bool resize(int32_t width, int32_t height) override {
        if (gone_ || width <= 0 || height <= 0 || width > SoftImage::kMaxSide || height > SoftImage::kMaxSide) {
            return false;
        }
        XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        image_.resize(width, height, Color(212, 208, 200));
        invalidate(nullptr);
        return true;
    }

    void resizeWithAncestors(int32_t width, int32_t height) override {
        if (!resize(width, height)) return;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, window_, &root, &parent, &children, &count)) {
            if (children) XFree(children);
            if (parent && parent != root) {
                XResizeWindow(display_, parent, static_cast<unsigned>(width), static_cast<unsigned>(height));
            }
        }
        XFlush(display_);
    }

    void processEvents() override { pumpEvents(); }
    void* nativeHandle() const override { return reinterpret_cast<void*>(static_cast<uintptr_t>(window_)); }

    // Paints the pending area; answers whether there was one.
    bool paintPending() {
        if (!paint_.pending()) return false;
        const Rect area = paint_.take();
        {
            SoftSurface surface(image_);
            if (handler_) handler_->onPaint(surface, area);
        }
        present(area);
        return true;
    }

    void handle(const XEvent& event) {
        switch (event.type) {
            case Expose: {
                const Rect r(event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                             event.xexpose.y + event.xexpose.height);
                invalidate(&r);
                break;
            }
            case ButtonPress: {
                const Point p(event.xbutton.x, event.xbutton.y);
                const unsigned int button = event.xbutton.button;
                const float notch = wheelNotch(button);
                if (notch != 0.0f) {
                    if (handler_ && !activeEdit()) {
                        ++connection().tracking;
                        handler_->onWheel(p, notch, inputOf(event.xbutton.state));
                        --connection().tracking;
                    }
                    break;
                }
                if (button < Button1 || button > Button3) break;
                // A click inside the open line editor moves its caret, as in a native edit control.
                if (SoftTextEdit* edit = activeEdit(); edit && edit->area().contains(p)) {
                    edit->placeCaret(p.h);
                } else if (handler_) {
                    // The state the event carried is that before the press: the
                    // pressed button is added, as it may be up again by now.
                    const int32_t pressed = button == Button1   ? kPhysicalLeft
                                            : button == Button2 ? kPhysicalMiddle
                                                                : kPhysicalRight;
                    // The window may be gone when the handler returns.
                    ++connection().tracking;
                    handler_->onMouseDown(p, inputOf(event.xbutton.state) | pressed);
                    --connection().tracking;
                }
                break;
            }
            case KeyPress:
                if (SoftTextEdit* edit = activeEdit()) typeKey(*edit, event.xkey);
                break;
            case FocusOut:
                if (SoftTextEdit* edit = activeEdit()) focusLost(*edit, event.xfocus);
                break;
            case DestroyNotify:
                // The host destroyed its window with ours inside.
                if (event.xdestroywindow.window == window_) {
                    gone_ = true;
                    notifyDestroyed();
                }
                break;
            default:
                break;
        }
    }

    // Selects the key events, remembers where the focus was and takes it.
    void takeKeyboardFocus() {
        if (gone_) return;
        if (!keyboard_) {
            int revert = 0;
            XGetInputFocus(display_, &previousFocus_, &revert);
            if (previousFocus_ == window_) previousFocus_ = PointerRoot;
            keyboard_ = true;
            reclaims_ = 0;
            XSelectInput(display_, window_, kWindowEvents | kKeyboardEvents);
        }
        setFocus(window_);
    }

    void releaseKeyboardFocus() {
        if (!keyboard_) return;
        keyboard_ = false;
        if (gone_) return;
        XSelectInput(display_, window_, kWindowEvents);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        if (focus == window_) setFocus(previousFocus_);
        XFlush(display_);
    }

    // Handles every queued event of the connection (only some while a widget
    // tracks the mouse); windows may go away meanwhile.
    static void pumpEvents() {
        Display* display = connection().display;
        XEvent event;
        while (display && nextEvent(display, event)) {
            const bool dropped = connection().tracking > 0 && event.type == ButtonPress;
            if (X11Window* w = find(event.xany.window); w && !dropped) w->handle(event);
            display = connection().display;
        }
        for (size_t i = 0; i < connection().windows.size(); ++i) {
            if (connection().windows[i]->paintPending()) break;  // the list may change: one at a time
        }
    }

    static bool nextEvent(Display* display, XEvent& event) {
        if (connection().tracking > 0) return XCheckIfEvent(display, &event, &takenWhileTracking, nullptr) == True;
        if (XPending(display) == 0) return false;
        XNextEvent(display, &event);
        return true;
    }

    static X11Window* find(Window id) {
        for (X11Window* w : connection().windows) {
            if (w->window_ == id) return w;
        }
        return nullptr;
    }

private:
    SoftTextEdit* activeEdit() const {
        SoftTextEdit* edit = SoftTextEdit::active();
        return keyboard_ && edit && &edit->window() == this ? edit : nullptr;
    }

    // Focus changes may name a window that is gone or not viewable: such an
    // error must not end the host, and it arrives before the sync returns.
    void setFocus(Window target) {
        IgnoredErrors ignored(display_);
        XSetInputFocus(display_, target, RevertToParent, CurrentTime);
    }

    void notifyDestroyed() {
        if (told_) return;
        told_ = true;
        if (handler_) handler_->onDestroyed();
    }

    // Latin-1 text and the editing keys; the edit may end (and go away) here.
    static void typeKey(SoftTextEdit& edit, const XKeyEvent& event) {
        XKeyEvent copy = event;
        char text[8] = {};
        KeySym symbol = NoSymbol;
        const int n = XLookupString(&copy, text, static_cast<int>(sizeof text) - 1, &symbol, nullptr);
        LineEditKey key = LineEditKey::Enter;
        if (lineEditKey(symbol, key)) {
            edit.press(key);
        } else if (n > 0 && !(event.state & (ControlMask | Mod1Mask))) {
            text[std::min(n, static_cast<int>(sizeof text) - 1)] = '\0';
            edit.type(text);
        }
    }

    // The focus went to another window: the edit ends keeping its text.
    // Grabs (a menu, a window manager's key grab) only lend the focus.
    void focusLost(SoftTextEdit& edit, const XFocusChangeEvent& event) {
        if (event.mode == NotifyGrab || event.mode == NotifyUngrab) return;
        if (event.detail == NotifyInferior || event.detail == NotifyPointer) return;
        if (event.detail == NotifyAncestor && reclaims_ < kFocusReclaims) {
            ++reclaims_;
            setFocus(window_);
            return;
        }
        edit.loseFocus();
    }

    // Copies the area of the image to the window.
    void present(const Rect& area) {
        if (stillThere()) putImage(display_, window_, gc_, image_, area);
    }

    // Whether the window exists as far as the connection has heard: a
    // destroy notice already received is handled here, ahead of the queue.
    bool stillThere() {
        XEvent event;
        if (!gone_ && XCheckTypedWindowEvent(display_, window_, DestroyNotify, &event)) handle(event);
        return !gone_;
    }

    Display* display_;
    Window window_;
    WindowHandler* handler_;
    SoftImage image_;
    GC gc_;
    Cursor cursor_ = 0;
    PaintRequest paint_;
    bool keyboard_ = false;
    Window previousFocus_ = PointerRoot;
    int reclaims_ = 0;
    // The X window was destroyed with the host's window: no request may name it.
    bool gone_ = false;
    // The handler heard onDestroyed.
    bool told_ = false;
};

}  // namespace

std::unique_ptr<NativeWindow> createWindow(void* parent, int32_t width, int32_t height, WindowHandler* handler) {
    Connection& c = connection();
    if (!c.display) {
        c.display = XOpenDisplay(nullptr);
        if (!c.display) return nullptr;
    }
    Display* display = c.display;
    const Window parentId = static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
    // A parent that is not a window must not end the host: check it first.
    XWindowAttributes attributes;
    bool valid = false;
    {
        IgnoredErrors ignored(display);
        valid = XGetWindowAttributes(display, parentId, &attributes) != 0;
    }
    if (!valid) {
        if (c.windows.empty()) {
            XCloseDisplay(display);
            c.display = nullptr;
        }
        return nullptr;
    }
    // The window has the default visual and depth, which the images it shows
    // are made for, whatever the parent's visual; a window of another depth
    // than its parent needs its own colormap and border pixel.
    const int screen = DefaultScreen(display);
    XSetWindowAttributes settings{};
    settings.colormap = DefaultColormap(display, screen);
    settings.border_pixel = BlackPixel(display, screen);
    settings.background_pixel = BlackPixel(display, screen);
    const Window window = XCreateWindow(display, parentId, 0, 0, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, DefaultDepth(display, screen), InputOutput,
                                        DefaultVisual(display, screen), CWColormap | CWBorderPixel | CWBackPixel,
                                        &settings);
    XSelectInput(display, window, kWindowEvents);
    XMapWindow(display, window);
    XFlush(display);
    return std::make_unique<X11Window>(display, window, width, height, handler);
}

bool queryPointer(int32_t& input, Point& screen) {
    Display* display = connection().display;
    if (!display) return false;
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask)) {
        return false;
    }
    input = inputOf(mask);
    screen = Point(rootX, rootY);
    return true;
}

bool buttonsSwapped() {
    Display* display = connection().display;
    if (!display) return false;
    unsigned char map[8] = {};
    const int n = XGetPointerMapping(display, map, 8);
    return n >= 3 && map[0] == 3 && map[2] == 1;
}

bool isLiveWindow(const NativeWindow& window) { return windowId(window) != 0; }

void takeKeyboardFocus(NativeWindow& window) {
    for (X11Window* w : connection().windows) {
        if (w == &window) w->takeKeyboardFocus();
    }
}

void releaseKeyboardFocus(NativeWindow& window) {
    for (X11Window* w : connection().windows) {
        if (w == &window) w->releaseKeyboardFocus();
    }
}

Display* sharedDisplay() { return connection().display; }

Window windowId(const NativeWindow& window) {
    for (X11Window* w : connection().windows) {
        if (w == &window) return w->id();
    }
    return 0;
}

bool handleWindowEvent(const XEvent& event) {
    X11Window* w = X11Window::find(event.xany.window);
    if (!w) return false;
    w->handle(event);
    return true;
}

bool paintOnePending() {
    for (X11Window* w : connection().windows) {
        if (w->paintPending()) return true;
    }
    return false;
}

void dispatchOnePaint() {
    Display* display = connection().display;
    if (!display) return;
    XEvent event;
    if (XCheckTypedEvent(display, Expose, &event)) {
        if (X11Window* w = X11Window::find(event.xany.window)) w->handle(event);
    }
    paintOnePending();
}

}  // namespace plug::platform::x11
