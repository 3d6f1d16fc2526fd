/*
 * Thin wrappers over Win32 for the toolkit's system queries: time, live key and button state,
 * cursor position, button swapping and one pending paint. OleScope pairs OLE start-up and
 * shut-down on a single thread. The remaining functions read strings from this module's version
 * resource: the language and code page pair is read first, then used to build the path to the
 * named string.
 */
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Module.h"
#include "platform/win32/WideText.h"
#include "toolkit/platform/System.h"

namespace plug::platform {

// Milliseconds since the system started; the value wraps after about 49.7 days.
uint32_t tickCount() { return GetTickCount(); }
void sleepMilliseconds(uint32_t ms) { Sleep(ms); }
uint32_t doubleClickTimeMs() { return GetDoubleClickTime(); }

// The high bit of GetAsyncKeyState is the key's state at this moment, whatever is still in the
// queue. For mouse buttons it reports the physical buttons, hence the kPhysical bits.
int32_t inputState() {
    auto down = [](int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; };
    int32_t state = 0;
    if (down(VK_LBUTTON)) state |= kPhysicalLeft;
    if (down(VK_MBUTTON)) state |= kPhysicalMiddle;
    if (down(VK_RBUTTON)) state |= kPhysicalRight;
    if (down(VK_SHIFT)) state |= kInputShift;
    if (down(VK_CONTROL)) state |= kInputControl;
    if (down(VK_MENU)) state |= kInputAlt;
    return state;
}

Point cursorScreenPosition() {
    POINT p{};
    GetCursorPos(&p);
    return Point(p.x, p.y);
}

bool mouseButtonsSwapped() { return GetSystemMetrics(SM_SWAPBUTTON) != 0; }

// Dispatches at most one WM_PAINT for any window of this thread; all other messages stay queued.
void dispatchOnePendingPaint() {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&msg);
}

OleScope::OleScope() {
    const HRESULT result = OleInitialize(nullptr);
    // S_FALSE (already started on this thread) also needs its matching shut-down.
    active_ = SUCCEEDED(result);
    // OleUninitialize must run on the initializing thread, so a destructor on any other thread
    // skips it.
    thread_ = GetCurrentThreadId();
}

OleScope::~OleScope() {
    if (active_ && GetCurrentThreadId() == thread_) OleUninitialize();
}

namespace {

void versionString(const char* name, char* text, size_t capacity) {
    if (!text || capacity == 0) return;
    // Empty first, so that every early return leaves an empty string.
    text[0] = '\0';
    // The module is found by its UTF-16 path; the block read is the same
    // whichever call reads it, and the queries below answer system code page text.
    const std::string path = moduleFilePath(static_cast<HMODULE>(moduleHandle()));
    if (path.empty()) return;
    const std::wstring widePath = wideText(path);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(widePath.c_str(), &handle);
    if (size == 0) return;
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(widePath.c_str(), 0, size, data.data())) return;
    WORD* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        length < 4 || !translation) {
        return;
    }
    // The first translation pair is the language, then the code page: 0x0409 and 0x04B0 give the
    // query key 040904b0.
    const unsigned long code = static_cast<unsigned long>(translation[0]) << 16 | translation[1];
    char query[64];
    std::snprintf(query, sizeof query, "\\StringFileInfo\\%08lx\\%s", code, name);
    char* value = nullptr;
    if (!VerQueryValueA(data.data(), query, reinterpret_cast<void**>(&value), &length) || !value) return;
    // Truncated to capacity and always terminated.
    std::snprintf(text, capacity, "%s", value);
}

}  // namespace

// The version strings are looked up by the names "FileVersion" and "LegalCopyright"; an empty
// result means that string or the resource wasn't found.
void moduleFileVersion(char* text, size_t capacity) { versionString("FileVersion", text, capacity); }
void moduleLegalNotice(char* text, size_t capacity) { versionString("LegalCopyright", text, capacity); }

}  // namespace plug::platform
