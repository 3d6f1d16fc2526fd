#include <new>

#include "overdrive/OverdriveEffect.h"
#include "shell/PluginEntry.h"

namespace {

plug::EffectBase* createOverdrive(plug::HostCallback callback) {
    return new (std::nothrow) plug::OverdriveEffect(callback);
}

}  // namespace

const plug::PluginFactory plug::kPluginFactory = {&createOverdrive, true};
