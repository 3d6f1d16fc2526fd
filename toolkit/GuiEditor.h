// Editor base bound to the GUI toolkit: keeps the EditorFrame while open,
// forwards keys and the wheel to it, runs its idle work and offers the
// throttled idle that widgets call while they track the mouse.
#pragma once

#include <cstdint>
#include <memory>

#include "shell/EditorCore.h"
#include "toolkit/platform/System.h"

namespace plug {

class EditorFrame;

class GuiEditor : public EditorCore {
public:
    // UI thread.
    explicit GuiEditor(EffectBase* effect);
    ~GuiEditor() override;

    int32_t viewRect(ViewRect** rectOut) override;
    int32_t openView(void* parentWindow) override;
    void closeView() override {}
    void idleTick() override;
    int32_t keyPressed(const KeyRecord& key) override;
    int32_t keyReleased(const KeyRecord& key) override;
    int32_t chooseKnobMode(int32_t mode) override;
    bool wheelTurned(float distance) override;
    void parameterChanged(int32_t index, float value) override;

    // UI thread: redraws every widget of the open frame.
    virtual void redrawAll(int32_t ignored = 0);
    // UI thread, from widgets' tracking loops: yields 4 ms, or at most about
    // every 50-100 ms refreshes the editor, paints once and lets the host idle.
    virtual void idleWhileTracking();

    EditorFrame* frame() const { return frame_; }
    EffectBase* effect() const { return effect_; }
    bool insideIdle() const { return insideIdle_; }

protected:
    // Builds the frame over the view rectangle inside `parentWindow`; answers
    // false (and keeps no frame) when its window cannot be made.
    bool createFrame(void* parentWindow);
    // Destroys the frame and forgets it; safe while a widget of the frame is
    // tracking the mouse (the frame is then deleted once the click unwinds).
    void destroyFrame();

    EditorFrame* frame_ = nullptr;
    uint32_t nextIdleTime_;
    bool insideIdle_ = false;

private:
    platform::OleScope ole_;
    // Shared with running idleWhileTracking calls, which must not touch an
    // editor that the host destroyed during its idle call.
    std::shared_ptr<bool> alive_;
};

}  // namespace plug
