/*
 * Tests GuiEditor and a value widget by sending opcodes through an effect's dispatch to a headless
 * host with a fake clock. Each fixture builds a fresh TestEffect and a SizedEditor whose view
 * rectangle is 300 by 400. It starts the clock at 5000 ms and clears the host log, so idle counts
 * and tick values begin from known numbers. Some tests run with the editor closed and others open
 * it against the host's parent, then close it again.
 */
#include <gtest/gtest.h>

#include "tests/toolkit/TestSupport.h"
#include "toolkit/platform/soft/TestDriver.h"

namespace plug {
namespace {

using test::hostLog;

// Editor with a fixed rectangle. openView returns 1 only when a frame was created, and
// refreshWidgets counts its calls so tests can see which idle ticks actually refresh.
class SizedEditor : public GuiEditor {
public:
    explicit SizedEditor(EffectBase* effect) : GuiEditor(effect) { rect_ = ViewRect{0, 0, 300, 400}; }
    int32_t openView(void* parent) override {
        GuiEditor::openView(parent);
        return createFrame(parent) ? 1 : 0;
    }
    void closeView() override { destroyFrame(); }
    void refreshWidgets() override { ++refreshes; }
    int32_t refreshes = 0;
};

class GuiEditorTest : public ::testing::Test {
protected:
    GuiEditorTest() {
        // The throttle test's arithmetic starts from this 5000 ms, and resetting the host log
        // makes kHostIdle counts start at zero in each test.
        platform::testing::useFakeClock(5000);
        hostLog() = test::HostLog();
        effect = new test::TestEffect();
        editor = new SizedEditor(effect);
    }
    ~GuiEditorTest() override { delete effect; }

