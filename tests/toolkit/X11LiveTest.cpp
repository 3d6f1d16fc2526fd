// Editors in live X11 windows, driven with real input: a second X connection
// stands for the user's mouse and keyboard and injects events through the
// XTest extension. Run under Xvfb; without a display the tests are skipped.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/toolkit/WidgetFixture.h"
#include "toolkit/EditorSnapshot.h"
#include "toolkit/Knob.h"
#include "toolkit/MomentaryButton.h"
#include "toolkit/NumberField.h"
#include "toolkit/PopupMenu.h"
#include "toolkit/PositionSwitch.h"
#include "toolkit/RadioGroup.h"
#include "toolkit/Slider.h"
#include "toolkit/TextField.h"
#include "toolkit/ToggleButton.h"
#include "toolkit/platform/NativeServices.h"
#include "toolkit/platform/soft/NativeServicesDriver.h"
#include "toolkit/platform/soft/SoftDialogPanel.h"
#include "toolkit/platform/soft/SoftMenuPanel.h"
#include "toolkit/platform/x11/X11Backend.h"

// After the toolkit's headers: Xlib defines macros with some of their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/support/X11Display.h"

namespace plug {
namespace {

using Clock = std::chrono::steady_clock;
namespace drive = platform::testing;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

test::X11DisplayEnvironment* gDisplay = test::registerX11Display();

bool displayAvailable() { return gDisplay->display != nullptr; }

Point centre(const Rect& r) { return Point((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// The user's side: real pointer and key events through XTest, on a
// connection of its own (one per thread).
class FakeUser {
public:
    explicit FakeUser(Display* display) : display_(display) {}

    void moveTo(Point screen) {
        XTestFakeMotionEvent(display_, -1, screen.h, screen.v, CurrentTime);
        XSync(display_, False);
    }
    void button(bool down, unsigned int which = 1) {
        XTestFakeButtonEvent(display_, which, down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    void click(Point screen) {
        moveTo(screen);
        button(true);
        button(false);
    }
    void keyEvent(KeySym symbol, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    void focus(Window window) {
        XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
    }
    void key(KeySym symbol) {
        keyEvent(symbol, true);
        keyEvent(symbol, false);
    }
    // Digits, lower-case letters and the full stop: their key symbols are their codes.
    void type(const char* text) {
        for (const char* c = text; *c; ++c) key(static_cast<KeySym>(static_cast<unsigned char>(*c)));
    }

    // Whether another client holds the pointer grab (a popup menu is up).
    bool pointerGrabbedElsewhere() {
        const int result = XGrabPointer(display_, DefaultRootWindow(display_), False, ButtonPressMask, GrabModeAsync,
                                        GrabModeAsync, None, None, CurrentTime);
        if (result == GrabSuccess) {
            XUngrabPointer(display_, CurrentTime);
            XSync(display_, False);
        }
        return result == AlreadyGrabbed;
    }
    bool waitForGrab(int timeoutMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            if (pointerGrabbedElsewhere()) return true;
            sleepMs(5);
        }
        return false;
    }

    // While a button is held the editor has the pointer anyway (the press's
    // automatic grab): the menu's window shows that it opened, and the menu
    // takes over the grab right after mapping it.
    bool waitForMenuOverHeldButton(std::vector<Rect>& popups) {
        if (!waitForPopups(1, 3000, popups)) return false;
        sleepMs(50);
        return true;
    }

    // Screen rectangles of the mapped override-redirect windows, bottom to top.
    std::vector<Rect> popupWindows() {
        std::vector<Rect> found;
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return found;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, children[i], &a) && a.override_redirect &&
                a.map_state == IsViewable) {
                found.emplace_back(a.x, a.y, a.x + a.width, a.y + a.height);
            }
        }
        if (children) XFree(children);
        return found;
    }
    bool waitForPopups(size_t count, int timeoutMs, std::vector<Rect>& popups) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            popups = popupWindows();
            if (popups.size() == count) return true;
            sleepMs(10);
        }
        return false;
    }

    // Pixels of a screen area that are near black.
    int32_t darkPixels(const Rect& area) {
        return countPixels(area, [](int r, int g, int b) { return r < 120 && g < 120 && b < 120; });
    }
    // Pixels of a screen area of exactly this colour.
    int32_t pixelsOf(const Rect& area, Color c) {
        return countPixels(area, [c](int r, int g, int b) { return r == c.red && g == c.green && b == c.blue; });
    }
    int32_t countPixels(const Rect& area, const std::function<bool(int, int, int)>& counted) {
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), area.left, area.top,
                                  static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()),
                                  AllPlanes, ZPixmap);
        if (!image) return -1;
        int32_t n = 0;
        for (int32_t y = 0; y < area.height(); ++y) {
            for (int32_t x = 0; x < area.width(); ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                n += counted(static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
                             static_cast<int>(p & 0xFF));
            }
        }
        XDestroyImage(image);
        return n;
    }

private:
    Display* display_;
};

// Runs `script` as the user on a thread of its own (once a popup menu holds the
// pointer, unless told not to wait) while `track` blocks this thread. A menu
// still up after the script is dismissed, so that a fault ends in a failed
// expectation rather than a hung test.
void runAsUser(const std::function<void(FakeUser&)>& script, const std::function<void()>& track,
               bool waitForMenu = true) {
    std::atomic<bool> finished{false};
    std::thread user([&] {
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            ADD_FAILURE() << "the user's connection could not be opened";
            return;
        }
        FakeUser fake(display);
        if (!waitForMenu || fake.waitForGrab(3000)) script(fake);
        for (int i = 1; i <= 100 && !finished.load(std::memory_order_acquire); ++i) {
            sleepMs(20);
            if (i % 15 == 0 && fake.pointerGrabbedElsewhere()) {
                fake.key(XK_Escape);
                fake.click(Point(1270, 1015));
            }
        }
        XCloseDisplay(display);
    });
    track();
    // Released to the user thread: its rescue clicks stop once the menu has answered.
    finished.store(true, std::memory_order_release);
    user.join();
}

class LiveEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!displayAvailable()) GTEST_SKIP() << "no X display (run the suite under xvfb-run)";
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display_, &event, &error, &major, &minor)) << "the X server lacks XTest";
        drive::useRealClock();
        drive::clearInputScript();
        drive::setMenuChoices({});
        test::hostLog() = test::HostLog();
        XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync(display_, False);
        host_ = openTopLevel(0, 0, 300, 400);
        effect_ = new test::TestEffect();
        editor_ = new test::WidgetFrameEditor(effect_);
        effect_->dispatch(kOpEditorOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(host_)), 0.0f);
        frame_ = editor_->frame();
        ASSERT_NE(frame_, nullptr);
        ASSERT_TRUE(platform::x11::isLiveWindow(*frame_->window()));
        origin_ = frame_->window()->screenOrigin();
        pumpFor(100);
    }

    void TearDown() override {
        if (!display_) return;
        drive::loseTextEditFocus();
        if (effect_) {
            effect_->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
            delete effect_;
        }
        if (host_) XDestroyWindow(display_, host_);
        XCloseDisplay(display_);
    }

    Window openTopLevel(int x, int y, unsigned width, unsigned height) {
        const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0,
                                             BlackPixel(display_, 0), WhitePixel(display_, 0));
        XSelectInput(display_, w, StructureNotifyMask);
        XMapWindow(display_, w);
        XEvent event;
        const auto end = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < end && !XCheckTypedWindowEvent(display_, w, MapNotify, &event)) sleepMs(5);
        return w;
    }

    // The host's idle calls, which also handle the editor window's events.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            effect_->dispatch(kOpEditorIdle, 0, 0, nullptr, 0.0f);
            if (done()) return true;
            sleepMs(5);
        }
        return false;
    }
    void pumpFor(int ms) { pumpUntil([] { return false; }, ms); }

    Point screen(Point p) const { return Point(origin_.h + p.h, origin_.v + p.v); }

    Window focus() {
        Window w = 0;
        int revert = 0;
        XGetInputFocus(display_, &w, &revert);
        return w;
    }

    Display* display_ = nullptr;
    Window host_ = 0;
    test::TestEffect* effect_ = nullptr;
    test::WidgetFrameEditor* editor_ = nullptr;
    EditorFrame* frame_ = nullptr;
    Point origin_;
    test::RecordingListener listener_;
};

