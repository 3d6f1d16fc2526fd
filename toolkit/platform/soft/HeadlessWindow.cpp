/*
 * Implements NativeWindow over an in-memory SoftImage. Invalidations accumulate in a PaintRequest
 * and reach the handler only when paintPending runs, while clicks and drops go straight to the
 * handler. Every window is linked into a list headed by gFirstWindow, so the tracking loops can
 * find one with a pending paint. A window given a HeadlessParent writes itself and the C callbacks
 * below into it, and clears them on destruction, so a host can size, pump, capture and script the
 * window through plain function pointers.
 */
#include "toolkit/platform/soft/HeadlessWindow.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/platform/System.h"
#include "toolkit/platform/soft/NativeServicesDriver.h"
#include "toolkit/platform/soft/SoftSurface.h"
#include "toolkit/platform/soft/TestDriver.h"

namespace plug::platform {

namespace {
// Head of the list threaded through next_. The constructor pushes each window at the front and the
// destructor unlinks it.
HeadlessWindow* gFirstWindow = nullptr;
// Longest gesture and menu answer list a host may hand over.
constexpr int32_t kMaxGestureSteps = 4096;

// Returns 1, or 0 for a null window; either out pointer may be null.
int32_t parentSize(void* window, int32_t* width, int32_t* height) {
    auto* w = static_cast<HeadlessWindow*>(window);
    if (!w) return 0;
    if (width) *width = w->width();
    if (height) *height = w->height();
    return 1;
}

void parentPump(void* window) {
    if (auto* w = static_cast<HeadlessWindow*>(window)) w->paintPending();
}

// The buffer size must match the current window size exactly, so a resize made after `size` makes
// capture answer 0. Bits 0..7 of each pixel word go first, then bits 8..15 and 16..23, and the
// fourth byte is always 255.
int32_t parentCapture(void* window, uint8_t* rgba, int32_t width, int32_t height) {
    auto* w = static_cast<HeadlessWindow*>(window);
    if (!w || !rgba || width != w->width() || height != w->height()) return 0;
    const SoftImage& image = w->image();
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* row = image.row(y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            *rgba++ = static_cast<uint8_t>(p);
            *rgba++ = static_cast<uint8_t>(p >> 8);
            *rgba++ = static_cast<uint8_t>(p >> 16);
            *rgba++ = 255;
        }
    }
    return 1;
}

void parentGesture(void* window, const HeadlessStep* steps, int32_t count, const int32_t* menuCommands,
                   int32_t menuCount) {
    auto* w = static_cast<HeadlessWindow*>(window);
    // These caps bound the vectors built from counts the host supplies.
    if (!w || !steps || count <= 0 || count > kMaxGestureSteps || menuCount < 0 || menuCount > kMaxGestureSteps) {
        return;
    }
    // The gesture runs on the fake clock, so that the tracking loops replay it
    // at once and the same way every time.
    const bool realClock = !testing::fakeClockRunning();
    // A fake clock is started at the real tick count only when none is running, and the real clock
    // is restored afterwards, so a test that set its own clock keeps it.
    if (realClock) testing::useFakeClock(tickCount());
    const uint32_t now = tickCount();
    const Point origin = w->screenOrigin();
    std::vector<testing::InputStep> script;
    for (int32_t i = 0; i < count; ++i) {
        // Script times are offsets from now and positions move to screen space. For example, now
        // 5000 with atMs 120 gives 5120, and origin (100,50) with step (10,20) gives (110,70).
        script.push_back({now + steps[i].atMs, Point(origin.h + steps[i].x, origin.v + steps[i].y), steps[i].input});
    }
    testing::setInputScript(script);
    const bool menus = menuCommands && menuCount > 0;
    if (menus) testing::setMenuChoices(std::vector<int32_t>(menuCommands, menuCommands + menuCount));
    // The press goes to the first step's window point, while the remaining steps stay in the input
    // script until it is cleared below.
    w->press(Point(steps[0].x, steps[0].y));
    if (menus) testing::setMenuChoices({});  // answers left over must not reach later menus
    testing::clearInputScript();
    if (realClock) testing::useRealClock();
}
void parentAnswerDialogs(void* window, const char* const* answers, int32_t count) {
    if (!window || count < 0 || count > kMaxGestureSteps || (count > 0 && !answers)) return;
    std::vector<std::string> list;
    // A null entry is passed on as an empty string.
    for (int32_t i = 0; i < count; ++i) list.emplace_back(answers[i] ? answers[i] : "");
    testing::setDialogAnswers(list);
}
}  // namespace

