/*
 * Supplies default editor behaviour: no view rectangle, unhandled keys, and a refresh flag that is
 * set from any thread and drained by idleTick on the UI thread.
 */
#include "shell/EditorCore.h"

#include "shell/EffectBase.h"

namespace plug {

EditorCore::EditorCore(EffectBase* effect) : effect_(effect) {
    if (effect_) effect_->attachEditor(this);
}

int32_t EditorCore::viewRect(ViewRect** rectOut) {
    if (rectOut) *rectOut = nullptr;
    return 0;
}

int32_t EditorCore::openView(void* parentWindow) {
    parentWindow_ = parentWindow;
    return 0;
}

void EditorCore::idleTick() {
    // The exchange reads and clears the flag in one step, so a request that arrives meanwhile
    // survives for the next tick.
    if (refreshRequested_.exchange(false, std::memory_order_acq_rel)) refreshWidgets();
}

int32_t EditorCore::keyPressed(const KeyRecord&) { return -1; }
int32_t EditorCore::keyReleased(const KeyRecord&) { return -1; }
int32_t EditorCore::chooseKnobMode(int32_t) { return 0; }
bool EditorCore::wheelTurned(float) { return false; }
void EditorCore::parameterChanged(int32_t, float) { requestRefresh(); }

}  // namespace plug