TEST_F(LiveEditorTest, TypingEditsATextFieldUntilReturnEscapeOrFocusLoss) {
    auto* field = new TextField(Rect(10, 10, 100, 24), &listener_, 2, "start", nullptr, 0);
    frame_->addWidget(field);
    pumpFor(50);
    FakeUser user(display_);
    const Window editorWindow = static_cast<Window>(reinterpret_cast<uintptr_t>(frame_->window()->nativeHandle()));
    const Window focusBefore = focus();
    // The button stays down until the press is handled: the field reads the live button state.
    auto openEdit = [&] {
        user.moveTo(screen(Point(20, 15)));
        user.button(true);
        const bool open = pumpUntil(drive::textEditOpen, 2000);
        user.button(false);
        return open;
    };

    ASSERT_TRUE(openEdit());
    EXPECT_EQ(focus(), editorWindow);
    user.type("125");
    user.key(XK_Left);
    user.type(".");
    ASSERT_TRUE(pumpUntil([] { return drive::textEditText() == "12.5"; }, 2000)) << drive::textEditText();
    user.key(XK_Return);
    ASSERT_TRUE(pumpUntil([] { return !drive::textEditOpen(); }, 2000));
    EXPECT_STREQ(field->text(), "12.5");
    EXPECT_TRUE(field->enterPressed());
    EXPECT_EQ(listener_.changes, std::vector<int32_t>{2});
    EXPECT_EQ(focus(), focusBefore);

    // A click inside the open edit moves its caret (here to the start);
    // Escape gives back the text the edit opened with, and nothing is reported.
    ASSERT_TRUE(openEdit());
    user.click(screen(Point(11, 15)));
    user.type("99");
    user.key(XK_BackSpace);
    ASSERT_TRUE(pumpUntil([] { return drive::textEditText() == "912.5"; }, 2000)) << drive::textEditText();
    user.key(XK_Escape);
    ASSERT_TRUE(pumpUntil([] { return !drive::textEditOpen(); }, 2000));
    EXPECT_STREQ(field->text(), "12.5");
    EXPECT_FALSE(field->enterPressed());
    EXPECT_EQ(listener_.changes.size(), 1u);

    // The focus going to another window ends the edit with the typed text.
    ASSERT_TRUE(openEdit());
    user.type("7");
    ASSERT_TRUE(pumpUntil([] { return drive::textEditText() == "7"; }, 2000));
    const Window other = openTopLevel(600, 600, 50, 50);
    XSetInputFocus(display_, other, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    EXPECT_TRUE(pumpUntil([] { return !drive::textEditOpen(); }, 2000));
    EXPECT_STREQ(field->text(), "7");
    EXPECT_EQ(listener_.changes.size(), 2u);
    XDestroyWindow(display_, other);
    XSync(display_, False);
}

// While the left button drags a knob, the right button is pressed over a
// toggle. The X server reports that press to the editor window (its grab
// from the first press); the editor's idle inside the drag must not hand it
// to the toggle, which would start a click of its own inside the drag. The
// window is still repainted when it is uncovered meanwhile.
TEST_F(LiveEditorTest, APressDuringADragReachesNoOtherWidget) {
    auto* knob = new Knob(Rect(20, 20, 60, 60), &listener_, 1, nullptr, nullptr, Point());
    Picture* picture = test::solidPicture(20, 40, kBlue);
    auto* toggle = new ToggleButton(Rect(150, 20, 170, 40), &listener_, 2, picture);
    picture->release();
    frame_->addWidget(knob);
    frame_->addWidget(toggle);
    EditorFrame::setKnobMode(Knob::kLinearKnobMode);
    const float knobBefore = knob->value();
    pumpFor(100);
    const Point corner = screen(Point(100, 150));
    const Rect uncovered(corner.h, corner.v, corner.h + 40, corner.v + 40);
    std::atomic<bool> released{false};
    int32_t darkWhileCovered = -1;
    int32_t darkAfterUncovering = -1;
    runAsUser(
        [&](FakeUser& user) {
            user.moveTo(screen(Point(40, 40)));
            user.button(true);
            sleepMs(150);
            user.moveTo(screen(Point(160, 30)));
            sleepMs(150);
            user.button(true, 3);
            user.button(false, 3);
            sleepMs(300);
            // A window of another client over the editor and away again: the
            // server clears the area, and the editor must paint it again.
            Display* other = XOpenDisplay(nullptr);
            if (other) {
                XSetWindowAttributes settings{};
                settings.override_redirect = True;
                settings.background_pixel = BlackPixel(other, DefaultScreen(other));
                const Window cover = XCreateWindow(other, DefaultRootWindow(other), uncovered.left, uncovered.top,
                                                   static_cast<unsigned>(uncovered.width()),
                                                   static_cast<unsigned>(uncovered.height()), 0, CopyFromParent,
                                                   InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                                   &settings);
                XMapWindow(other, cover);
                XSync(other, False);
                sleepMs(100);
                darkWhileCovered = user.darkPixels(uncovered);
                XDestroyWindow(other, cover);
                XCloseDisplay(other);
            }
            const auto end = Clock::now() + std::chrono::seconds(2);
            while ((darkAfterUncovering = user.darkPixels(uncovered)) != 0 && Clock::now() < end) sleepMs(20);
            user.moveTo(screen(Point(160, 10)));
            sleepMs(150);
            user.button(false);
            released.store(true, std::memory_order_release);
        },
        [&] {
            pumpUntil([&] { return released.load(std::memory_order_acquire); }, 6000);
            pumpFor(200);
        },
        false);
    EXPECT_EQ(toggle->value(), 0.0f);
    EXPECT_NE(knob->value(), knobBefore);
    for (int32_t tag : listener_.changes) EXPECT_EQ(tag, 1);
    EXPECT_EQ(test::hostLog().of(kHostBeginEdit), std::vector<int32_t>{1});
    EXPECT_EQ(test::hostLog().of(kHostEndEdit), std::vector<int32_t>{1});
    EXPECT_EQ(darkWhileCovered, uncovered.width() * uncovered.height());
    EXPECT_EQ(darkAfterUncovering, 0);
    EditorFrame::setKnobMode(0);
}

// A press and release that reach the editor together (a zero-length click,
// as xdotool, tap-to-click and remote desktops send it) register on every
// kind of widget as a slow click does, though the button is up again by the
// time the press is handled: 15 of 15, each a whole gesture for the host.
TEST_F(LiveEditorTest, ZeroLengthClicksCountOnEveryWidgetKind) {
    EditorFrame::setKnobMode(Knob::kLinearKnobMode);
    Picture* blue = test::solidPicture(80, 80, kBlue);
    Picture* red = test::solidPicture(22, 20, kRed);
    const int32_t radioX[] = {200, 230};
    const int32_t radioY[] = {200, 200};
    Picture* green = test::solidPicture(20, 40, kGreen);
    Picture* const radioPictures[] = {green, green};
    auto* toggle = new ToggleButton(Rect(10, 10, 30, 30), &listener_, 1, blue);
    auto* momentary = new MomentaryButton(Rect(40, 10, 56, 26), &listener_, 2, 16, blue, Point());
    auto* knob = new Knob(Rect(70, 10, 110, 50), &listener_, 3, nullptr, nullptr, Point());
    auto* slider = new Slider(Rect(10, 60, 150, 80), &listener_, 4, 10, 128, red, nullptr, Point(),
                              kSliderHorizontal | kSliderMinLeft);
    auto* sw = new PositionSwitch(Rect(10, 90, 90, 110), &listener_, 5, 20, 4, blue, Point());
    auto* field = new TextField(Rect(10, 120, 100, 134), &listener_, 6, "text", nullptr, 0);
    auto* number = new NumberField(Rect(10, 140, 60, 154), &listener_, 7, "", nullptr, kNumberDraggable);
    auto* radio = new RadioGroup(Rect(200, 200, 260, 220), &listener_, 8, 2, radioX, radioY, radioPictures);
    blue->release();
    red->release();
    green->release();
    for (Widget* w : std::initializer_list<Widget*>{toggle, momentary, knob, slider, sw, field, number, radio}) {
        frame_->addWidget(w);
    }
    pumpFor(100);
    FakeUser user(display_);
    struct Kind {
        const char* what;
        int32_t tag;
        Point at[2];  // clicked in turn
        bool opensEdit;
    };
    const Kind kinds[] = {
        {"toggle", 1, {Point(20, 20), Point(20, 20)}, false},
        {"momentary", 2, {Point(48, 18), Point(48, 18)}, false},
        // Apart, so that no two clicks make a double click (which would reset it).
        {"knob", 3, {Point(82, 30), Point(98, 30)}, false},
        {"slider", 4, {Point(30, 70), Point(120, 70)}, false},
        {"switch", 5, {Point(15, 100), Point(85, 100)}, false},
        {"text field", 6, {Point(50, 127), Point(50, 127)}, true},
        {"number field", 7, {Point(30, 147), Point(30, 147)}, true},
        {"radio group", 8, {Point(210, 210), Point(240, 210)}, false},
    };
    constexpr int kClicks = 15;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        test::hostLog() = test::HostLog();
        listener_.changes.clear();
        int counted = 0;
        for (int i = 0; i < kClicks; ++i) {
            const size_t ends = test::hostLog().of(kHostEndEdit).size();
            user.click(screen(k.at[i % 2]));
            const bool handled = pumpUntil([&] { return test::hostLog().of(kHostEndEdit).size() > ends; }, 2000);
            if (k.opensEdit) {
                if (!handled || !drive::textEditOpen()) continue;
                user.key(XK_Escape);
                if (!pumpUntil([] { return !drive::textEditOpen(); }, 2000)) break;
            }
            counted += handled;
        }
        EXPECT_EQ(counted, kClicks);
        const std::vector<int32_t> tags(kClicks, k.tag);
        EXPECT_EQ(test::hostLog().of(kHostBeginEdit), tags);
        EXPECT_EQ(test::hostLog().of(kHostEndEdit), tags);
    }
    // What each click did: the toggle turned an odd number of times, the
    // momentary button went down and up each time, the slider jumped to the
    // last click, the switch to the last position, the radio group to the
    // last member; the knob's clicks moved nothing.
    EXPECT_EQ(toggle->value(), 1.0f);
    EXPECT_EQ(momentary->value(), 0.0f);
    EXPECT_EQ(knob->value(), 0.0f);
    EXPECT_NEAR(slider->value(), (30.0f - 10.0f - 10.0f) / 118.0f, 0.02f);
    EXPECT_EQ(sw->value(), 0.0f);
    EXPECT_EQ(radio->value(), 0.0f);
    EditorFrame::setKnobMode(0);
}

