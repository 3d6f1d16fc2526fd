/*
 * Exports the factory the shell uses to create the saturator with its editor; a failed nothrow
 * allocation yields null.
 */
#include <new>

#include "ferrotone/FerrotoneEditor.h"
#include "ferrotone/FerrotoneEffect.h"
#include "shell/PluginEntry.h"

namespace plug {

namespace {

EffectBase* createFerrotone(HostCallback callback) {
    return new (std::nothrow) FerrotoneEffect(callback, &FerrotoneEditor::attachTo);
}

}  // namespace

const PluginFactory kPluginFactory = {&createFerrotone, true};

}  // namespace plug
