// What the editor window's procedure asks of the native services.
#pragma once

#include <windows.h>

namespace plug::platform {

// The colours of an open text edit: sets the text and background colours on
// `dc` and answers the edit's background brush, or null when `edit` is not
// one of ours.
HBRUSH textEditColours(HWND edit, HDC dc);

}  // namespace plug::platform