    platform::testing::HeadlessHost host;
    test::TestEffect* effect;
    SizedEditor* editor;
};

TEST_F(GuiEditorTest, ViewRectangleIsFourSixteenBitValuesByAddress) {
    EXPECT_TRUE(effect->record()->featureFlags & kFlagHasEditor);
    int16_t* values = nullptr;
    // The rect opcode writes a pointer to four int16 values into the given address; they match
    // rect_ in order. With a null address it answers 0.
    EXPECT_EQ(effect->dispatch(kOpEditorRect, 0, 0, &values, 0.0f), 1);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 0);
    EXPECT_EQ(values[2], 300);
    EXPECT_EQ(values[3], 400);
    EXPECT_EQ(effect->dispatch(kOpEditorRect, 0, 0, nullptr, 0.0f), 0);
}

TEST_F(GuiEditorTest, ClosedEditorAnswersKeysAndWheelNeutrally) {
    // While the editor is closed, key opcodes answer -1, whereas an effect with no editor answers
    // 0. The wheel vendor call answers 0, and redrawAll is exercised with no frame.
    EXPECT_EQ(effect->dispatch(kOpEditorKeyDown, 'a', 0, nullptr, 0.0f), -1);
    EXPECT_EQ(effect->dispatch(kOpEditorKeyUp, 'a', 0, nullptr, 0.0f), -1);
    EXPECT_FALSE(editor->wheelTurned(1.0f));
    EXPECT_EQ(effect->dispatch(kOpVendorCall, fourCharCode("wnDV"), fourCharCode("Whee"), nullptr, 1.0f), 0);
    editor->redrawAll();

    test::TestEffect bare;  // no editor at all
    EXPECT_EQ(bare.dispatch(kOpEditorKeyDown, 'a', 0, nullptr, 0.0f), 0);
}

TEST_F(GuiEditorTest, KnobModeIsProcessWide) {
    // The mode travels in the third dispatch argument and is read back through a static on
    // EditorFrame. Setting it back to 0 keeps later tests unaffected.
    EXPECT_EQ(effect->dispatch(kOpEditorKnobMode, 0, 2, nullptr, 0.0f), 1);
    EXPECT_EQ(EditorFrame::knobMode(), 2);
    EXPECT_EQ(effect->dispatch(kOpEditorKnobMode, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(EditorFrame::knobMode(), 0);
}

TEST_F(GuiEditorTest, ParameterChangeWhileClosedOnlyRequestsARefresh) {
    // A change while closed only sets the flag. The first idle after opening calls refreshWidgets
    // once and clears the flag, so the second idle leaves the count at 1.
    editor->parameterChanged(1, 0.5f);
    EXPECT_TRUE(editor->refreshRequested());
    EXPECT_EQ(editor->refreshes, 0);
    EXPECT_EQ(effect->dispatch(kOpEditorOpen, 0, 0, host.parent(), 0.0f), 1);
    effect->dispatch(kOpEditorIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(editor->refreshes, 1);
    EXPECT_FALSE(editor->refreshRequested());
    effect->dispatch(kOpEditorIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(editor->refreshes, 1);
    effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
    // Closing removes both the frame and the host window.
    EXPECT_EQ(editor->frame(), nullptr);
    EXPECT_EQ(host.window(), nullptr);
}

TEST_F(GuiEditorTest, OpenFailsWithoutAUsableParent) {
    EXPECT_EQ(effect->dispatch(kOpEditorOpen, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(editor->frame(), nullptr);
}

TEST_F(GuiEditorTest, WheelVendorCallReachesTheFrame) {
    ASSERT_EQ(effect->dispatch(kOpEditorOpen, 0, 0, host.parent(), 0.0f), 1);
    auto* bar = new test::BarWidget(Rect(0, 0, 100, 100), nullptr, 1);
    editor->frame()->addWidget(bar);
    // The scripted pointer at (50,50) lies inside the bar's 0..100 rectangle, so the wheel goes to
    // the bar. The float argument 2.0 is the number of steps.
    platform::testing::setInputScript({{0, Point(50, 50), 0}});
    EXPECT_EQ(effect->dispatch(kOpVendorCall, fourCharCode("wnDV"), fourCharCode("Whee"), nullptr, 2.0f), 1);
    EXPECT_EQ(bar->wheels, 1);
    EXPECT_FLOAT_EQ(bar->value(), 0.2f);  // two steps of 0.1
    platform::testing::clearInputScript();
    effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
}

TEST_F(GuiEditorTest, TrackingIdleIsThrottledOnTheClock) {
    // First call: due at once.
    editor->idleWhileTracking();
    EXPECT_EQ(hostLog().of(kHostIdle).size(), 1u);
    EXPECT_EQ(platform::tickCount(), 5000u);
    // A few milliseconds later: sleeps 4 ms and returns without idling.
    platform::testing::advanceClock(3);
    editor->idleWhileTracking();
    EXPECT_EQ(platform::tickCount(), 5007u);
    EXPECT_EQ(hostLog().of(kHostIdle).size(), 1u);
    // Once the next idle time (5100) is at most 50 ms away after the sleep, it idles again.
    platform::testing::advanceClock(5045 - 5007);
    editor->idleWhileTracking();
    EXPECT_EQ(platform::tickCount(), 5049u);
    EXPECT_EQ(hostLog().of(kHostIdle).size(), 1u);
    editor->idleWhileTracking();
    EXPECT_EQ(hostLog().of(kHostIdle).size(), 2u);
    // The next one is due 100 ms after the idling call's own time (5053).
    platform::testing::advanceClock(5153 - 5053);
    // At exactly 5153 the idle is due, so it happens without any sleep and the tick count stays at
    // 5153.
    editor->idleWhileTracking();
    EXPECT_EQ(hostLog().of(kHostIdle).size(), 3u);
    EXPECT_EQ(platform::tickCount(), 5153u);
}

TEST_F(GuiEditorTest, IdleTickDoesNothingWhileTheHostIdles) {
    ASSERT_EQ(effect->dispatch(kOpEditorOpen, 0, 0, host.parent(), 0.0f), 1);
    bool sawInside = false;
    // The hook runs while the host idles. The nested idle opcode is ignored there, so the refresh
    // requested inside stays pending afterwards.
    hostLog().onIdle = [this, &sawInside] {
        sawInside = editor->insideIdle();
        editor->requestRefresh();
        effect->dispatch(kOpEditorIdle, 0, 0, nullptr, 0.0f);
    };
    const int32_t before = editor->refreshes;
    editor->idleWhileTracking();
    EXPECT_TRUE(sawInside);
    EXPECT_FALSE(editor->insideIdle());
    EXPECT_EQ(editor->refreshes, before + 1);  // only the tick before the host's idle
    EXPECT_TRUE(editor->refreshRequested());
    hostLog().onIdle = nullptr;
    effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
}

TEST(ValueWidgetBase, EdgeCases) {
    // drawnValue starts at 1 while value is 0, so a new widget needs a redraw. clampValue pulls
    // 2.0 down to 1. hitTest includes the far corner (30,40) but not (31,40). Releasing the last
    // reference returns 0 and destroys the widget, which the destroyed flag records.
    auto* w = new test::BarWidget(Rect(10, 20, 30, 40), nullptr, 4);
    EXPECT_FLOAT_EQ(w->value(), 0.0f);
    EXPECT_FLOAT_EQ(w->drawnValue(), 1.0f);
    EXPECT_TRUE(w->needsRedraw());
    w->markForRedraw(false);
    EXPECT_FALSE(w->needsRedraw());
    w->setValue(-1.0f);
    w->markForRedraw(true);
    EXPECT_FLOAT_EQ(w->drawnValue(), 0.0f);
    EXPECT_TRUE(w->needsRedraw());
    w->setValue(2.0f);
    EXPECT_FLOAT_EQ(w->value(), 2.0f);
    w->clampValue();
    EXPECT_FLOAT_EQ(w->value(), 1.0f);
    EXPECT_TRUE(w->hitTest(Point(30, 40)));
    EXPECT_FALSE(w->hitTest(Point(31, 40)));
    EXPECT_FALSE(w->keepResponsive());  // no frame
    EXPECT_EQ(w->editorOf(), nullptr);
    bool destroyed = false;
    w->destroyed = &destroyed;
    EXPECT_EQ(w->releaseRef(), 0);
    EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace plug
