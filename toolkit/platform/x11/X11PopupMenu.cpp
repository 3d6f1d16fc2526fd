// Live popup menus: one override-redirect window for the menu and one for
// each open submenu, drawn by the soft backend, tracked modally with the
// pointer (and, where the server allows it, the keyboard) grabbed.
#include "toolkit/platform/soft/SoftMenuPanel.h"
#include "toolkit/platform/x11/X11Backend.h"
#include "toolkit/platform/x11/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace plug::platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// The pointer rests this long on a submenu entry before the submenu opens.
constexpr std::chrono::milliseconds kSubmenuDelay(250);
// A release counts as a choice only after the pointer moved this far from
// where the menu opened (or after a press in the menu): the release of the
// click that opened the menu does not choose the entry under it.
constexpr int32_t kDragThresholdPixels = 4;
// Another client may hold a grab for a moment (the host's own button press).
constexpr int kGrabAttempts = 25;
constexpr std::chrono::milliseconds kGrabRetryDelay(8);
constexpr int kIdleWaitMs = 10;
constexpr long kMenuEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;

struct Level {
    std::unique_ptr<SoftMenuPanel> panel;
    std::unique_ptr<SoftImage> image;
    Window window = 0;
    Point origin;  // screen position of the window
    int32_t highlighted = -1;
    int32_t openEntry = -1;  // the entry whose submenu is the next level
};

class MenuTracker {
public:
    MenuTracker(Display* display, Window owner, const MenuItem* items, int32_t count, MenuItemPainter* painter)
        : display_(display), owner_(owner), items_(items), count_(count), painter_(painter) {
        const int screen = DefaultScreen(display_);
        root_ = RootWindow(display_, screen);
        screenWidth_ = DisplayWidth(display_, screen);
        screenHeight_ = DisplayHeight(display_, screen);
        gc_ = XCreateGC(display_, root_, 0, nullptr);
    }
    ~MenuTracker() { finish(); }
    MenuTracker(const MenuTracker&) = delete;
    MenuTracker& operator=(const MenuTracker&) = delete;

    int32_t run(Point screen) {
        openLevel(0, screen, nullptr);
        if (!grab()) {
            finish();
            return -1;
        }
        int32_t input = 0;
        start_ = screen;
        queryPointer(input, start_);
        while (!done_) {
            while (!done_ && XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                handle(event);
            }
            if (done_) break;
            paintOnePending();
            openSubmenuAfterDelay();
            if (XPending(display_) == 0) {
                pollfd fd{ConnectionNumber(display_), POLLIN, 0};
                poll(&fd, 1, kIdleWaitMs);
            }
        }
        finish();
        return answer_;
    }

private:
    bool grab() {
        const unsigned int events = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        for (int attempt = 0; attempt < kGrabAttempts; ++attempt) {
            if (XGrabPointer(display_, levels_[0]->window, False, events, GrabModeAsync, GrabModeAsync, None, None,
                             CurrentTime) == GrabSuccess) {
                pointerGrabbed_ = true;
                break;
            }
            std::this_thread::sleep_for(kGrabRetryDelay);
        }
        if (!pointerGrabbed_) return false;
        // Without the keyboard the menu still works with the pointer.
        keyboardGrabbed_ = XGrabKeyboard(display_, levels_[0]->window, False, GrabModeAsync, GrabModeAsync,
                                         CurrentTime) == GrabSuccess;
        return true;
    }

    // Ungrabs and destroys the windows; the answer is given only after this.
    void finish() {
        if (keyboardGrabbed_) XUngrabKeyboard(display_, CurrentTime);
        if (pointerGrabbed_) XUngrabPointer(display_, CurrentTime);
        keyboardGrabbed_ = false;
        pointerGrabbed_ = false;
        closeLevelsAbove(0);
        if (!levels_.empty()) XDestroyWindow(display_, levels_[0]->window);
        levels_.clear();
        if (gc_) XFreeGC(display_, gc_);
        gc_ = nullptr;
        XSync(display_, False);
    }

