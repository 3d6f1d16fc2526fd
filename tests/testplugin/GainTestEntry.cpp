/*
 * Gives the shell a factory that creates a new GainTestEffect with the host's callback.
 */
#include "shell/PluginEntry.h"
#include "tests/testplugin/GainTestEffect.h"

namespace {
plug::EffectBase* createGainTest(plug::HostCallback callback) { return new plug::GainTestEffect(callback); }
}  // namespace

const plug::PluginFactory plug::kPluginFactory = {&createGainTest, true};
