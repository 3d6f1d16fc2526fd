/*
 * Registers the overdrive factory, which builds an OverdriveEffect tied to the editor's attach
 * function, or null when memory runs out.
 */
#include <new>

#include "overdrive/OverdriveEditor.h"
#include "overdrive/OverdriveEffect.h"
#include "shell/PluginEntry.h"

namespace {

plug::EffectBase* createOverdrive(plug::HostCallback callback) {
    return new (std::nothrow) plug::OverdriveEffect(callback, &plug::OverdriveEditor::attachTo);
}

}  // namespace

const plug::PluginFactory plug::kPluginFactory = {&createOverdrive, true};
