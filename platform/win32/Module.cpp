#include "platform/Module.h"

#include <windows.h>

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
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&moduleHandle), &module);
        return module;
    }
    return gModuleInstance;
}

std::string moduleFolder() {
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(moduleHandle()), path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    std::string s(path, n);
    const auto slash = s.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".\\") : s.substr(0, slash + 1);
}

char pathSeparator() { return '\\'; }

}  // namespace plug::platform
