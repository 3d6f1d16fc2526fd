// Libraries that look like plug-ins but are not usable: built with the
// NULL_MAIN definition, `main` answers no record; without it the library has
// no `main` at all (it is built without the shell's entry file).
#ifdef NULL_MAIN
#include "shell/PluginEntry.h"

namespace {
plug::EffectBase* createNothing(plug::HostCallback) { return nullptr; }
}  // namespace

const plug::PluginFactory plug::kPluginFactory = {&createNothing, true};
#else
extern "C"
#ifdef _WIN32
    __declspec(dllexport)
#else
    __attribute__((visibility("default")))
#endif
    int notAPlugin() {
    return 42;
}
#endif