// While the button is held, what a drag changes is on the screen (the window
// is read back mid-drag, through the X server), not only after the release.
TEST_F(LiveEditorTest, ADragIsDrawnWhileTheButtonIsHeld) {
    Picture* red = test::solidPicture(22, 20, kRed);
    Picture* blue = test::solidPicture(140, 20, kBlue);
    auto* slider = new Slider(Rect(10, 60, 150, 80), &listener_, 4, 10, 128, red, blue, Point(),
                              kSliderHorizontal | kSliderMinLeft);
    red->release();
    blue->release();
    slider->setJumpToClick(false);
    frame_->addWidget(slider);
    pumpFor(100);
    const Point grip = screen(Point(20, 70));
    // Where the handle lies after a 60-pixel drag to the right.
    const Point moved = screen(Point(70 + 11, 70));
    const Rect afterDrag(moved.h - 8, moved.v - 8, moved.h + 8, moved.v + 8);
    std::atomic<bool> released{false};
    int32_t redBefore = -1;
    int32_t redWhileHeld = -1;
    runAsUser(
        [&](FakeUser& user) {
            redBefore = user.pixelsOf(afterDrag, kRed);
            user.moveTo(grip);
            user.button(true);
            sleepMs(100);
            for (int x = 1; x <= 60; x += 6) {
                user.moveTo(Point(grip.h + x, grip.v));
                sleepMs(10);
            }
            user.moveTo(Point(grip.h + 60, grip.v));
            const auto end = Clock::now() + std::chrono::seconds(2);
            while ((redWhileHeld = user.pixelsOf(afterDrag, kRed)) < 16 * 16 && Clock::now() < end) sleepMs(5);
            user.button(false);
            released.store(true, std::memory_order_release);
        },
        [&] {
            pumpUntil([&] { return released.load(std::memory_order_acquire); }, 6000);
            pumpFor(100);
        },
        false);
    EXPECT_EQ(redBefore, 0);
    EXPECT_EQ(redWhileHeld, 16 * 16);
    EXPECT_NEAR(slider->value(), 60.0f / 118.0f, 0.02f);
}

// A widget that paints straight onto the canvas of its press while it
// tracks (as the band displays draw their read-outs), marking nothing.
class PaintWhileHeld : public ValueWidget {
public:
    explicit PaintWhileHeld(const Rect& size) : ValueWidget(size, nullptr, 9, nullptr) {}
    void draw(Canvas* canvas) override {
        canvas->setFillColor(kBlue);
        canvas->fillRect(size_);
        markForRedraw(false);
    }
    void handleMouseDown(Canvas* canvas, Point) override {
        canvas->setFillColor(kRed);
        canvas->fillRect(size_);
        while (canvas->mouseButtons() & kButtonLeft) {
            if (!keepResponsive()) return;
        }
        draw(canvas);
    }

protected:
    ~PaintWhileHeld() override = default;
};

TEST_F(LiveEditorTest, WhatATrackingWidgetPaintsShowsWhileTheButtonIsHeld) {
    auto* widget = new PaintWhileHeld(Rect(20, 20, 60, 60));
    frame_->addWidget(widget);
    pumpFor(100);
    const Point at = screen(Point(40, 40));
    const Rect area(at.h - 10, at.v - 10, at.h + 10, at.v + 10);
    std::atomic<bool> released{false};
    int32_t redWhileHeld = -1;
    int32_t redAfter = -1;
    runAsUser(
        [&](FakeUser& user) {
            user.moveTo(at);
            user.button(true);
            const auto end = Clock::now() + std::chrono::seconds(2);
            while ((redWhileHeld = user.pixelsOf(area, kRed)) < 400 && Clock::now() < end) sleepMs(5);
            user.button(false);
            released.store(true, std::memory_order_release);
            const auto back = Clock::now() + std::chrono::seconds(2);
            while ((redAfter = user.pixelsOf(area, kRed)) != 0 && Clock::now() < back) sleepMs(5);
        },
        [&] {
            pumpUntil([&] { return released.load(std::memory_order_acquire); }, 6000);
            pumpFor(300);
        },
        false);
    EXPECT_EQ(redWhileHeld, 400);
    EXPECT_EQ(redAfter, 0);
}

