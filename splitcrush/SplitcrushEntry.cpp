/*
 * Gives the plug-in shell a factory that builds the effect with SplitcrushEditor::attachTo as its
 * editor maker, answering null when allocation fails.
 */
#include <new>

#include "shell/PluginEntry.h"
#include "splitcrush/SplitcrushEditor.h"
#include "splitcrush/SplitcrushEffect.h"

namespace plug {

namespace {

EffectBase* createSplitcrush(HostCallback callback) {
    return new (std::nothrow) SplitcrushEffect(callback, &SplitcrushEditor::attachTo);
}

}  // namespace

const PluginFactory kPluginFactory = {&createSplitcrush, true};

}  // namespace plug
