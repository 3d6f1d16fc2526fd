// Fixture of the widget suites: an open editor frame in a headless window,
// the fake clock, scripted mouse sessions and plain-colour pictures.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/toolkit/TestSupport.h"
#include "toolkit/Picture.h"
#include "toolkit/platform/soft/SoftImage.h"
#include "toolkit/platform/soft/TestDriver.h"

namespace plug::test {

class WidgetFrameEditor : public GuiEditor {
public:
    explicit WidgetFrameEditor(EffectBase* effect) : GuiEditor(effect) { rect_ = ViewRect{0, 0, 300, 400}; }
    int32_t openView(void* parent) override {
        GuiEditor::openView(parent);
        return createFrame(parent) ? 1 : 0;
    }
    void closeView() override { destroyFrame(); }
};

class WidgetTest : public ::testing::Test {
protected:
    WidgetTest() {
        platform::testing::useFakeClock(20000);
        platform::testing::clearInputScript();
        hostLog() = HostLog();
        effect = new TestEffect();
        editor = new WidgetFrameEditor(effect);
        effect->dispatch(kOpEditorOpen, 0, 0, host.parent(), 0.0f);
        frame = editor->frame();
    }
    ~WidgetTest() override {
        effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
        delete effect;
        platform::testing::clearInputScript();
        EditorFrame::setKnobMode(0);
    }

    // A mouse session: the steps' times are relative to now; the press goes
    // to the first step's position.
    void session(std::vector<platform::testing::InputStep> steps) {
        const uint32_t now = platform::tickCount();
        for (auto& s : steps) s.atMs += now;
        platform::testing::setInputScript(steps);
        host.window()->press(steps.front().screen);
    }
    // A left click at `p` held for `holdMs` with extra modifier bits.
    void click(Point p, int32_t modifiers = 0, uint32_t holdMs = 10) {
        session({{0, p, platform::kPhysicalLeft | modifiers}, {holdMs, p, 0}});
    }
    std::vector<int32_t> begins() const { return hostLog().of(kHostBeginEdit); }
    std::vector<int32_t> ends() const { return hostLog().of(kHostEndEdit); }
    Color pixel(int32_t x, int32_t y) const {
        return platform::unpackPixel(host.window()->image().row(y)[x]);
    }

    platform::testing::HeadlessHost host;
    TestEffect* effect;
    WidgetFrameEditor* editor;
    EditorFrame* frame = nullptr;
    RecordingListener listener;
};

// A picture of one colour (the caller releases its reference).
inline Picture* solidPicture(int32_t width, int32_t height, Color color) {
    return new Picture(1, std::make_unique<platform::SoftImage>(width, height, color));
}

}  // namespace plug::test
