// System services the toolkit needs: time, the pointer and modifier keys,
// message dispatch and the per-thread OLE services.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/Point.h"

namespace plug::platform {

// Physical input state: 1 left button, 2 middle, 4 right (as the hardware
// reports them, before any swap), 8 Shift, 16 Control, 32 Alt.
enum InputBit : int32_t {
    kPhysicalLeft = 1,
    kPhysicalMiddle = 2,
    kPhysicalRight = 4,
    kInputShift = 8,
    kInputControl = 16,
    kInputAlt = 32,
};

// Millisecond tick count (wraps around like the native counter).
uint32_t tickCount();
void sleepMilliseconds(uint32_t ms);
// The system's double-click time in milliseconds.
uint32_t doubleClickTimeMs();

// Asynchronous state of the buttons and modifier keys.
int32_t inputState();
Point cursorScreenPosition();
// Whether the user has swapped the left and right mouse buttons.
bool mouseButtonsSwapped();

// Takes at most one pending paint request of this thread and handles it.
void dispatchOnePendingPaint();

// Per-thread OLE start-up: shut down on the thread that started it, and only
// when the start-up succeeded.
class OleScope {
public:
    OleScope();
    ~OleScope();
    OleScope(const OleScope&) = delete;
    OleScope& operator=(const OleScope&) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
    uintptr_t thread_ = 0;
};

// Version texts of the plug-in's own module (empty when it has none).
// `capacity` includes the terminator; the text is cut to fit.
void moduleFileVersion(char* text, size_t capacity);
void moduleLegalNotice(char* text, size_t capacity);

}  // namespace plug::platform
