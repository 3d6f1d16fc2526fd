// Test control of the soft backend: a fake millisecond clock that sleeping
// advances, a timeline of scripted mouse and modifier states read as the
// system's input state, and a host for headless editor windows. The toolkit's
// polling loops thus run synchronously and deterministically in tests.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/Point.h"
#include "toolkit/platform/HeadlessParent.h"
#include "toolkit/platform/System.h"
#include "toolkit/platform/soft/HeadlessWindow.h"

namespace plug::platform::testing {

void useFakeClock(uint32_t startMs);
void useRealClock();
void advanceClock(uint32_t ms);
bool fakeClockRunning();

// The input from `atMs` of the clock on: screen position and InputBit state.
struct InputStep {
    uint32_t atMs;
    Point screen;
    int32_t input;
};
// Replaces the timeline; the state before the first step is "nothing pressed at (0, 0)".
void setInputScript(const std::vector<InputStep>& steps);
void clearInputScript();
void setButtonsSwapped(bool swapped);
// The system's double-click time the toolkit reads.
void setDoubleClickTime(uint32_t ms);
// Screen position given to headless windows created from now on.
void setHeadlessOrigin(Point origin);

// A headless parent for in-process editors.
class HeadlessHost {
public:
    HeadlessHost();
    ~HeadlessHost();
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    void* parent() { return &parent_; }
    // The editor window while it exists.
    HeadlessWindow* window() const { return static_cast<HeadlessWindow*>(parent_.window); }
    // Paints what is pending; answers whether anything was painted.
    bool pump();
    // Presses at a window point with the given input held for holdMs, then releases.
    void click(Point p, int32_t input, uint32_t holdMs);
    // Plays a gesture through the parent, as a headless host does.
    void gesture(const std::vector<HeadlessStep>& steps, const std::vector<int32_t>& menuCommands = {});

private:
    HeadlessParent parent_;
};

}  // namespace plug::platform::testing
