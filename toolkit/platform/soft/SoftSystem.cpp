// System services of the Linux builds: the real or fake clock, the input
// state (scripted, or read from the X server), headless parents, embedded
// resources and the window factory.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "toolkit/TextCopy.h"
#include "toolkit/platform/EmbeddedResources.h"
#include "toolkit/platform/HeadlessParent.h"
#include "toolkit/platform/NativeWindow.h"
#include "toolkit/platform/System.h"
#include "toolkit/platform/soft/HeadlessWindow.h"
#include "toolkit/platform/soft/SoftImage.h"
#include "toolkit/platform/soft/TestDriver.h"

#ifdef PLUG_HAVE_X11
#include "toolkit/platform/x11/X11Backend.h"
#endif

namespace plug::platform {

namespace {

// Process-wide state read by the clock, input, headless and resource functions below, and written
// by the testing functions at the end of the file.
struct DriverState {
    bool fakeClock = false;
    uint32_t fakeNow = 0;
    bool scripted = false;
    std::vector<testing::InputStep> script;
    bool swapped = false;
    // X has no desktop-wide double-click time: the common default.
    uint32_t doubleClickMs = 500;
    Point headlessOrigin;
    std::vector<const void*> localParents;
    std::vector<const EmbeddedResourceTable*> tables;
};

DriverState& driver() {
    static DriverState state;
    return state;
}

// Answers the last step, in vector order, whose time has come, so the script is expected to be
// sorted by time. Example: steps at 0 and 100 ms give the first step at 50 and the second at 150.
// Before the first step's time it answers null, and the input reads as 0.
const testing::InputStep* currentStep() {
    DriverState& d = driver();
    if (!d.scripted) return nullptr;
    const uint32_t now = tickCount();
    const testing::InputStep* found = nullptr;
    for (const auto& step : d.script) {
        // Wrap-safe "step time <= now".
        if (static_cast<int32_t>(now - step.atMs) >= 0) found = &step;
    }
    return found;
}

}  // namespace

// The real clock is steady-clock milliseconds cut to 32 bits, so it wraps about every 49.7 days;
// compare ticks by signed difference, as currentStep does.
uint32_t tickCount() {
    if (driver().fakeClock) return driver().fakeNow;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Under the fake clock a sleep advances time at once instead of blocking, so loops that sleep and
// poll tickCount move forward deterministically.
void sleepMilliseconds(uint32_t ms) {
    if (driver().fakeClock) {
        driver().fakeNow += ms;
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint32_t doubleClickTimeMs() { return driver().doubleClickMs; }

// A script, when set, hides the X server completely; with neither a script nor X, or if the
// pointer query fails, no input is reported.
int32_t inputState() {
    if (driver().scripted) {
        const testing::InputStep* step = currentStep();
        return step ? step->input : 0;
    }
#ifdef PLUG_HAVE_X11
    int32_t input = 0;
    Point screen;
    if (x11::queryPointer(input, screen)) return input;
#endif
    return 0;
}

Point cursorScreenPosition() {
    if (driver().scripted) {
        const testing::InputStep* step = currentStep();
        return step ? step->screen : Point();
    }
#ifdef PLUG_HAVE_X11
    int32_t input = 0;
    Point screen;
    if (x11::queryPointer(input, screen)) return screen;
#endif
    return Point();
}

// The test override can only force swapped buttons; false falls through to the X setting.
bool mouseButtonsSwapped() {
    if (driver().swapped) return true;
#ifdef PLUG_HAVE_X11
    return x11::buttonsSwapped();
#else
    return false;
#endif
}

// Headless windows are served before X, and each call paints at most one window.
void dispatchOnePendingPaint() {
    if (HeadlessWindow* w = HeadlessWindow::firstWithPendingPaint()) {
        w->paintPending();
        return;
    }
#ifdef PLUG_HAVE_X11
    x11::dispatchOnePaint();
#endif
}

// Nothing to start on Linux; drag and drop goes through the window itself.
OleScope::OleScope() = default;
OleScope::~OleScope() = default;

// Null tables are ignored. Tables are searched in registration order, so the first table holding
// an id wins.
void registerEmbeddedResources(const EmbeddedResourceTable* table) {
    if (table) driver().tables.push_back(table);
}

const EmbeddedResource* findEmbeddedResource(int32_t id) {
    for (const EmbeddedResourceTable* table : driver().tables) {
        for (int32_t i = 0; i < table->count; ++i) {
            if (table->items[i].id == id) return &table->items[i];
        }
    }
    return nullptr;
}

// Answers the first non-empty version among the tables, or an empty string.
const char* embeddedFileVersion() {
    for (const EmbeddedResourceTable* table : driver().tables) {
        if (table->fileVersion && *table->fileVersion) return table->fileVersion;
    }
    return "";
}

const char* embeddedLegalNotice() {
    for (const EmbeddedResourceTable* table : driver().tables) {
        if (table->legalNotice && *table->legalNotice) return table->legalNotice;
    }
    return "";
}

void moduleFileVersion(char* text, size_t capacity) { copyBounded(text, capacity, embeddedFileVersion()); }
void moduleLegalNotice(char* text, size_t capacity) { copyBounded(text, capacity, embeddedLegalNotice()); }

std::unique_ptr<Image> loadImage(int32_t id) {
    const EmbeddedResource* resource = findEmbeddedResource(id);
    if (!resource) return nullptr;
    return decodeBmp(resource->data, resource->size);
}

// A parent counts as headless when a HeadlessHost in this process registered it, or when the
// environment variable holds its address in hex and the whole value parses. Only then is the
// pointer dereferenced and its magic and version checked.
bool isHeadlessParent(const void* parent) {
    if (!parent) return false;
    bool announced = std::find(driver().localParents.begin(), driver().localParents.end(), parent) !=
                     driver().localParents.end();
    if (!announced) {
        const char* value = std::getenv(kHeadlessParentVariable);
        if (!value || !*value) return false;
        char* end = nullptr;
        const unsigned long long address = std::strtoull(value, &end, 16);
        announced = end != value && *end == '\0' && address == reinterpret_cast<uintptr_t>(parent);
    }
    if (!announced) return false;
    const auto* record = static_cast<const HeadlessParent*>(parent);
    return record->magic == kHeadlessMagic && record->version == kHeadlessVersion;
}

std::unique_ptr<NativeWindow> createChildWindow(void* parent, int32_t width, int32_t height,
                                                WindowHandler* handler) {
    // Sizes outside 1..kMaxSide are refused before any window is created.
    if (width <= 0 || height <= 0 || width > SoftImage::kMaxSide || height > SoftImage::kMaxSide) return nullptr;
    if (isHeadlessParent(parent)) {
        return std::make_unique<HeadlessWindow>(width, height, handler, static_cast<HeadlessParent*>(parent),
                                                driver().headlessOrigin);
    }
#ifdef PLUG_HAVE_X11
    // An X window is created only for a non-null parent that is not headless.
    if (parent) return x11::createWindow(parent, width, height, handler);
#endif
    return nullptr;
}

namespace testing {

void useFakeClock(uint32_t startMs) {
    driver().fakeClock = true;
    driver().fakeNow = startMs;
}
void useRealClock() { driver().fakeClock = false; }
// Adds to fakeNow even while the real clock runs, but useFakeClock later resets fakeNow to its
// start value.
void advanceClock(uint32_t ms) { driver().fakeNow += ms; }
bool fakeClockRunning() { return driver().fakeClock; }

// The steps are copied, and they override X input until clearInputScript.
void setInputScript(const std::vector<InputStep>& steps) {
    driver().script = steps;
    driver().scripted = true;
}
void clearInputScript() {
    driver().script.clear();
    driver().scripted = false;
}
void setButtonsSwapped(bool swapped) { driver().swapped = swapped; }
void setDoubleClickTime(uint32_t ms) { driver().doubleClickMs = ms; }
void setHeadlessOrigin(Point origin) { driver().headlessOrigin = origin; }

// Zeroing leaves the gesture and window pointers null, so gesture() does nothing until they are
// set.
HeadlessHost::HeadlessHost() {
    std::memset(&parent_, 0, sizeof parent_);
    parent_.magic = kHeadlessMagic;
    parent_.version = kHeadlessVersion;
    driver().localParents.push_back(&parent_);
}

// Unregistering stops isHeadlessParent from accepting this record through the local list.
HeadlessHost::~HeadlessHost() {
    auto& parents = driver().localParents;
    parents.erase(std::remove(parents.begin(), parents.end(), &parent_), parents.end());
}

bool HeadlessHost::pump() { return window() && window()->paintPending(); }

// A press at time 0, then a release (input 0) at the same point after holdMs.
void HeadlessHost::click(Point p, int32_t input, uint32_t holdMs) {
    gesture({{0, p.h, p.v, input}, {holdMs, p.h, p.v, 0}});
}

void HeadlessHost::gesture(const std::vector<HeadlessStep>& steps, const std::vector<int32_t>& menuCommands) {
    // Does nothing without a gesture handler, a window or any steps.
    if (!parent_.gesture || !parent_.window || steps.empty()) return;
    parent_.gesture(parent_.window, steps.data(), static_cast<int32_t>(steps.size()), menuCommands.data(),
                    static_cast<int32_t>(menuCommands.size()));
}

}  // namespace testing

}  // namespace plug::platform
