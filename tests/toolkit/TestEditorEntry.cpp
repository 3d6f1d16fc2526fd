/*
 * Supplies the plug-in factory, which creates the toolkit test effect with the host's callback.
 */
#include "shell/PluginEntry.h"
#include "tests/toolkit/TestEditor.h"

namespace {
plug::EffectBase* createToolkitTest(plug::HostCallback callback) { return new plug::test::ToolkitTestEffect(callback); }
}  // namespace

const plug::PluginFactory plug::kPluginFactory = {&createToolkitTest, true};
