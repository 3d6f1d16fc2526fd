// The editor window's drop target: takes text and file names dropped on the
// window and hands them to its handler.
#pragma once

#include <windows.h>
#include <ole2.h>

#include "toolkit/platform/NativeWindow.h"

namespace plug::platform {

// A new drop target for `hwnd` with one reference held by the caller. It
// answers "copy" to every drag it accepts (a "move" would let the drag source
// delete the user's files), passes dropped text with its size, and replaces
// dropped shortcuts by their targets' paths.
IDropTarget* createDropTarget(HWND hwnd, WindowHandler* handler);

}  // namespace plug::platform
