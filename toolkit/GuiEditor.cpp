#include "toolkit/GuiEditor.h"

#include "shell/EffectBase.h"
#include "toolkit/EditorFrame.h"

namespace plug {

namespace {
// Pause of a tracking call that does not idle.
constexpr uint32_t kTrackingSleepMs = 4;
// The editor idles when the next idle time is at most this far away...
constexpr uint32_t kIdleSlackMs = 50;
// ...and then waits this long for the next one.
constexpr uint32_t kIdleIntervalMs = 100;
}  // namespace

GuiEditor::GuiEditor(EffectBase* effect)
    : EditorCore(effect), nextIdleTime_(platform::tickCount()), alive_(std::make_shared<bool>(true)) {}

GuiEditor::~GuiEditor() {
    *alive_ = false;
    destroyFrame();
}

int32_t GuiEditor::viewRect(ViewRect** rectOut) {
    if (!rectOut) return 0;
    *rectOut = &rect_;
    return 1;
}

int32_t GuiEditor::openView(void* parentWindow) {
    requestRefresh();
    parentWindow_ = parentWindow;
    return 0;
}

void GuiEditor::idleTick() {
    if (insideIdle_) return;
    EditorCore::idleTick();
    if (frame_) frame_->idle();
}

int32_t GuiEditor::keyPressed(const KeyRecord& key) { return frame_ ? frame_->handleKeyDown(key) : -1; }
int32_t GuiEditor::keyReleased(const KeyRecord& key) { return frame_ ? frame_->handleKeyUp(key) : -1; }

int32_t GuiEditor::chooseKnobMode(int32_t mode) {
    EditorFrame::setKnobMode(mode);
    return 1;
}

bool GuiEditor::wheelTurned(float distance) {
    return frame_ ? frame_->handleWheel(nullptr, Point(0, 0), distance) : false;
}

void GuiEditor::parameterChanged(int32_t, float) { requestRefresh(); }

void GuiEditor::redrawAll(int32_t) {
    if (frame_) frame_->redrawWidget(nullptr);
}

void GuiEditor::idleWhileTracking() {
    // What the drag changed reaches the screen at every step, not only at the idle.
    if (frame_) frame_->showChanges();
    uint32_t now = platform::tickCount();
    // Wrap-safe comparisons of the millisecond counter.
    if (static_cast<int32_t>(now - nextIdleTime_) < 0) {
        platform::sleepMilliseconds(kTrackingSleepMs);
        now += kTrackingSleepMs;
        if (static_cast<int32_t>(nextIdleTime_ - now) > static_cast<int32_t>(kIdleSlackMs)) return;
    }
    idleTick();
    platform::dispatchOnePendingPaint();
    nextIdleTime_ = now + kIdleIntervalMs;
    const std::shared_ptr<bool> alive = alive_;
    insideIdle_ = true;
    if (effect_) effect_->hostIdle();
    if (*alive) insideIdle_ = false;
}

bool GuiEditor::createFrame(void* parentWindow) {
    destroyFrame();
    const Rect size(rect_.left, rect_.top, rect_.right, rect_.bottom);
    auto* frame = new EditorFrame(size, parentWindow, this);
    if (!frame->isOpen()) {
        frame->destroy();
        return false;
    }
    frame_ = frame;
    return true;
}

void GuiEditor::destroyFrame() {
    EditorFrame* frame = frame_;
    frame_ = nullptr;
    if (frame) frame->destroy();
}

}  // namespace plug
