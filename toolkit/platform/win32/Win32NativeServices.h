// What the editor window's procedure asks of the native services.
#pragma once

#include <windows.h>

namespace plug::platform {

// The colours of an open text edit: sets the text and background colours on
// `dc` and answers the edit's background brush, or null when `edit` is not
// one of ours.
HBRUSH textEditColours(HWND edit, HDC dc);

// Owner-drawn items of the popup menu being tracked: answer false for
// anything else (the window's default handling then applies).
bool measureMenuItem(MEASUREITEMSTRUCT* item);
bool drawMenuItem(const DRAWITEMSTRUCT* item);

}  // namespace plug::platform
