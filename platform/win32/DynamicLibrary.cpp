/*
 * Wraps a Windows DLL handle. open releases any library already held before loading. symbol
 * returns null when nothing is loaded. close frees the handle and resets it, so calling it twice
 * does no harm.
 */
#include "platform/DynamicLibrary.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace plug::platform {

bool DynamicLibrary::open(const std::string& path, std::string& error) {
    close();
    // Search the library's own folder for its dependencies, never the current one first.
    handle_ = LoadLibraryExW(wideText(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!handle_) {
        error = "cannot load library (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

void* DynamicLibrary::symbol(const char* name) const {
    return handle_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)) : nullptr;
}

void DynamicLibrary::close() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

}  // namespace plug::platform