HeadlessWindow::HeadlessWindow(int32_t width, int32_t height, WindowHandler* handler, HeadlessParent* parent,
                               Point origin)
    : image_(width, height, Color(212, 208, 200)), handler_(handler), parent_(parent), origin_(origin) {
    // A new window starts with its whole image pending, so the first pump paints everything.
    paint_.add(Rect(0, 0, image_.width(), image_.height()), image_.width(), image_.height());
    next_ = gFirstWindow;
    gFirstWindow = this;
    // Callbacks are published only when a parent was given.
    if (parent_) {
        parent_->window = this;
        parent_->size = &parentSize;
        parent_->pump = &parentPump;
        parent_->capture = &parentCapture;
        parent_->gesture = &parentGesture;
        parent_->answerDialogs = &parentAnswerDialogs;
    }
}

HeadlessWindow::~HeadlessWindow() {
    // onDestroyed comes first, while the window is still listed and published.
    if (handler_) handler_->onDestroyed();
    // Walking pointers to links unlinks the head and inner nodes the same way.
    for (HeadlessWindow** link = &gFirstWindow; *link; link = &(*link)->next_) {
        if (*link == this) {
            *link = next_;
            break;
        }
    }
    // The parent is cleared only if it still names this window, so a newer window that took over
    // the same parent keeps its callbacks.
    if (parent_ && parent_->window == this) {
        parent_->window = nullptr;
        parent_->size = nullptr;
        parent_->pump = nullptr;
        parent_->capture = nullptr;
        parent_->gesture = nullptr;
        parent_->answerDialogs = nullptr;
    }
}

HeadlessWindow* HeadlessWindow::firstWithPendingPaint() {
    for (HeadlessWindow* w = gFirstWindow; w; w = w->next_) {
        if (w->paint_.pending()) return w;
    }
    return nullptr;
}

std::unique_ptr<Surface> HeadlessWindow::acquireSurface() { return std::make_unique<SoftSurface>(image_); }

void HeadlessWindow::invalidate(const Rect* area) {
    const Rect whole(0, 0, image_.width(), image_.height());
    // A null area means the whole window, and any area is clipped to it. For example,
    // (-5,-5,10,10) on a 200x100 window adds (0,0,10,10).
    paint_.add(area ? *area : whole, whole.right, whole.bottom);
}

void HeadlessWindow::setCursorShape(int32_t shape) {
    // Values outside kCursorStandard..kCursorResizeNwSe leave the shape unchanged.
    if (shape >= kCursorStandard && shape <= kCursorResizeNwSe) cursorShape_ = shape;
}

bool HeadlessWindow::resize(int32_t width, int32_t height) {
    // A rejected size keeps the image and asks for no paint, while an accepted one repaints the
    // whole window.
    if (width <= 0 || height <= 0 || width > SoftImage::kMaxSide || height > SoftImage::kMaxSide) return false;
    image_.resize(width, height, Color(212, 208, 200));
    invalidate(nullptr);
    return true;
}

// Answers whether anything was painted. The request is taken before onPaint, so invalidations made
// during the paint stay pending for the next pump.
bool HeadlessWindow::paintPending() {
    if (!paint_.pending()) return false;
    const Rect area = paint_.take();
    SoftSurface surface(image_);
    if (handler_) handler_->onPaint(surface, area);
    return true;
}

void HeadlessWindow::press(Point p) {
    if (handler_) handler_->onMouseDown(p, inputState());
}

bool HeadlessWindow::dropFiles(const char* const* names, int32_t count, Point p) {
    // Answers false without a handler, without names or with a count below one, so the handler
    // never sees an empty list.
    return handler_ && names && count > 0 && handler_->onDropFiles(names, count, p);
}

bool HeadlessWindow::dropText(const char* text, size_t size, Point p) {
    return handler_ && text && handler_->onDropText(text, size, p);
}

}  // namespace plug::platform
