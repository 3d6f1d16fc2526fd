// Live editor windows on an X server: a child window of the host's window
// (its id is the parent handle) showing the soft backend's image.
#pragma once

#include <cstdint>
#include <memory>

#include "toolkit/Point.h"
#include "toolkit/platform/NativeWindow.h"

namespace plug::platform::x11 {

// Null when no X server can be reached or the parent is not a window.
std::unique_ptr<NativeWindow> createWindow(void* parent, int32_t width, int32_t height, WindowHandler* handler);

// Input state (InputBit) and pointer position; false while no window is open.
bool queryPointer(int32_t& input, Point& screen);
bool buttonsSwapped();
// Handles at most one pending paint of the editor windows.
void dispatchOnePaint();

}  // namespace plug::platform::x11
