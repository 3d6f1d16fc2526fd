#include "platform/Module.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace {
HINSTANCE gModuleInstance = nullptr;
}  // namespace

// The load notification keeps the module handle for resource loading and
// always reports success.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) gModuleInstance = instance;
    return TRUE;
}

namespace plug::platform {

void* moduleHandle() {
    if (!gModuleInstance) {
        // Executables (tests, tools) have no DllMain call; ask for the module
        // that contains this function instead.
        HMODULE module = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&moduleHandle), &module);
        return module;
    }
    return gModuleInstance;
}

std::string moduleFolder() {
    const std::string s = moduleFilePath(static_cast<HMODULE>(moduleHandle()));
    if (s.empty()) return {};
    const auto slash = s.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".\\") : s.substr(0, slash + 1);
}

char pathSeparator() { return '\\'; }

}  // namespace plug::platform
