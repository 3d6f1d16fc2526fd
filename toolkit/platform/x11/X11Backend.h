// Live editor windows on an X server: a child window of the host's window
// (its id is the parent handle) showing the soft backend's image.
#pragma once

#include <cstdint>
#include <memory>

#include "toolkit/Point.h"
#include "toolkit/platform/NativeServices.h"
#include "toolkit/platform/NativeWindow.h"

namespace plug::platform {
class SoftDialogPanel;
}

namespace plug::platform::x11 {

// Every operation here runs on the UI thread.

// Null when no X server can be reached or the parent is not a window.
std::unique_ptr<NativeWindow> createWindow(void* parent, int32_t width, int32_t height, WindowHandler* handler);

// Input state (InputBit) and pointer position; false while no window is open.
bool queryPointer(int32_t& input, Point& screen);
bool buttonsSwapped();
// Handles at most one pending paint of the editor windows.
void dispatchOnePaint();

// Whether the window is one of this backend's live windows.
bool isLiveWindow(const NativeWindow& window);

// The soft line editor over a live window takes the keyboard: the window gets
// the input focus and its key presses go to the active SoftTextEdit until the
// focus is released (the focus then returns where it was). Windows of other
// backends are left alone.
void takeKeyboardFocus(NativeWindow& window);
void releaseKeyboardFocus(NativeWindow& window);

// Shows a popup menu at a screen point in windows of its own and tracks it
// modally, keeping the editor windows painted; answers the chosen command or
// -1 when it was dismissed (or could not take the pointer).
int32_t trackPopupMenu(NativeWindow& owner, const MenuItem* items, int32_t count, Point screen,
                       MenuItemPainter* painter);

// Shows the panel centred over the owner in a window of its own and runs it
// modally until it is answered, keeping the editor windows painted; answers
// true when it was confirmed.
bool runDialog(NativeWindow& owner, SoftDialogPanel& panel);

}  // namespace plug::platform::x11