// The wheel over a widget steps it as the record's wheel call does: a notch
// is a wheel step (a tenth with Shift), away from the user is up; a burst of
// notches is one gesture for the host, ended once the wheel rests.
TEST_F(LiveEditorTest, WheelStepsTheWidgetUnderThePointerInOneGesturePerBurst) {
    auto* knob = new Knob(Rect(20, 20, 60, 60), &listener_, 1, nullptr, nullptr, Point());
    auto* slider = new Slider(Rect(10, 100, 150, 120), &listener_, 2, 10, 128, nullptr, nullptr, Point(),
                              kSliderHorizontal | kSliderMinLeft);
    frame_->addWidget(knob);
    frame_->addWidget(slider);
    knob->setValue(0.5f);
    slider->setValue(0.5f);
    pumpFor(100);
    FakeUser user(display_);
    auto turn = [&](Point at, unsigned int button, int notches) {
        user.moveTo(screen(at));
        for (int i = 0; i < notches; ++i) {
            user.button(true, button);
            user.button(false, button);
        }
    };
    test::hostLog() = test::HostLog();
    turn(Point(40, 40), 4, 3);
    EXPECT_TRUE(pumpUntil([&] { return knob->value() >= 0.8f - 1e-4f; }, 2000)) << knob->value();
    EXPECT_NEAR(knob->value(), 0.8f, 1e-4f);
    EXPECT_EQ(test::hostLog().of(kHostBeginEdit), std::vector<int32_t>{1});
    EXPECT_TRUE(test::hostLog().of(kHostEndEdit).empty());
    EXPECT_TRUE(pumpUntil([] { return !test::hostLog().of(kHostEndEdit).empty(); }, 2000));
    EXPECT_EQ(test::hostLog().of(kHostEndEdit), std::vector<int32_t>{1});

    // Towards the user with Shift held: a tenth of a step a notch. A burst on
    // another widget ends the first one's gesture at once.
    test::hostLog() = test::HostLog();
    turn(Point(40, 40), 5, 1);
    user.keyEvent(XK_Shift_L, true);
    turn(Point(80, 110), 5, 2);
    user.keyEvent(XK_Shift_L, false);
    EXPECT_TRUE(pumpUntil([&] { return slider->value() <= 0.48f + 1e-4f; }, 2000)) << slider->value();
    EXPECT_NEAR(knob->value(), 0.7f, 1e-4f);
    EXPECT_NEAR(slider->value(), 0.48f, 1e-4f);
    EXPECT_TRUE(pumpUntil([] { return test::hostLog().of(kHostEndEdit).size() == 2; }, 2000));
    EXPECT_EQ(test::hostLog().of(kHostBeginEdit), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(test::hostLog().of(kHostEndEdit), (std::vector<int32_t>{1, 2}));
}

// Counts the X errors of every connection of the process while it lives, in
// place of Xlib's default handler, which would end the test run.
class ErrorCounter {
public:
    ErrorCounter() : previous_(XSetErrorHandler(&count)) { errors() = 0; }
    ~ErrorCounter() { XSetErrorHandler(previous_); }
    ErrorCounter(const ErrorCounter&) = delete;
    ErrorCounter& operator=(const ErrorCounter&) = delete;
    int errorCount() const { return errors(); }

private:
    static int& errors() {
        static int n = 0;
        return n;
    }
    static int count(Display*, XErrorEvent*) {
        ++errors();
        return 0;
    }
    XErrorHandler previous_;
};

TEST_F(LiveEditorTest, HostWindowDestroyedBeforeTheEditorClosesEndsNoRequestInError) {
    ErrorCounter counter;
    for (const bool idleBetween : {true, false}) {
        SCOPED_TRACE(idleBetween ? "the editor idles before it closes" : "the editor closes at once");
        if (!frame_) {
            host_ = openTopLevel(0, 0, 300, 400);
            effect_->dispatch(kOpEditorOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(host_)), 0.0f);
            frame_ = editor_->frame();
            ASSERT_NE(frame_, nullptr);
            pumpFor(100);
        }
        ASSERT_TRUE(frame_->isOpen());
        // A control is held as the window goes: its gesture ends for the host.
        test::hostLog() = test::HostLog();
        frame_->beginGesture(4);
        XDestroyWindow(display_, host_);
        XSync(display_, False);
        host_ = 0;
        if (idleBetween) {
            EXPECT_TRUE(pumpUntil([&] { return !frame_->isOpen(); }, 2000));
            EXPECT_EQ(test::hostLog().of(kHostEndEdit), std::vector<int32_t>{4});
        }
        effect_->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
        frame_ = nullptr;
        EXPECT_EQ(test::hostLog().of(kHostEndEdit), std::vector<int32_t>{4});
        XSync(display_, False);
        EXPECT_EQ(counter.errorCount(), 0);
    }
}

TEST_F(LiveEditorTest, EditorInAParentOfAnotherDepthPaints) {
    XVisualInfo info;
    const int screen = DefaultScreen(display_);
    const int otherDepth = DefaultDepth(display_, screen) == 32 ? 24 : 32;
    if (!XMatchVisualInfo(display_, screen, otherDepth, TrueColor, &info)) {
        GTEST_SKIP() << "the X server has no visual of depth " << otherDepth;
    }
    ErrorCounter counter;
    XSetWindowAttributes settings{};
    settings.colormap = XCreateColormap(display_, DefaultRootWindow(display_), info.visual, AllocNone);
    const Window parent = XCreateWindow(display_, DefaultRootWindow(display_), 400, 0, 200, 200, 0, info.depth,
                                        InputOutput, info.visual, CWColormap | CWBorderPixel, &settings);
    XMapWindow(display_, parent);
    XSync(display_, False);
    auto* effect = new test::TestEffect();
    auto* editor = new test::WidgetFrameEditor(effect);
    effect->dispatch(kOpEditorOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), 0.0f);
    ASSERT_NE(editor->frame(), nullptr);
    EXPECT_TRUE(editor->frame()->isOpen());
    for (int i = 0; i < 20; ++i) {
        effect->dispatch(kOpEditorIdle, 0, 0, nullptr, 0.0f);
        sleepMs(5);
    }
    effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
    delete effect;
    XDestroyWindow(display_, parent);
    XFreeColormap(display_, settings.colormap);
    XSync(display_, False);
    EXPECT_EQ(counter.errorCount(), 0);
}

