#include <new>

#include "padrack/Padrack.h"
#include "padrack/PadrackEditor.h"
#include "shell/PluginEntry.h"

namespace plug {

namespace {
// The constructor does all set-up, the editor included; no initialize step follows.
EffectBase* createPadrack(HostCallback callback) {
    return new (std::nothrow) Padrack(callback, &PadrackEditor::attachTo);
}
}  // namespace

const PluginFactory kPluginFactory = {&createPadrack, false};

}  // namespace plug
