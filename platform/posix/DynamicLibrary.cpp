#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace plug::platform {

bool DynamicLibrary::open(const std::string& path, std::string& error) {
    close();
    // A bare file name would make dlopen search the system paths; keep it local.
    const std::string target = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* message = dlerror();
        error = message ? message : "cannot load library";
        return false;
    }
    return true;
}

void* DynamicLibrary::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

void DynamicLibrary::close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

}  // namespace plug::platform
