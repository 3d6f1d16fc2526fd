// Live dialogs: the soft dialog panel in an override-redirect window centred
// over the editor, run modally with the pointer and keyboard grabbed while
// the editor windows keep painting.
#include "toolkit/platform/soft/SoftDialogPanel.h"
#include "toolkit/platform/x11/X11Backend.h"
#include "toolkit/platform/x11/X11Connection.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <thread>

namespace plug::platform::x11 {

namespace {

// The pointer grab is tried up to 25 times with an 8 ms sleep after each failure, so it may take
// about 200 ms in all; X refuses a grab while another client holds the pointer.
constexpr int kGrabAttempts = 25;
constexpr std::chrono::milliseconds kGrabRetryDelay(8);
// The poll timeout bounds each idle wait, so the editor windows get a paint pass at least every 10
// ms even when no events arrive.
constexpr int kIdleWaitMs = 10;
constexpr long kDialogEvents = ExposureMask | ButtonPressMask | KeyPressMask;

// Redraws the whole panel into the kept image and copies all of it, so later Expose events can be
// served from the image without drawing again.
void show(Display* display, Window window, GC gc, const SoftDialogPanel& panel, SoftImage& image) {
    panel.draw(image);
    putImage(display, window, gc, image, Rect(0, 0, image.width(), image.height()));
    XFlush(display);
}

}  // namespace

// Without the shared connection or a live owner window, no dialog is made and the answer is false.
bool runDialog(NativeWindow& owner, SoftDialogPanel& panel) {
    Display* display = sharedDisplay();
    const Window ownerId = windowId(owner);
    if (!display || !ownerId) return false;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    int ownerX = 0;
    int ownerY = 0;
    Window child = 0;
    XTranslateCoordinates(display, ownerId, root, 0, 0, &ownerX, &ownerY, &child);
    const int32_t w = panel.width();
    const int32_t h = panel.height();
    // Centring example: an owner 400 wide and a panel 300 wide give x = ownerX + 50. A wider panel
    // gives a negative offset, which the creation below clamps to 0 on the left and top edges
    // only.
    const int x = ownerX + (owner.width() - w) / 2;
    const int y = ownerY + (owner.height() - h) / 2;

    XSetWindowAttributes attributes{};
    // Override-redirect keeps the window manager from framing or placing the window.
    attributes.override_redirect = True;
    attributes.event_mask = kDialogEvents;
    attributes.background_pixel = WhitePixel(display, screen);
    const Window window = XCreateWindow(display, root, x < 0 ? 0 : x, y < 0 ? 0 : y, static_cast<unsigned>(w),
                                        static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWEventMask | CWBackPixel, &attributes);
    GC gc = XCreateGC(display, window, 0, nullptr);
    SoftImage image(w, h);
    XMapRaised(display, window);
    show(display, window, gc, panel, image);
    // Syncing makes the map reach the server before the grabs, which fail on a window that is not
    // yet viewable.
    XSync(display, False);

    bool pointerGrabbed = false;
    for (int attempt = 0; attempt < kGrabAttempts && !pointerGrabbed; ++attempt) {
        // With owner_events False, every press goes to the dialog window in its own coordinates,
        // including presses outside it.
        pointerGrabbed = XGrabPointer(display, window, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                                      CurrentTime) == GrabSuccess;
        if (!pointerGrabbed) std::this_thread::sleep_for(kGrabRetryDelay);
    }
    const bool keyboardGrabbed =
        XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    // Without the keyboard a text dialog could not be answered.
    if (!keyboardGrabbed) panel.press(SoftDialogPanel::Key::Escape);

    while (panel.state() == SoftDialogPanel::State::Open) {
        // The inner loop stops as soon as the panel leaves Open, so later events stay queued for
        // the host.
        while (panel.state() == SoftDialogPanel::State::Open && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.xany.window == window) {
                if (event.type == Expose) {
                    putImage(display, window, gc, image,
                             Rect(event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                                  event.xexpose.y + event.xexpose.height));
                } else if (event.type == ButtonPress && event.xbutton.button == Button1) {
                    panel.click(Point(event.xbutton.x, event.xbutton.y));
                    show(display, window, gc, panel, image);
                } else if (event.type == KeyPress) {
                    char text[16] = {};
                    KeySym symbol = NoSymbol;
                    // One byte is kept free, so n is at most 15 and text[n] below stays inside the
                    // buffer.
                    const int n = XLookupString(&event.xkey, text, static_cast<int>(sizeof text) - 1, &symbol, nullptr);
                    if (symbol == XK_Return || symbol == XK_KP_Enter) {
                        panel.press(SoftDialogPanel::Key::Enter);
                    } else if (symbol == XK_Escape) {
                        panel.press(SoftDialogPanel::Key::Escape);
                    } else if (symbol == XK_BackSpace) {
                        panel.press(SoftDialogPanel::Key::Backspace);
                    } else if (n > 0) {
                        text[n] = '\0';
                        panel.type(text);
                    }
                    show(display, window, gc, panel, image);
                }
            } else if ((event.type == DestroyNotify || event.type == UnmapNotify) && event.xany.window == ownerId) {
                // The editor went away under the dialog.
                panel.press(SoftDialogPanel::Key::Escape);
            } else {
                // Events of any other window go to the editor windows, and are ignored when none
                // owns them.
                handleWindowEvent(event);
            }
        }
        if (panel.state() != SoftDialogPanel::State::Open) break;
        // Only one editor window is painted per pass, so input is read again between paints.
        paintOnePending();
        // Xlib may already hold read events, so poll is used only when its queue is empty.
        if (XPending(display) == 0) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, kIdleWaitMs);
        }
    }
    // Only the grabs that succeeded are released. The sync makes the window gone before the caller
    // continues.
    if (keyboardGrabbed) XUngrabKeyboard(display, CurrentTime);
    if (pointerGrabbed) XUngrabPointer(display, CurrentTime);
    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    XSync(display, False);
    return panel.state() == SoftDialogPanel::State::Confirmed;
}

}  // namespace plug::platform::x11
