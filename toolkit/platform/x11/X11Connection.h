// What the popup menu windows share with the editor windows: the module's one
// X connection, the editor windows' event handling and painting, and image
// transfer. Used only inside the X11 backend.
#pragma once

// The toolkit's headers come first: Xlib defines macros with some of their names.
#include "toolkit/Rect.h"
#include "toolkit/platform/NativeWindow.h"
#include "toolkit/platform/soft/SoftImage.h"

#include <X11/Xlib.h>

namespace plug::platform::x11 {

// The connection while any editor window is open, else null.
Display* sharedDisplay();
// The X window of a live editor window, 0 for any other window.
Window windowId(const NativeWindow& window);
// Handles an event of an editor window; false when it belongs to none.
bool handleWindowEvent(const XEvent& event);
// Paints the first editor window with a pending paint; false when none had one.
bool paintOnePending();
// Copies an area of the image to the drawable (displays of 24 bits and more).
void putImage(Display* display, Drawable target, GC gc, const SoftImage& image, const Rect& area);

}  // namespace plug::platform::x11
