#include "shell/PluginEntry.h"
#include "splitcrush/SplitcrushEffect.h"

namespace {
plug::EffectBase* createSplitcrush(plug::HostCallback callback) { return new plug::SplitcrushEffect(callback); }
}  // namespace

const plug::PluginFactory plug::kPluginFactory = {&createSplitcrush, true};
