#include "ferrotone/FerrotoneEffect.h"
#include "shell/PluginEntry.h"

namespace plug {

namespace {

EffectBase* createFerrotone(HostCallback callback) { return new FerrotoneEffect(callback); }

}  // namespace

const PluginFactory kPluginFactory = {&createFerrotone, true};

}  // namespace plug
