/*
 * Finds the loaded object holding this code by asking dladdr about a local function's address, and
 * gives its base address or its folder ending in a slash.
 */
#include "platform/Module.h"

#include <dlfcn.h>

namespace plug::platform {

namespace {
// Any address inside this module identifies it to dladdr.
void addressMarker() {}
}  // namespace

void* moduleHandle() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&addressMarker), &info) == 0) return nullptr;
    return info.dli_fbase;
}

std::string moduleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&addressMarker), &info) == 0 || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    const auto slash = path.find_last_of('/');
    // A file name with no slash gives the current folder as "./".
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

char pathSeparator() { return '/'; }

}  // namespace plug::platform
