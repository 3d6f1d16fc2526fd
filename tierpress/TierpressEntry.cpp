#include <new>

#include "shell/PluginEntry.h"
#include "tierpress/TierpressEffect.h"
#ifdef PLUG_TIERPRESS_EDITOR
#include "tierpress/TierpressEditor.h"
#endif

namespace plug {

namespace {

#ifdef PLUG_TIERPRESS_EDITOR
constexpr TierpressEffect::EditorMaker kEditorMaker = &TierpressEditor::attachTo;
#else
// A build without the GUI toolkit: the plug-in has no editor.
constexpr TierpressEffect::EditorMaker kEditorMaker = nullptr;
#endif

EffectBase* createTierpress(HostCallback callback) { return new (std::nothrow) TierpressEffect(callback, kEditorMaker); }

}  // namespace

const PluginFactory kPluginFactory = {&createTierpress, true};

}  // namespace plug