    // Opens the level whose items start at `first` at a screen point, or
    // beside the parent entry `besideBox` (screen coordinates) when given.
    void openLevel(int32_t first, Point at, const Rect* besideBox) {
        auto level = std::make_unique<Level>();
        level->panel = std::make_unique<SoftMenuPanel>(items_, count_, first, screenHeight_, painter_);
        const int32_t w = std::min(level->panel->width(), screenWidth_);
        const int32_t h = std::min(level->panel->height(), screenHeight_);
        Point p = at;
        if (besideBox) {
            // Beside the parent entry, its first entry level with it.
            p = Point(besideBox->right, besideBox->top - SoftMenuPanel::kEntriesTop);
            if (p.h + w > screenWidth_) p.h = besideBox->left - w;
        } else if (p.v + h > screenHeight_ && p.v - h >= 0) {
            p.v -= h;  // no room below: open upwards
        }
        p.h = std::max(0, std::min(p.h, screenWidth_ - w));
        p.v = std::max(0, std::min(p.v, screenHeight_ - h));
        level->origin = p;
        level->image = std::make_unique<SoftImage>(w, h, kWhite);
        level->panel->draw(*level->image, -1);

        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.save_under = True;
        attributes.event_mask = kMenuEvents;
        attributes.background_pixel = WhitePixel(display_, DefaultScreen(display_));
        level->window = XCreateWindow(display_, root_, p.h, p.v, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                      0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWSaveUnder | CWEventMask | CWBackPixel, &attributes);
        const Atom type = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
        const Atom popup = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
        XChangeProperty(display_, level->window, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&popup), 1);
        XMapRaised(display_, level->window);
        putImage(display_, level->window, gc_, *level->image, Rect(0, 0, w, h));
        XSync(display_, False);
        levels_.push_back(std::move(level));
    }

    // Keeps the levels up to `depth` and closes the ones after it.
    void closeLevelsAbove(size_t depth) {
        while (levels_.size() > depth + 1) {
            XDestroyWindow(display_, levels_.back()->window);
            levels_.pop_back();
        }
        if (depth < levels_.size()) levels_[depth]->openEntry = -1;
    }

    void openSubmenu(size_t depth, int32_t entry) {
        Level& level = *levels_[depth];
        if (!level.panel->opensSubmenu(entry) || level.openEntry == entry) return;
        closeLevelsAbove(depth);
        Rect box = level.panel->entryBox(entry);
        box.offset(level.origin.h, level.origin.v);
        level.openEntry = entry;
        openLevel(level.panel->submenuFirst(entry), Point(), &box);
        hoverEntry_ = -1;
    }

    // Only the pointer resting on a submenu entry opens its submenu; keys open it with Right.
    void setHighlight(size_t depth, int32_t entry, bool byPointer) {
        Level& level = *levels_[depth];
        if (level.highlighted == entry) return;
        level.highlighted = entry;
        level.panel->draw(*level.image, entry);
        putImage(display_, level.window, gc_, *level.image, Rect(0, 0, level.image->width(), level.image->height()));
        hoverEntry_ = -1;
        if (byPointer && level.panel->opensSubmenu(entry)) {
            hoverDepth_ = depth;
            hoverEntry_ = entry;
            hoverSince_ = Clock::now();
        }
    }

    void openSubmenuAfterDelay() {
        if (hoverEntry_ < 0 || hoverDepth_ >= levels_.size() || Clock::now() - hoverSince_ < kSubmenuDelay) return;
        const int32_t entry = hoverEntry_;
        hoverEntry_ = -1;
        if (levels_[hoverDepth_]->highlighted == entry) openSubmenu(hoverDepth_, entry);
    }

    // The level and entry under a screen point, the deepest level first.
    bool hit(Point screen, size_t& depth, int32_t& entry) const {
        for (size_t i = levels_.size(); i-- > 0;) {
            const Level& level = *levels_[i];
            const Point p(screen.h - level.origin.h, screen.v - level.origin.v);
            if (p.h >= 0 && p.v >= 0 && p.h < level.image->width() && p.v < level.image->height()) {
                depth = i;
                entry = level.panel->entryAt(p);
                return true;
            }
        }
        return false;
    }

    void answer(int32_t command) {
        answer_ = command;
        done_ = true;
    }

    void handle(const XEvent& event) {
        switch (event.type) {
            case MotionNotify:
                moved(Point(event.xmotion.x_root, event.xmotion.y_root));
                break;
            case ButtonPress:
                if (event.xbutton.button >= Button1 && event.xbutton.button <= Button3) {
                    pressed(Point(event.xbutton.x_root, event.xbutton.y_root));
                }
                break;
            case ButtonRelease:
                if (event.xbutton.button >= Button1 && event.xbutton.button <= Button3) {
                    released(Point(event.xbutton.x_root, event.xbutton.y_root));
                }
                break;
            case KeyPress:
                key(event.xkey);
                break;
            case Expose:
                for (const auto& level : levels_) {
                    if (level->window != event.xexpose.window) continue;
                    putImage(display_, level->window, gc_, *level->image,
                             Rect(event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                                  event.xexpose.y + event.xexpose.height));
                    return;
                }
                handleWindowEvent(event);
                break;
            case DestroyNotify:
            case UnmapNotify:
                // The editor went away under the menu.
                if (event.xany.window == owner_) answer(-1);
                break;
            default:
                break;
        }
    }

    void moved(Point screen) {
        const int32_t dx = screen.h - start_.h;
        const int32_t dy = screen.v - start_.v;
        if (dx * dx + dy * dy > kDragThresholdPixels * kDragThresholdPixels) dragged_ = true;
        size_t depth = 0;
        int32_t entry = -1;
        if (!hit(screen, depth, entry)) {
            // Off the menu: the deepest level keeps no highlight unless it leads to an open submenu.
            Level& last = *levels_.back();
            if (last.openEntry < 0) setHighlight(levels_.size() - 1, -1, true);
            return;
        }
        Level& level = *levels_[depth];
        const int32_t target = level.panel->highlightable(entry) ? entry : -1;
        if (target < 0 && level.openEntry >= 0) return;  // a separator next to the open submenu's entry
        if (target != level.openEntry) closeLevelsAbove(depth);
        setHighlight(depth, target, true);
    }

    void pressed(Point screen) {
        size_t depth = 0;
        int32_t entry = -1;
        if (!hit(screen, depth, entry)) {
            answer(-1);
            return;
        }
        pressedInMenu_ = true;
        openSubmenu(depth, entry);
    }

    void released(Point screen) {
        size_t depth = 0;
        int32_t entry = -1;
        if (!hit(screen, depth, entry) || !(pressedInMenu_ || dragged_)) return;
        const SoftMenuPanel& panel = *levels_[depth]->panel;
        if (panel.choosable(entry)) {
            answer(panel.item(entry).command);
        } else {
            openSubmenu(depth, entry);
        }
    }

    // Opens the submenu of the highlighted entry of a level and highlights its first entry.
    void enterSubmenu(size_t depth) {
        openSubmenu(depth, levels_[depth]->highlighted);
        if (levels_.size() > depth + 1) {
            setHighlight(depth + 1, levels_[depth + 1]->panel->nextHighlightable(-1, 1), false);
        }
    }

    // Escape dismisses; Up and Down move in the deepest level, Right enters a
    // submenu and Left leaves it; Return and space choose or enter.
    void key(const XKeyEvent& event) {
        XKeyEvent copy = event;
        char text[8] = {};
        KeySym symbol = NoSymbol;
        XLookupString(&copy, text, static_cast<int>(sizeof text) - 1, &symbol, nullptr);
        const size_t depth = levels_.size() - 1;
        Level& level = *levels_[depth];
        switch (symbol) {
            case XK_Escape:
                answer(-1);
                break;
            case XK_Up:
            case XK_KP_Up:
                setHighlight(depth, level.panel->nextHighlightable(level.highlighted, -1), false);
                break;
            case XK_Down:
            case XK_KP_Down:
                setHighlight(depth, level.panel->nextHighlightable(level.highlighted, 1), false);
                break;
            case XK_Left:
            case XK_KP_Left:
                if (depth > 0) closeLevelsAbove(depth - 1);
                break;
            case XK_Right:
            case XK_KP_Right:
                enterSubmenu(depth);
                break;
            case XK_Return:
            case XK_KP_Enter:
            case XK_space:
                if (level.panel->choosable(level.highlighted)) {
                    answer(level.panel->item(level.highlighted).command);
                } else {
                    enterSubmenu(depth);
                }
                break;
            default:
                break;
        }
    }

    Display* display_;
    Window owner_;
    const MenuItem* items_;
    int32_t count_;
    MenuItemPainter* painter_;
    Window root_ = 0;
    int32_t screenWidth_ = 0;
    int32_t screenHeight_ = 0;
    GC gc_ = nullptr;
    std::vector<std::unique_ptr<Level>> levels_;
    bool pointerGrabbed_ = false;
    bool keyboardGrabbed_ = false;
    bool done_ = false;
    int32_t answer_ = -1;
    Point start_;
    bool dragged_ = false;
    bool pressedInMenu_ = false;
    size_t hoverDepth_ = 0;
    int32_t hoverEntry_ = -1;
    Clock::time_point hoverSince_;
};

}  // namespace

int32_t trackPopupMenu(NativeWindow& owner, const MenuItem* items, int32_t count, Point screen,
                       MenuItemPainter* painter) {
    Display* display = sharedDisplay();
    const Window ownerId = windowId(owner);
    if (!display || !ownerId || !items || count <= 0) return -1;
    MenuTracker tracker(display, ownerId, items, count, painter);
    return tracker.run(screen);
}

}  // namespace plug::platform::x11