// A menu with every kind of entry; "more" opens a submenu of two.
const platform::MenuItem kMenu[] = {
    {"zero", 0, 10},
    {"one", platform::kMenuChecked, 11},
    {"two", 0, 12},
    {"greyed", platform::kMenuGreyed, 13},
    {"more", platform::kMenuSubmenuBegin, 14},
    {"sub a", 0, 15},
    {"sub b", 0, 16},
    {"", platform::kMenuSubmenuEnd, -1},
};
constexpr int32_t kMenuCount = static_cast<int32_t>(sizeof kMenu / sizeof kMenu[0]);

TEST_F(LiveEditorTest, PopupMenuAnswersWhatThePointerAndKeysChoose) {
    const platform::SoftMenuPanel layout(kMenu, kMenuCount, 0, DisplayHeight(display_, DefaultScreen(display_)));
    const platform::SoftMenuPanel subLayout(kMenu, kMenuCount, layout.submenuFirst(4), 1024);
    // Screen centre of an entry of the menu window at `menu`.
    auto at = [](const Rect& menu, const platform::SoftMenuPanel& panel, int32_t entry) {
        const Point c = centre(panel.entryBox(entry));
        return Point(menu.left + c.h, menu.top + c.v);
    };
    struct Case {
        const char* what;
        std::function<void(FakeUser&, const Rect& menu)> script;
        int32_t expected;
    };
    const Case cases[] = {
        {"click on the third entry", [&](FakeUser& u, const Rect& m) { u.click(at(m, layout, 2)); }, 12},
        {"a greyed entry cannot be chosen",
         [&](FakeUser& u, const Rect& m) {
             u.click(at(m, layout, 3));
             sleepMs(100);
             EXPECT_TRUE(u.pointerGrabbedElsewhere()) << "the menu closed on a greyed entry";
             u.key(XK_Escape);
         },
         -1},
        {"a click outside dismisses", [&](FakeUser& u, const Rect&) { u.click(Point(5, 900)); }, -1},
        {"the submenu opens where the pointer rests",
         [&](FakeUser& u, const Rect& m) {
             u.moveTo(at(m, layout, 4));
             std::vector<Rect> popups;
             ASSERT_TRUE(u.waitForPopups(2, 2000, popups)) << "no submenu window";
             EXPECT_GE(popups[1].left, m.right - 4);  // beside its parent entry
             u.moveTo(Point(popups[1].left + 20, at(m, layout, 4).v));
             u.click(at(popups[1], subLayout, 1));
         },
         16},
        {"keys move the highlight and choose",
         [&](FakeUser& u, const Rect&) {
             u.key(XK_Down);
             u.key(XK_Down);
             u.key(XK_Up);
             u.key(XK_Return);
         },
         10},
        {"keys enter the submenu",
         [&](FakeUser& u, const Rect&) {
             // Up from no highlight wraps to "more", the last entry; the greyed one is skipped both ways.
             for (int i = 0; i < 3; ++i) u.key(XK_Up);
             u.key(XK_Down);
             u.key(XK_Down);
             u.key(XK_Right);
             u.key(XK_Down);
             u.key(XK_Return);
         },
         16},
        {"the checked entry shows a check mark",
         [&](FakeUser& u, const Rect& m) {
             auto gutter = [&](int32_t entry) {
                 const Rect b = layout.entryBox(entry);
                 return Rect(m.left + b.left, m.top + b.top, m.left + b.left + 24, m.top + b.bottom);
             };
             EXPECT_GT(u.darkPixels(gutter(1)), 6);
             EXPECT_EQ(u.darkPixels(gutter(0)), 0);
             EXPECT_EQ(u.darkPixels(gutter(2)), 0);
             u.click(Point(5, 900));
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeUser(display_).moveTo(Point(1200, 1000));  // away from where the menu opens
        int32_t answer = -2;
        runAsUser(
            [&](FakeUser& u) {
                const std::vector<Rect> popups = u.popupWindows();
                ASSERT_EQ(popups.size(), 1u);
                EXPECT_EQ(popups[0], Rect(200, 150, 200 + layout.width(), 150 + layout.height()));
                c.script(u, popups[0]);
            },
            [&] { answer = platform::trackPopupMenu(*frame_->window(), kMenu, kMenuCount, Point(200, 150), false); });
        EXPECT_EQ(answer, c.expected);
        EXPECT_TRUE(FakeUser(display_).popupWindows().empty()) << "the menu windows stay after the answer";
        EXPECT_FALSE(FakeUser(display_).pointerGrabbedElsewhere()) << "the pointer stays grabbed";
    }

    // A menu near the screen's corner is moved onto the screen.
    int32_t answer = -2;
    Rect shown;
    runAsUser(
        [&](FakeUser& u) {
            const std::vector<Rect> popups = u.popupWindows();
            if (!popups.empty()) shown = popups[0];
            u.key(XK_Escape);
        },
        [&] { answer = platform::trackPopupMenu(*frame_->window(), kMenu, kMenuCount, Point(1270, 300), false); });
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(shown.right, DisplayWidth(display_, DefaultScreen(display_)));
    EXPECT_EQ(shown.top, 300);
}

// The backend's own dialogs in a live window: typed text, Return, Escape and
// the two buttons answer; an empty name keeps the text dialog up.
TEST_F(LiveEditorTest, DialogsAnswerWhatTheKeysAndButtonsSay) {
    const platform::SoftDialogPanel textLayout("Create", "Name :", "note", 17);
    const platform::SoftDialogPanel questionLayout("Delete", "Delete it?");
    auto centreOf = [](const Rect& window, const Rect& button) {
        const Point c = centre(button);
        return Point(window.left + c.h, window.top + c.v);
    };
    struct Case {
        const char* what;
        bool asksText;
        std::function<void(FakeUser&, const Rect& dialog)> script;
        bool confirmed;
        const char* text;
    };
    const Case cases[] = {
        {"typed name and Return", true, [](FakeUser& u, const Rect&) { u.type("crunch2"); u.key(XK_Return); }, true,
         "crunch2"},
        {"a long name is cut to the limit", true,
         [](FakeUser& u, const Rect&) { u.type("abcdefghijklmnopqrstuvwxyz"); u.key(XK_Return); }, true,
         "abcdefghijklmnopq"},
        {"Backspace, then OK clicked", true,
         [&](FakeUser& u, const Rect& d) {
             u.type("abx");
             u.key(XK_BackSpace);
             u.click(centreOf(d, textLayout.confirmButton()));
         },
         true, "ab"},
        {"an empty name stays, Escape cancels", true,
         [&](FakeUser& u, const Rect& d) {
             u.key(XK_Return);
             u.click(centreOf(d, textLayout.confirmButton()));
             sleepMs(100);
             EXPECT_TRUE(u.pointerGrabbedElsewhere()) << "the dialog closed without a name";
             u.key(XK_Escape);
         },
         false, ""},
        {"Cancel clicked", true,
         [&](FakeUser& u, const Rect& d) {
             u.type("x");
             u.click(centreOf(d, textLayout.cancelButton()));
         },
         false, ""},
        {"Yes clicked", false, [&](FakeUser& u, const Rect& d) { u.click(centreOf(d, questionLayout.confirmButton())); },
         true, ""},
        {"No clicked", false, [&](FakeUser& u, const Rect& d) { u.click(centreOf(d, questionLayout.cancelButton())); },
         false, ""},
        {"Return says yes", false, [](FakeUser& u, const Rect&) { u.key(XK_Return); }, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeUser(display_).moveTo(Point(1200, 1000));
        bool answer = !c.confirmed;
        char text[18] = {};
        runAsUser(
            [&](FakeUser& u) {
                const std::vector<Rect> popups = u.popupWindows();
                ASSERT_EQ(popups.size(), 1u);
                const platform::SoftDialogPanel& layout = c.asksText ? textLayout : questionLayout;
                EXPECT_EQ(popups[0].width(), layout.width());
                EXPECT_EQ(popups[0].height(), layout.height());
                c.script(u, popups[0]);
            },
            [&] {
                answer = c.asksText ? platform::askText(frame_->window(), "Create", "Name :", "note", text, sizeof text)
                                    : platform::askYesNo(frame_->window(), "Delete", "Delete it?");
            });
        EXPECT_EQ(answer, c.confirmed);
        if (c.asksText && c.confirmed) {
            EXPECT_STREQ(text, c.text);
        }
        EXPECT_TRUE(FakeUser(display_).popupWindows().empty()) << "the dialog window stays after the answer";
        EXPECT_FALSE(FakeUser(display_).pointerGrabbedElsewhere()) << "the pointer stays grabbed";
    }
}

TEST_F(LiveEditorTest, PopupMenuWidgetChoosesByDragOrByClickMoveClick) {
    auto* menu = new PopupMenu(Rect(10, 30, 100, 44), &listener_, 3, nullptr, nullptr,
                               kMenuOpensAtTop | kMenuCheckCurrent);
    for (const char* entry : {"warm", "chordy", "magic", "fat"}) menu->addEntry(entry);
    menu->setClickable(true);
    frame_->addWidget(menu);
    pumpFor(50);
    const platform::MenuItem items[] = {{"warm", 0, 0}};
    const platform::SoftMenuPanel layout(items, 1, 0, 1024);
    const Point button = screen(Point(55, 37));
    auto entry = [&](const Rect& m, int32_t e) {
        return Point(m.left + centre(layout.entryBox(0)).h, m.top + centre(layout.entryBox(0)).v +
                                                                  e * platform::SoftMenuPanel::kItemHeight);
    };

    // Press on the widget, drag to "magic", release there.
    runAsUser(
        [&](FakeUser& u) {
            u.moveTo(button);
            u.button(true);
            std::vector<Rect> popups;
            if (!u.waitForMenuOverHeldButton(popups)) return;
            u.moveTo(entry(popups[0], 2));
            u.button(false);
        },
        [&] { pumpUntil([&] { return !listener_.changes.empty(); }, 4000); }, false);
    EXPECT_EQ(listener_.changes, std::vector<int32_t>{3});
    EXPECT_EQ(menu->current(), 2);

    // A click opens the menu over the widget; its release picks nothing, a second click does.
    bool stayedOpen = false;
    runAsUser(
        [&](FakeUser& u) {
            u.moveTo(button);
            u.button(true);
            std::vector<Rect> popups;
            if (!u.waitForMenuOverHeldButton(popups)) return;
            u.button(false);
            sleepMs(100);
            stayedOpen = u.pointerGrabbedElsewhere() && u.popupWindows().size() == 1;
            u.click(entry(popups[0], 1));
        },
        [&] { pumpUntil([&] { return listener_.changes.size() == 2; }, 4000); }, false);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(listener_.changes.size(), 2u);
    EXPECT_EQ(menu->current(), 1);
    EXPECT_EQ(frame_->focusWidget(), nullptr);
}

// A host record that records the keys runEditorWindow forwards.
struct KeyCall {
    int32_t opcode;
    int32_t character;
    AbiWord virtualKey;
    float modifiers;
};
std::vector<KeyCall> gKeyCalls;
std::atomic<uintptr_t> gHostWindow{0};

AbiWord PLUG_CDECL keyRecordingDispatch(PluginRecord*, int32_t opcode, int32_t index, AbiWord value, void* ptr,
                                        float option) {
    static ViewRect rect{0, 0, 120, 200};
    switch (opcode) {
        case kOpEditorRect:
            *static_cast<ViewRect**>(ptr) = &rect;
            return 1;
        case kOpEditorOpen:
            // Published to the user thread, which sends its keys to this window.
            gHostWindow.store(reinterpret_cast<uintptr_t>(ptr), std::memory_order_release);
            return 1;
        case kOpEditorKeyDown:
        case kOpEditorKeyUp:
            gKeyCalls.push_back({opcode, index, value, option});
            return 1;
        default:
            return 0;
    }
}

TEST(EditorWindowKeys, HostWindowForwardsArrowsCharactersAndShift) {
    if (!displayAvailable()) GTEST_SKIP() << "no X display (run the suite under xvfb-run)";
    PluginRecord record{};
    record.dispatchEntry = &keyRecordingDispatch;
    record.featureFlags = kFlagHasEditor;
    gKeyCalls.clear();
    gHostWindow = 0;
    std::string error;
    bool ran = false;
    runAsUser(
        [&](FakeUser& u) {
            const auto end = Clock::now() + std::chrono::seconds(2);
            while (gHostWindow.load(std::memory_order_acquire) == 0 && Clock::now() < end) sleepMs(5);
            const auto window = static_cast<Window>(gHostWindow.load(std::memory_order_acquire));
            if (!window) return;
            u.focus(window);
            u.key(XK_Left);
            u.keyEvent(XK_Shift_L, true);
            u.key(XK_Right);
            u.keyEvent(XK_Shift_L, false);
            u.type("a");
        },
        [&] { ran = runEditorWindow(&record, 1500, error); }, false);
    ASSERT_TRUE(ran) << error;
    const KeyCall expected[] = {
        {kOpEditorKeyDown, 0, 11, 0.0f}, {kOpEditorKeyUp, 0, 11, 0.0f},     {kOpEditorKeyDown, 0, 13, 1.0f},
        {kOpEditorKeyUp, 0, 13, 1.0f},   {kOpEditorKeyDown, 'a', 0, 0.0f}, {kOpEditorKeyUp, 'a', 0, 0.0f},
    };
    ASSERT_EQ(gKeyCalls.size(), std::size(expected));
    for (size_t i = 0; i < gKeyCalls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gKeyCalls[i].opcode, expected[i].opcode);
        EXPECT_EQ(gKeyCalls[i].character, expected[i].character);
        EXPECT_EQ(gKeyCalls[i].virtualKey, expected[i].virtualKey);
        EXPECT_EQ(gKeyCalls[i].modifiers, expected[i].modifiers);  // exact: small integers
    }
}

// A record whose editor folds itself narrower after a few idle calls, as
// Splitcrush's Edit does.
std::atomic<int> gIdleCalls{0};

AbiWord PLUG_CDECL foldingDispatch(PluginRecord*, int32_t opcode, int32_t, AbiWord, void* ptr, float) {
    static ViewRect rect{0, 0, 200, 160};
    switch (opcode) {
        case kOpEditorRect:
            rect.right = gIdleCalls.load() >= 10 ? 120 : 160;
            *static_cast<ViewRect**>(ptr) = &rect;
            return 1;
        case kOpEditorOpen:
            gHostWindow.store(reinterpret_cast<uintptr_t>(ptr), std::memory_order_release);
            return 1;
        case kOpEditorIdle:
            ++gIdleCalls;
            return 1;
        default:
            return 0;
    }
}

TEST(EditorWindowSize, HostWindowFollowsAnEditorThatResizesItself) {
    if (!displayAvailable()) GTEST_SKIP() << "no X display (run the suite under xvfb-run)";
    PluginRecord record{};
    record.dispatchEntry = &foldingDispatch;
    record.featureFlags = kFlagHasEditor;
    gIdleCalls = 0;
    gHostWindow = 0;
    std::string error;
    bool ran = false;
    unsigned widthBefore = 0;
    unsigned widthAfter = 0;
    unsigned heightAfter = 0;
    runAsUser(
        [&](FakeUser&) {
            Display* display = XOpenDisplay(nullptr);
            if (!display) return;
            auto size = [&](unsigned& w, unsigned& h) {
                const auto window = static_cast<Window>(gHostWindow.load(std::memory_order_acquire));
                Window root = 0;
                int x = 0;
                int y = 0;
                unsigned border = 0;
                unsigned depth = 0;
                if (window) XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth);
            };
            const auto end = Clock::now() + std::chrono::seconds(2);
            unsigned h = 0;
            while (widthBefore == 0 && Clock::now() < end) {
                size(widthBefore, h);
                sleepMs(5);
            }
            while ((widthAfter == 0 || widthAfter == widthBefore) && Clock::now() < end) {
                size(widthAfter, heightAfter);
                sleepMs(10);
            }
            XCloseDisplay(display);
        },
        [&] { ran = runEditorWindow(&record, 1500, error); }, false);
    ASSERT_TRUE(ran) << error;
    EXPECT_EQ(widthBefore, 160u);
    EXPECT_EQ(widthAfter, 120u);
    EXPECT_EQ(heightAfter, 200u);
}

}  // namespace
}  // namespace plug
