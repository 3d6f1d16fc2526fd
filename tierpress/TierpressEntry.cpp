#include <new>

#include "shell/PluginEntry.h"
#include "tierpress/TierpressEffect.h"

namespace plug {

namespace {

EffectBase* createTierpress(HostCallback callback) { return new (std::nothrow) TierpressEffect(callback); }

}  // namespace

const PluginFactory kPluginFactory = {&createTierpress, true};

}  // namespace plug
