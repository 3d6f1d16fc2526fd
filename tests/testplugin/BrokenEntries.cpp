// Libraries that look like plug-ins but are not usable: built with the
// NULL_MAIN definition, `main` answers no record; with NULL_DISPATCH it answers
// a record whose dispatcher entry is null; without either the library has no
// `main` at all (it is built without the shell's entry file). With
// CRASH_ON_LOAD `main` crashes the host that calls it.
#if defined(CRASH_ON_LOAD)
#include <csignal>

#include "shell/PluginEntry.h"

namespace {
plug::EffectBase* crash(plug::HostCallback) {
    std::raise(SIGSEGV);
    return nullptr;
}
}  // namespace

const plug::PluginFactory plug::kPluginFactory = {&crash, true};
#elif defined(NULL_MAIN)
#include "shell/PluginEntry.h"

namespace {
plug::EffectBase* createNothing(plug::HostCallback) { return nullptr; }
}  // namespace

const plug::PluginFactory plug::kPluginFactory = {&createNothing, true};
#elif defined(NULL_DISPATCH)
#include "shell/PluginEntry.h"
#include "tests/testplugin/GainTestEffect.h"

namespace {
plug::EffectBase* createWithoutDispatcher(plug::HostCallback callback) {
    // Lives as long as the library: without a dispatcher no host can close it.
    static plug::GainTestEffect effect(callback);
    effect.record()->dispatchEntry = nullptr;
    return &effect;
}
}  // namespace

const plug::PluginFactory plug::kPluginFactory = {&createWithoutDispatcher, false};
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
