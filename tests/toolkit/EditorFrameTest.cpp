/*
 * Drives an editor frame through a headless host window, with a fake clock and scripted mouse
 * input. It checks which widget gets a click, wheel turn, key or drop, and how a held press sends
 * the begin and end of edits to the host, through parameter groups when any are defined. It also
 * checks when idle calls draw, resizing, widget removal and cursor shapes, and a close from the
 * host while a press is still being tracked. FrameEditor creates the frame when the view opens and
 * destroys it when the view closes, and the fixture opens it through the effect's dispatch as a
 * host would. The host log records host calls and gives tests hooks into resizing and idle.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/toolkit/TestSupport.h"
#include "toolkit/platform/soft/TestDriver.h"

namespace plug {
namespace {

using platform::testing::HeadlessHost;
using platform::testing::InputStep;
using test::BarWidget;
using test::hostLog;

// An editor whose frame holds the widgets a test adds.
class FrameEditor : public GuiEditor {
public:
    explicit FrameEditor(EffectBase* effect) : GuiEditor(effect) {
        // The frame opens 400 wide and 300 high, which is why resize(400, 300) below changes
        // nothing.
        rect_ = ViewRect{0, 0, 300, 400};
    }
    int32_t openView(void* parent) override {
        GuiEditor::openView(parent);
        // Reports 1 to the host only when the frame was created.
        return createFrame(parent) ? 1 : 0;
    }
    void closeView() override { destroyFrame(); }
    using GuiEditor::nextIdleTime_;
};

class EditorFrameTest : public ::testing::Test {
protected:
    EditorFrameTest() {
        // Resets the fixed clock, the input script and the host log, so no state carries over from
        // an earlier test.
        platform::testing::useFakeClock(10000);
        platform::testing::clearInputScript();
        hostLog() = test::HostLog();
        effect = new test::TestEffect();
        editor = new FrameEditor(effect);
    }
    ~EditorFrameTest() override {
        // Ends any gesture still open and destroys the frame before the effect goes; tests that
        // closed the editor themselves close it a second time here.
        effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
        delete effect;
        platform::testing::clearInputScript();
    }
    EditorFrame* open() {
        // The host's parent window is passed as the view's parent, and the dispatch answers 1 on
        // success.
        EXPECT_EQ(effect->dispatch(kOpEditorOpen, 0, 0, host.parent(), 0.0f), 1);
        return editor->frame();
    }
    // A press held at `where` until `releaseMs` after now.
    void press(Point where, uint32_t releaseMs, int32_t input = platform::kPhysicalLeft) {
        // The press starts at the current fake time, and the release is scripted releaseMs later
        // for the window's press tracking to read; with 0, both fall on the same tick.
        const uint32_t now = platform::tickCount();
        platform::testing::setInputScript({{now, where, input}, {now + releaseMs, where, 0}});
        host.window()->press(where);
    }

    HeadlessHost host;
    test::TestEffect* effect;
    FrameEditor* editor;
};

TEST_F(EditorFrameTest, ClickInAnOverlapGoesOnlyToTheTopMostWidget) {
    EditorFrame* frame = open();
    ASSERT_NE(frame, nullptr);
    auto* lower = new BarWidget(Rect(10, 10, 60, 30), nullptr, 1);
    auto* upper = new BarWidget(Rect(40, 10, 90, 30), nullptr, 2);
    frame->addWidget(lower);
    // Here the widget added last lies on top, so upper takes (50, 20). Among a container's
    // children, the first one added wins an overlap instead.
    frame->addWidget(upper);
    press(Point(50, 20), 0);
    EXPECT_EQ(upper->clicks, 1);
    EXPECT_EQ(lower->clicks, 0);
    // Once upper is passed over, lower gets the click. (200, 200) hits no widget, so the total
    // stays at 2.
    upper->setClickable(false);
    press(Point(50, 20), 0);
    EXPECT_EQ(lower->clicks, 1);
    press(Point(200, 200), 0);
    EXPECT_EQ(lower->clicks + upper->clicks, 2);
}

TEST_F(EditorFrameTest, ModalWidgetTakesClicksAndWheel) {
    EditorFrame* frame = open();
    auto* control = new BarWidget(Rect(10, 10, 60, 30), nullptr, 1);
    auto* splash = new BarWidget(Rect(100, 100, 200, 200), nullptr, 2);
    auto* other = new BarWidget(Rect(0, 0, 5, 5), nullptr, 3);
    frame->addWidget(control);
    frame->addWidget(splash);
    frame->addWidget(other);
    ASSERT_TRUE(frame->setModalWidget(splash));
    // Only one widget can be modal at a time: another is refused while splash holds the place.
    EXPECT_FALSE(frame->setModalWidget(other));
    // Outside the modal widget a press reaches nothing, not even the widget under the point.
    press(Point(20, 20), 0);
    EXPECT_EQ(control->clicks, 0);
    EXPECT_EQ(splash->clicks, 0);
    press(Point(150, 150), 0);
    EXPECT_EQ(splash->clicks, 1);

    // The wheel goes to the modal widget wherever the mouse is.
    platform::testing::setInputScript({{0, Point(20, 20), 0}});
    EXPECT_TRUE(editor->wheelTurned(1.0f));
    EXPECT_EQ(splash->wheels, 1);
    EXPECT_EQ(control->wheels, 0);
    // Clearing the modal widget with null succeeds. The scripted mouse is still at (20, 20), over
    // control.
    EXPECT_TRUE(frame->setModalWidget(nullptr));
    EXPECT_TRUE(editor->wheelTurned(1.0f));
    EXPECT_EQ(control->wheels, 1);
    platform::testing::setInputScript({{0, Point(250, 250), 0}});
    // (250, 250) is over no widget, so the turn is not handled.
    EXPECT_FALSE(editor->wheelTurned(1.0f));
}

TEST_F(EditorFrameTest, GestureGroupsNotifyEveryParameterInOrder) {
    EditorFrame* frame = open();
    auto* grouped = new BarWidget(Rect(10, 10, 110, 30), nullptr, 7);
    auto* plain = new BarWidget(Rect(10, 50, 110, 70), nullptr, 3);
    // Tag 7 stands for these 8 parameters, in this order, starting with 7 itself.
    const int32_t group[8] = {7, 0, 1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(frame->addWidgetWithGroup(grouped, 7, 8, group));
    frame->addWidget(plain);
    // A 10 ms hold gives one begin and one end, each sent for every parameter of the group in the
    // listed order.
    press(Point(20, 20), 10);
    EXPECT_EQ(hostLog().of(kHostBeginEdit), std::vector<int32_t>(group, group + 8));
    EXPECT_EQ(hostLog().of(kHostEndEdit), std::vector<int32_t>(group, group + 8));
    hostLog().calls.clear();
    // With a group defined, tag 3, which has no group, sends nothing at all; in
    // WithoutGroupsTheTagIsTheParameter no group exists, and the tag is sent as it is.
    press(Point(20, 60), 10);
    EXPECT_TRUE(hostLog().of(kHostBeginEdit).empty());
    EXPECT_TRUE(hostLog().of(kHostEndEdit).empty());
}

// Gestures still open when the editor closes are ended for the host, each
// begin once, through the tag's group; nothing more is sent afterwards.
TEST_F(EditorFrameTest, ClosingEndsTheOpenGestures) {
    EditorFrame* frame = open();
    const int32_t group[2] = {4, 5};
    // Tag 7 stands for 4 and 5; tag 3 takes only the first entry, 4.
    ASSERT_TRUE(frame->defineGroup(7, 2, group));
    ASSERT_TRUE(frame->defineGroup(3, 1, group));
    frame->beginGesture(7);
    // Two begins on tag 7 leave two open gestures, and closing ends each once, which gives 4, 5,
    // 4, 5.
    frame->beginGesture(7);
    // Tag 3's gesture is already ended, so closing sends nothing for it.
    frame->beginGesture(3);
    frame->endGesture(3);
    hostLog().calls.clear();
    effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(hostLog().of(kHostEndEdit), (std::vector<int32_t>{4, 5, 4, 5}));
    EXPECT_TRUE(hostLog().of(kHostBeginEdit).empty());
}

TEST_F(EditorFrameTest, WithoutGroupsTheTagIsTheParameter) {
    EditorFrame* frame = open();
    frame->addWidget(new BarWidget(Rect(10, 10, 110, 30), nullptr, 3));
    // With no group defined anywhere, the widget's tag 3 is itself the parameter begun and ended.
    press(Point(20, 20), 1);
    EXPECT_EQ(hostLog().of(kHostBeginEdit), std::vector<int32_t>{3});
    EXPECT_EQ(hostLog().of(kHostEndEdit), std::vector<int32_t>{3});
}

TEST_F(EditorFrameTest, GroupsAreBounded) {
    EditorFrame* frame = open();
    int32_t many[25];
    for (int32_t i = 0; i < 25; ++i) many[i] = 100 + i;
    // A 25-parameter group is accepted, but beginning it reaches only 20 parameters, so no group
    // goes past 20.
    EXPECT_TRUE(frame->defineGroup(2, 25, many));
    // Tags must lie from 0 up to below kMaxGroupTag, and a group needs its parameter list.
    EXPECT_FALSE(frame->defineGroup(-1, 1, many));
    EXPECT_FALSE(frame->defineGroup(EditorFrame::kMaxGroupTag, 1, many));
    EXPECT_FALSE(frame->defineGroup(3, 2, nullptr));
    frame->beginGesture(2);
    EXPECT_EQ(hostLog().of(kHostBeginEdit).size(), 20u);
}

TEST_F(EditorFrameTest, FirstIdleBeforeAnyPaintDrawsNothing) {
    EditorFrame* frame = open();
    auto* bar = new BarWidget(Rect(10, 10, 110, 30), nullptr, 1);
    frame->addWidget(bar);
    // A newly added widget needs drawing, yet the idle below leaves it undrawn because the window
    // has not been painted yet.
    EXPECT_TRUE(bar->needsRedraw());
    effect->dispatch(kOpEditorIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(bar->draws, 0);
    EXPECT_TRUE(frame->firstPaintPending());
    // The first paint draws the bar and clears the pending flag; only after that do idle calls
    // redraw changed widgets.
    ASSERT_TRUE(host.pump());
    EXPECT_EQ(bar->draws, 1);
    EXPECT_FALSE(frame->firstPaintPending());
    bar->setValue(0.5f);
    effect->dispatch(kOpEditorIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(bar->draws, 2);
    // Nothing changed since the last idle, so there is no draw.
    effect->dispatch(kOpEditorIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(bar->draws, 2);
}

TEST_F(EditorFrameTest, KeysGoToFocusThenModalThenTopMost) {
    struct KeyWidget : BarWidget {
        // The answer is what each key call returns; the frame moves past widgets that answer -1.
        KeyWidget(const Rect& r, int32_t answer) : BarWidget(r, nullptr, 0), answer(answer) {}
        int32_t handleKeyDown(const KeyRecord&) override {
            ++keys;
            return answer;
        }
        int32_t answer;
        int32_t keys = 0;
    };
    EditorFrame* frame = open();
    auto* bottom = new KeyWidget(Rect(0, 0, 10, 10), 5);
    auto* top = new KeyWidget(Rect(0, 0, 10, 10), -1);
    auto* focus = new KeyWidget(Rect(0, 0, 10, 10), -1);
    frame->addWidget(bottom);
    frame->addWidget(top);
    frame->addWidget(focus);
    frame->setFocusWidget(focus);
    const KeyRecord key{'a', 0, 0};
    // Order of calls: the focus widget first, then from the widget added last downwards: focus
    // again, then top, then bottom, whose 5 ends the search and is the dispatch's answer.
    EXPECT_EQ(effect->dispatch(kOpEditorKeyDown, 'a', 0, nullptr, 0.0f), 5);
    EXPECT_EQ(focus->keys, 2);  // as focus, then again in the list
    EXPECT_EQ(top->keys, 1);
    // No widget here handles key up, so the frame answers -1.
    EXPECT_EQ(frame->handleKeyUp(key), -1);
}

TEST_F(EditorFrameTest, DropsReachTheWidgetUnderThePointWithTheirSize) {
    EditorFrame* frame = open();
    auto* bar = new BarWidget(Rect(10, 10, 110, 30), nullptr, 1);
    frame->addWidget(bar);
    const char text[4] = {'a', 'b', 'c', 'd'};  // not terminated
    // Only 3 of the 4 characters are passed, and the widget receives exactly "abc".
    EXPECT_TRUE(host.window()->dropText(text, 3, Point(20, 20)));
    ASSERT_EQ(bar->dropped.size(), 1u);
    EXPECT_EQ(bar->dropped[0], "abc");
    const char* files[2] = {"/tmp/a.wav", "/tmp/b.wav"};
    // Each of the two files reaches the widget as one more entry.
    EXPECT_TRUE(host.window()->dropFiles(files, 2, Point(20, 20)));
    EXPECT_EQ(bar->dropped.size(), 3u);
    EXPECT_FALSE(host.window()->dropFiles(files, 2, Point(200, 200)));
    frame->setFocusWidget(bar);
    // While the bar holds the focus, a drop on it is refused.
    EXPECT_FALSE(host.window()->dropFiles(files, 2, Point(20, 20)));
}

TEST_F(EditorFrameTest, ResizeToTheSameSizeMovesNothing) {
    EditorFrame* frame = open();
    // A resize to the same size is refused before the host is asked anything.
    EXPECT_FALSE(frame->resize(400, 300));
    EXPECT_TRUE(hostLog().of(kHostSupports).empty());
    // Without host support for resizing, the window is still resized to 200 by 300.
    EXPECT_TRUE(frame->resize(200, 300));
    EXPECT_EQ(host.window()->width(), 200);
    EXPECT_EQ(frame->size(), Rect(0, 0, 200, 300));
    hostLog().supportsSizeWindow = true;
    hostLog().resizeAnswer = true;
    // When the host supports the resize and accepts it, the host is asked with the new width 250,
    // and the window takes that width.
    EXPECT_TRUE(frame->resize(250, 300));
    EXPECT_EQ(hostLog().of(kHostResizeWindow), std::vector<int32_t>{250});
    EXPECT_EQ(host.window()->width(), 250);
}

TEST_F(EditorFrameTest, RemovingWidgetsDetachesAndReleases) {
    EditorFrame* frame = open();
    bool destroyed = false;
    auto* bar = new BarWidget(Rect(0, 0, 10, 10), nullptr, 1);
    bar->destroyed = &destroyed;
    frame->addWidget(bar);
    EXPECT_TRUE(frame->containsWidget(bar));
    // Indices run from 0; an index out of range gives null.
    EXPECT_EQ(frame->widgetAt(0), bar);
    EXPECT_EQ(frame->widgetAt(1), nullptr);
    EXPECT_EQ(frame->widgetAt(-1), nullptr);
    // The extra reference keeps the bar alive past removeWidget with true; releaseRef then returns
    // 0 and destroys it.
    bar->addRef();
    EXPECT_TRUE(frame->removeWidget(bar, true));
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(bar->releaseRef(), 0);
    EXPECT_TRUE(destroyed);
    // After a removal the frame still takes 45 new widgets.
    for (int32_t i = 0; i < 45; ++i) ASSERT_TRUE(frame->addWidget(new BarWidget(Rect(0, 0, 1, 1), nullptr, i)));
    EXPECT_EQ(frame->widgetCount(), 45);
}

TEST_F(EditorFrameTest, CursorShapesOutsideTheTableChangeNothing) {
    EditorFrame* frame = open();
    frame->setCursorShape(platform::kCursorResizeVertical);
    EXPECT_EQ(host.window()->cursorShape(), platform::kCursorResizeVertical);
    // 7 is outside the table of shapes and leaves the cursor as it was; 0 gives the standard
    // cursor.
    frame->setCursorShape(7);
    EXPECT_EQ(host.window()->cursorShape(), platform::kCursorResizeVertical);
    frame->setCursorShape(0);
    EXPECT_EQ(host.window()->cursorShape(), platform::kCursorStandard);
}

TEST_F(EditorFrameTest, HostMayCloseTheEditorWhileAWidgetTracks) {
    EditorFrame* frame = open();
    bool destroyed = false;
    auto* bar = new BarWidget(Rect(10, 10, 110, 30), nullptr, 1);
    bar->destroyed = &destroyed;
    frame->addWidget(bar);
    int32_t idles = 0;
    // The host log runs this on each host idle; the second one closes the editor from inside the
    // press tracking loop.
    hostLog().onIdle = [this, &idles] {
        if (++idles == 2) effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
    };
    // Held far longer than the loop runs once the editor is closed.
    press(Point(50, 20), 100000);
    // Tracking stops after the close: exactly two idles ran, the bar was destroyed, and the frame
    // and window are gone.
    EXPECT_EQ(idles, 2);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(editor->frame(), nullptr);
    EXPECT_EQ(host.window(), nullptr);
    // The gesture the widget left open is ended as the frame closes.
    EXPECT_EQ(hostLog().of(kHostEndEdit), hostLog().of(kHostBeginEdit));
    EXPECT_EQ(hostLog().of(kHostEndEdit), std::vector<int32_t>{1});
    // Cleared before reopening, so later idles do not close the editor again.
    hostLog().onIdle = nullptr;
    // The editor opens again afterwards.
    EXPECT_NE(open(), nullptr);
}

}  // namespace
}  // namespace plug
