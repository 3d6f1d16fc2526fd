#include <new>

#include "padrack/Padrack.h"
#include "shell/PluginEntry.h"

namespace plug {

namespace {
// The constructor does all set-up; no initialize step follows.
EffectBase* createPadrack(HostCallback callback) { return new (std::nothrow) Padrack(callback); }
}  // namespace

const PluginFactory kPluginFactory = {&createPadrack, false};

}  // namespace plug
