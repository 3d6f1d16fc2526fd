// What the exported `main` does. Kept apart from the trampolines so that code
// which only constructs effects (tests, tools) needs no plug-in factory.
#include "shell/EffectBase.h"
#include "shell/PluginEntry.h"

namespace plug {

PluginRecord* pluginMain(HostCallback callback, const PluginFactory& factory) {
    if (!callback || !factory.create) return nullptr;
    if (callback(nullptr, kHostVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    EffectBase* effect = nullptr;
    try {
        effect = factory.create(callback);
        if (effect && factory.callsInitialize && !effect->initialize()) {
            delete effect;
            effect = nullptr;
        }
    } catch (...) {
        delete effect;
        return nullptr;
    }
    return effect ? effect->record() : nullptr;
}

}  // namespace plug

extern "C" plug::PluginRecord* plugShellMain(plug::HostCallback callback) {
    return plug::pluginMain(callback, plug::kPluginFactory);
}
