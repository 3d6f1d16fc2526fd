#include "shell/PluginEntry.h"
#include "tests/toolkit/TestSupport.h"

namespace {
plug::EffectBase* createTestEffect(plug::HostCallback) { return new plug::test::TestEffect(); }
}  // namespace

// The shell's entry code is linked in with the effect base; this suite never calls it.
const plug::PluginFactory plug::kPluginFactory = {&createTestEffect, true};
