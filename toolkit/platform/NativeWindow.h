// The editor's native child window: created inside the host's window, painted
// on request, reporting clicks, drops and its destruction to a handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "toolkit/Point.h"
#include "toolkit/Rect.h"
#include "toolkit/platform/Surface.h"

namespace plug::platform {

// Receives what happens to a window; every call comes on the UI thread.
class WindowHandler {
public:
    virtual ~WindowHandler() = default;
    // The update area must be drawn on `surface`.
    virtual void onPaint(Surface& surface, const Rect& update) = 0;
    // A left, middle or right button went down at `p` (window coordinates);
    // `input` is the state the event carried (InputBit, the pressed button
    // included), which holds even when the button is up again by now.
    virtual void onMouseDown(Point p, int32_t input) = 0;
    // The wheel turned by `distance` notches (positive away from the user or
    // to the right) with the pointer at `p`. Answer whether it was taken.
    virtual bool onWheel(Point, float, int32_t) { return false; }
    // The native window is gone; nothing may be drawn into it any more.
    virtual void onDestroyed() = 0;
    // Dropped file names (each terminated, at most kMaxDropPath bytes) or text
    // of `size` bytes that need not be terminated. Answer whether it was taken.
    virtual bool onDropFiles(const char* const* names, int32_t count, Point p) = 0;
    virtual bool onDropText(const char* text, size_t size, Point p) = 0;
};

// Longest dropped path, terminator included.
constexpr size_t kMaxDropPath = 1025;

enum CursorShape : int32_t {
    kCursorStandard = 0,
    kCursorWait = 1,
    kCursorResizeHorizontal = 2,
    kCursorResizeVertical = 3,
    kCursorMove = 4,
    kCursorResizeNeSw = 5,
    kCursorResizeNwSe = 6,
};

class NativeWindow {
public:
    // Destroys the native window (the handler hears onDestroyed first).
    virtual ~NativeWindow() = default;

    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    // A surface that draws straight into the window; released when destroyed.
    virtual std::unique_ptr<Surface> acquireSurface() = 0;
    // Top-left corner of the window in screen coordinates.
    virtual Point screenOrigin() const = 0;
    // Asks for a paint of the area (the whole window when null).
    virtual void invalidate(const Rect* area) = 0;
    // Standard cursor for 0, the shapes above otherwise; other values change nothing.
    virtual void setCursorShape(int32_t shape) = 0;
    // Resizes the window itself.
    virtual bool resize(int32_t width, int32_t height) = 0;
    // Resizes the window and enlarges its ancestors to fit (when the host
    // cannot resize its own window).
    virtual void resizeWithAncestors(int32_t width, int32_t height) = 0;
    // Handles queued native events (live windows that are not driven by a host message loop).
    virtual void processEvents() {}
    virtual void* nativeHandle() const = 0;
    // The drop target was registered for this window.
    virtual bool acceptsDrops() const { return false; }
};

// Creates a visible child window of `parent`; null when it cannot be made.
// The handler must outlive the window.
std::unique_ptr<NativeWindow> createChildWindow(void* parent, int32_t width, int32_t height, WindowHandler* handler);

}  // namespace plug::platform
