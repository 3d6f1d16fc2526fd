/*
 * Gives the shell a factory that creates a new ClickTestInstrument with the host's callback on
 * each call.
 */
#include "shell/PluginEntry.h"
#include "tests/testplugin/ClickTestInstrument.h"

namespace {
plug::EffectBase* createClickTest(plug::HostCallback callback) { return new plug::ClickTestInstrument(callback); }
}  // namespace

const plug::PluginFactory plug::kPluginFactory = {&createClickTest, true};
