#include <cmath>
#include <cstring>
#include <functional>

#include "tests/toolkit/WidgetFixture.h"
#include "toolkit/AnimatedKnob.h"
#include "toolkit/Knob.h"
#include "toolkit/MomentaryButton.h"
#include "toolkit/PositionSwitch.h"
#include "toolkit/RadioGroup.h"
#include "toolkit/Slider.h"
#include "toolkit/ToggleButton.h"

namespace plug {
namespace {

using platform::kInputShift;
using platform::kPhysicalLeft;
using test::hostLog;
using test::solidPicture;

// Float results of single-precision angle and pixel arithmetic.
constexpr float kTolerance = 1e-4f;

class ValueWidgetTest : public test::WidgetTest {
protected:
    // A 40-pixel knob at (100, 100) drawn with lines.
    Knob* addKnob() {
        auto* knob = new Knob(Rect(100, 100, 140, 140), &listener, 1, nullptr, nullptr, Point());
        frame->addWidget(knob);
        return knob;
    }
    // The window point of a knob angle (degrees) at 15 pixels from the centre.
    static Point knobPoint(float degrees) {
        const float a = degrees * 3.14159265f / 180.0f;
        return Point(100 + static_cast<int32_t>(std::lround(20.0f + 15.0f * std::cos(a))),
                     100 + static_cast<int32_t>(std::lround(20.0f - 15.0f * std::sin(a))));
    }
};

TEST_F(ValueWidgetTest, KnobPointsAndAnglesFollowTheDefaultRange) {
    Knob* knob = addKnob();
    Point p;
    knob->setValue(0.0f);
    knob->valueToPoint(p);
    EXPECT_EQ(p, Point(8, 32));  // 225 degrees, 17 pixels out
    knob->setValue(1.0f);
    knob->valueToPoint(p);
    EXPECT_EQ(p, Point(32, 32));  // -45 degrees
    knob->setValue(0.5f);
    knob->valueToPoint(p);
    EXPECT_EQ(p, Point(20, 3));  // straight up

    EXPECT_NEAR(knob->pointToValue(Point(20, 0)), 0.5f, kTolerance);
    EXPECT_NEAR(knob->pointToValue(Point(0, 20)), 45.0f / 270.0f, kTolerance);  // 180 degrees
    // The gap below the knob: the half next to the start gives the minimum.
    EXPECT_EQ(knob->pointToValue(Point(17, 40)), 0.0f);
    EXPECT_EQ(knob->pointToValue(Point(23, 40)), 1.0f);
}

TEST_F(ValueWidgetTest, CircularDragSticksAtTheEndReachedAcrossTheGap) {
    Knob* knob = addKnob();
    knob->setValue(0.95f);
    session({{0, knobPoint(225.0f - 270.0f * 0.95f), kPhysicalLeft},
             {20, knobPoint(280.0f), kPhysicalLeft},
             {40, knobPoint(260.0f), kPhysicalLeft},
             {60, knobPoint(222.0f), kPhysicalLeft},
             {80, knobPoint(0.0f), kPhysicalLeft},
             {100, knobPoint(0.0f), 0}});
    // 0.95 -> 1 (gap, end side) -> stays 1 on the start side -> back in range.
    EXPECT_NEAR(knob->value(), 225.0f / 270.0f, 0.02f);
    ASSERT_GE(listener.changes.size(), 2u);
    EXPECT_EQ(begins(), std::vector<int32_t>{1});
    EXPECT_EQ(ends(), std::vector<int32_t>{1});

    knob->setValue(0.95f);
    session({{0, knobPoint(225.0f - 270.0f * 0.95f), kPhysicalLeft},
             {20, knobPoint(260.0f), kPhysicalLeft},
             {40, knobPoint(222.0f), kPhysicalLeft},
             {60, knobPoint(222.0f), 0}});
    EXPECT_EQ(knob->value(), 1.0f);
}

TEST_F(ValueWidgetTest, LinearDragScalesWithShiftAndAltSwapsTheMode) {
    Knob* knob = addKnob();
    EditorFrame::setKnobMode(Knob::kLinearKnobMode);
    struct Case {
        int32_t modifiers;
        float expected;
    };
    for (const Case& c : {Case{0, 0.7f}, Case{kInputShift, 0.2f + 1.0f / 3.0f}}) {
        knob->setValue(0.2f);
        session({{0, Point(120, 130), kPhysicalLeft | c.modifiers},
                 {20, Point(120, 80), kPhysicalLeft | c.modifiers},
                 {40, Point(120, 30), kPhysicalLeft | c.modifiers},
                 {60, Point(120, 30), 0}});
        EXPECT_NEAR(knob->value(), c.expected, kTolerance) << c.modifiers;
    }
    // Shift pressed half way: the value does not jump, the rest moves finer.
    knob->setValue(0.2f);
    session({{0, Point(120, 130), kPhysicalLeft},
             {20, Point(120, 80), kPhysicalLeft},
             {40, Point(120, 79), kPhysicalLeft | kInputShift},
             {60, Point(120, 30), kPhysicalLeft | kInputShift},
             {80, Point(120, 30), 0}});
    EXPECT_NEAR(knob->value(), 0.2f + 51.0f / 200.0f + 49.0f / 300.0f, kTolerance);

    // Alt in linear mode gives the circular drag: the value follows the angle.
    knob->setValue(0.2f);
    session({{0, knobPoint(90.0f), kPhysicalLeft | platform::kInputAlt},
             {20, knobPoint(0.0f), kPhysicalLeft | platform::kInputAlt},
             {40, knobPoint(0.0f), 0}});
    EXPECT_NEAR(knob->value(), 225.0f / 270.0f, 0.02f);
}

TEST_F(ValueWidgetTest, ControlClickSetsTheDefaultWithoutAGesture) {
    Knob* knob = addKnob();
    auto* slider = new Slider(Rect(10, 10, 150, 30), &listener, 2, 10, 128, nullptr, nullptr, Point(),
                              kSliderHorizontal | kSliderMinLeft);
    frame->addWidget(slider);
    knob->setValue(0.9f);
    slider->setValue(0.1f);
    click(Point(120, 120), platform::kInputControl);
    click(Point(40, 20), platform::kInputControl);
    EXPECT_EQ(knob->value(), 0.5f);
    EXPECT_EQ(slider->value(), 0.5f);
    EXPECT_EQ(listener.changes, (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(begins().empty());
}

TEST_F(ValueWidgetTest, DoubleClickSetsTheDefaultAsControlClickDoes) {
    Knob* knob = addKnob();
    auto* slider = new Slider(Rect(10, 10, 150, 30), &listener, 2, 10, 128, nullptr, nullptr, Point(),
                              kSliderHorizontal | kSliderMinLeft);
    frame->addWidget(slider);
    struct Case {
        const char* what;
        std::function<void()> between;  // after the first click
        bool resets;
    };
    const Case cases[] = {
        {"two clicks in time", [] {}, true},
        {"too late", [] { platform::testing::advanceClock(platform::doubleClickTimeMs()); }, false},
        {"the first moved the control", [] {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool moves = std::strcmp(c.what, "the first moved the control") == 0;
        knob->setValue(0.9f);
        if (moves) {
            session({{0, Point(120, 120), platform::kPhysicalLeft}, {10, Point(120, 110), platform::kPhysicalLeft},
                     {20, Point(120, 110), 0}});
        } else {
            click(Point(120, 120));
        }
        const float afterFirst = knob->value();
        c.between();
        click(Point(121, 121));
        EXPECT_EQ(knob->value(), c.resets ? 0.5f : afterFirst);
        platform::testing::advanceClock(platform::doubleClickTimeMs());
    }
    slider->setValue(0.1f);
    click(Point(40, 20));
    click(Point(40, 20));
    EXPECT_EQ(slider->value(), 0.5f);
}

TEST_F(ValueWidgetTest, WheelAndKeysStepWithinTheRange) {
    Knob* knob = addKnob();
    knob->setValue(0.95f);
    platform::testing::setInputScript({{0, Point(120, 120), 0}});
    EXPECT_TRUE(editor->wheelTurned(1.0f));
    EXPECT_EQ(knob->value(), 1.0f);
    platform::testing::setInputScript({{0, Point(120, 120), kInputShift}});
    EXPECT_TRUE(editor->wheelTurned(-1.0f));
    EXPECT_NEAR(knob->value(), 0.99f, kTolerance);
    // The notches of a burst are one gesture, ended when the wheel rests.
    EXPECT_EQ(begins(), std::vector<int32_t>{1});
    EXPECT_TRUE(ends().empty());
    platform::testing::advanceClock(EditorFrame::kWheelRestMs - 1);
    frame->idle();
    EXPECT_TRUE(ends().empty());
    platform::testing::advanceClock(1);
    frame->idle();
    EXPECT_EQ(ends(), std::vector<int32_t>{1});

    knob->setValue(0.5f);
    EXPECT_EQ(editor->keyPressed(KeyRecord{0, 13, 1}), 1);
    EXPECT_NEAR(knob->value(), 0.51f, kTolerance);
    EXPECT_EQ(editor->keyPressed(KeyRecord{0, 11, 0}), 1);
    EXPECT_NEAR(knob->value(), 0.41f, kTolerance);
    EXPECT_EQ(editor->keyPressed(KeyRecord{0, 14, 0}), 1);
    EXPECT_EQ(editor->keyPressed(KeyRecord{0, 12, 0}), 1);
    EXPECT_NEAR(knob->value(), 0.41f, kTolerance);
    EXPECT_EQ(editor->keyPressed(KeyRecord{'a', 65, 0}), -1);
    knob->setClickable(false);
    platform::testing::setInputScript({{0, Point(120, 120), 0}});
    EXPECT_FALSE(editor->wheelTurned(1.0f));
}

TEST_F(ValueWidgetTest, AnimatedKnobPicksWholeFrames) {
    Picture* strip = solidPicture(42, 2730, kGrey);
    auto* knob = new AnimatedKnob(Rect(13, 157, 55, 199), &listener, 1, 65, 42, strip, Point());
    frame->addWidget(knob);
    struct Case {
        float value;
        int32_t offset;
    };
    for (const Case& c : {Case{0.0f, 0}, Case{0.5f, 1344}, Case{1.0f, 2688}, Case{-0.3f, 0}, Case{1.7f, 2688},
                          Case{0.999f, 2646}}) {
        knob->setValue(c.value);
        EXPECT_EQ(knob->frameOffset(), c.offset) << c.value;
    }
    knob->setInverse(true);
    knob->setValue(1.0f);
    EXPECT_EQ(knob->frameOffset(), 0);
    strip->release();

    // A strip without frames or without a picture draws and tracks without dividing by zero.
    auto* empty = new AnimatedKnob(Rect(60, 157, 102, 199), &listener, 2, 0, 0, nullptr, Point());
    frame->addWidget(empty);
    empty->setValue(0.7f);
    EXPECT_EQ(empty->frameOffset(), 0);
    host.pump();
    frame->idle();
}

TEST_F(ValueWidgetTest, SliderJumpsToTheClickOrKeepsItsGrip) {
    Picture* handle = solidPicture(22, 20, kRed);
    auto* slider = new Slider(Rect(10, 10, 150, 30), &listener, 2, 10, 128, handle, nullptr, Point(),
                              kSliderHorizontal | kSliderMinLeft);
    handle->release();
    frame->addWidget(slider);
    ASSERT_EQ(slider->travel(), 118);
    EXPECT_TRUE(slider->hasOffscreen());

    slider->setValue(0.7f);
    click(Point(10 + 11 - 1, 20));
    EXPECT_EQ(slider->value(), 0.0f);
    click(Point(20 + 59, 20));
    EXPECT_NEAR(slider->value(), 0.5f, kTolerance);
    EXPECT_EQ(begins(), (std::vector<int32_t>{2, 2}));

    // Shift: ten times finer from the value at the moment it was pressed.
    session({{0, Point(20, 20), kPhysicalLeft},
             {20, Point(20, 20), kPhysicalLeft | kInputShift},
             {40, Point(20 + 118, 20), kPhysicalLeft | kInputShift},
             {60, Point(20 + 118, 20), 0}});
    EXPECT_NEAR(slider->value(), 0.1f, kTolerance);

    // Grip mode: a press beside the handle does nothing, one on it keeps the grip point.
    slider->setJumpToClick(false);
    slider->setValue(0.5f);
    hostLog().calls.clear();
    click(Point(140, 20));
    EXPECT_EQ(slider->value(), 0.5f);
    EXPECT_TRUE(begins().empty());
    session({{0, Point(75, 20), kPhysicalLeft}, {20, Point(75 + 59, 20), kPhysicalLeft}, {40, Point(134, 20), 0}});
    EXPECT_NEAR(slider->value(), 1.0f, kTolerance);
}

TEST_F(ValueWidgetTest, VerticalSliderWithMinimumAtTheBottom) {
    Picture* handle = solidPicture(12, 22, kRed);
    auto* slider = new Slider(Rect(234, 53, 246, 194), &listener, 3, 53, 172, handle, nullptr, Point(),
                              kSliderVertical | kSliderMinBottom);
    handle->release();
    frame->addWidget(slider);
    slider->setValue(1.0f);
    EXPECT_EQ(slider->handleRect(), Rect(0, 0, 12, 22));
    slider->setValue(0.0f);
    EXPECT_EQ(slider->handleRect(), Rect(0, 119, 12, 141));
    click(Point(240, 53 + 10));
    EXPECT_EQ(slider->value(), 1.0f);
    click(Point(240, 53 + 10 + 119));
    EXPECT_EQ(slider->value(), 0.0f);
}

// The slider's old handle must be erased by the panel behind it, whether it
// has no picture of its own or shares the panel with a zero offset.
TEST_F(ValueWidgetTest, SliderErasesItsOldHandleWithThePanelBehindIt) {
    auto panelImage = std::make_unique<platform::SoftImage>(400, 300);
    for (int32_t y = 0; y < 300; ++y) {
        for (int32_t x = 0; x < 400; ++x) panelImage->row(y)[x] = platform::packPixel(Color(x % 200, y, 7));
    }
    auto* panel = new Picture(1000, std::move(panelImage));
    frame->setBackground(panel);
    Picture* handle = solidPicture(12, 22, kRed);
    auto* own = new Slider(Rect(234, 53, 246, 194), &listener, 3, 53, 172, handle, nullptr, Point(),
                           kSliderVertical | kSliderMinBottom);
    auto* shared = new Slider(Rect(274, 53, 286, 194), &listener, 4, 53, 172, handle, panel, Point(),
                              kSliderVertical | kSliderMinBottom);
    handle->release();
    panel->release();
    frame->addWidget(own);
    frame->addWidget(shared);
    own->setValue(0.0f);
    shared->setValue(0.0f);
    host.pump();
    EXPECT_EQ(pixel(240, 53 + 130), kRed);
    own->setValue(1.0f);
    shared->setValue(1.0f);
    frame->idle();
    for (int32_t x : {240, 280}) {
        EXPECT_EQ(pixel(x, 53 + 130), Color(x % 200, 53 + 130, 7)) << x;
        EXPECT_EQ(pixel(x, 53 + 5), kRed) << x;
    }
}

TEST_F(ValueWidgetTest, ButtonsBracketTheirClicks) {
    Picture* picture = solidPicture(17, 34, kBlue);
    auto* toggle = new ToggleButton(Rect(9, 109, 25, 125), &listener, 1, picture);
    auto* momentary = new MomentaryButton(Rect(40, 109, 56, 125), &listener, 2, 17, picture, Point());
    frame->addWidget(toggle);
    frame->addWidget(momentary);

    click(Point(15, 115));
    EXPECT_EQ(toggle->value(), 1.0f);
    click(Point(15, 115));
    EXPECT_EQ(toggle->value(), 0.0f);
    EXPECT_EQ(listener.changes, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(begins(), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(ends(), (std::vector<int32_t>{1, 1}));

    // Held inside, dragged out and back: on, off, on, then released to off.
    struct ValueLog : ValueListener {
        void valueChanged(Canvas*, ValueWidget* w) override {
            if (values.empty() || values.back() != w->value()) values.push_back(w->value());
        }
        std::vector<float> values;
    } log;
    frame->removeWidget(momentary, true);
    momentary = new MomentaryButton(Rect(40, 109, 56, 125), &log, 2, 17, picture, Point());
    frame->addWidget(momentary);
    // Painted once and then idled while tracking, so each state is drawn
    // (and so reported only once) before the next one.
    host.pump();
    frame->idle();
    session({{0, Point(45, 115), kPhysicalLeft},
             {200, Point(90, 115), kPhysicalLeft},
             {400, Point(45, 115), kPhysicalLeft},
             {600, Point(45, 115), 0}});
    EXPECT_EQ(momentary->value(), 0.0f);
    EXPECT_EQ(log.values, (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(ends().back(), 2);
    picture->release();
}

TEST_F(ValueWidgetTest, PositionSwitchTakesThePositionUnderTheMouse) {
    Picture* picture = solidPicture(80, 80, kBlue);
    auto* sw = new PositionSwitch(Rect(10, 10, 90, 30), &listener, 3, 20, 4, picture, Point());
    picture->release();
    frame->addWidget(sw);
    session({{0, Point(15, 20), kPhysicalLeft}, {20, Point(55, 20), kPhysicalLeft}, {40, Point(55, 20), 0}});
    EXPECT_NEAR(sw->value(), 2.0f / 3.0f, kTolerance);
    EXPECT_EQ(sw->positionIndex(), 2);
    click(Point(89, 20));
    EXPECT_EQ(sw->value(), 1.0f);
    click(Point(20, 20), platform::kInputControl);
    EXPECT_EQ(sw->value(), 0.5f);
}

TEST_F(ValueWidgetTest, RadioGroupSelectsOneMember) {
    Picture* picture = solidPicture(10, 20, kBlue);
    const int32_t xs[5] = {10, 30, 50, 70, 90};
    const int32_t ys[5] = {10, 10, 10, 10, 10};
    Picture* pictures[5] = {picture, picture, picture, picture, picture};
    auto* group = new RadioGroup(Rect(10, 10, 100, 20), &listener, 3, 5, xs, ys, pictures);
    picture->release();
    frame->addWidget(group);
    EXPECT_EQ(group->member(0)->value(), 1.0f);
    EXPECT_EQ(group->member(2)->size(), Rect(50, 10, 60, 20));

    group->setValue(0.6f);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(group->member(i)->value(), i == 2 ? 1.0f : 0.0f) << i;

    click(Point(95, 15));
    EXPECT_EQ(group->value(), 1.0f);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(group->member(i)->value(), i == 4 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(listener.changes, std::vector<int32_t>{3});
    EXPECT_EQ(begins(), std::vector<int32_t>{3});
    EXPECT_EQ(ends(), std::vector<int32_t>{3});
    // The member that is already on stays on and reports nothing new.
    click(Point(95, 15));
    EXPECT_EQ(group->member(4)->value(), 1.0f);
    EXPECT_EQ(listener.changes, std::vector<int32_t>{3});
}

// The arrays of a group of one hold one entry: nothing past it is read (the
// guards after it would show as a second member otherwise).
TEST_F(ValueWidgetTest, RadioGroupOfOneReadsOnlyItsOwnEntries) {
    Picture* picture = solidPicture(10, 20, kBlue);
    Picture* guard = solidPicture(30, 40, kRed);
    const int32_t xs[2] = {10, 700};
    const int32_t ys[2] = {10, 700};
    Picture* pictures[2] = {picture, guard};
    auto* group = new RadioGroup(Rect(10, 10, 20, 20), &listener, 3, 1, xs, ys, pictures);
    picture->release();
    guard->release();
    frame->addWidget(group);
    ASSERT_EQ(group->memberCount(), 1);
    EXPECT_EQ(group->member(0)->size(), Rect(10, 10, 20, 20));
    EXPECT_EQ(group->member(0)->value(), 1.0f);
    EXPECT_EQ(group->step(), 1.0f);  // exact: 1 / 1

    auto* empty = new RadioGroup(Rect(10, 30, 20, 40), &listener, 4, 0, nullptr, nullptr, nullptr);
    frame->addWidget(empty);
    EXPECT_EQ(empty->memberCount(), 0);
    empty->setValue(1.0f);
    click(Point(15, 35));
    EXPECT_EQ(empty->value(), 1.0f);
}

// A host that closes the editor from its idle call while a knob is dragged:
// the knob's loop ends at once and nothing is touched afterwards; the frame
// sends the end of the open gesture as it closes, once.
TEST_F(ValueWidgetTest, ClosingTheEditorDuringADragEndsTheLoop) {
    addKnob();
    hostLog().onIdle = [this] { effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f); };
    session({{0, Point(120, 130), kPhysicalLeft}, {500, Point(120, 80), kPhysicalLeft}, {1000, Point(0, 0), 0}});
    hostLog().onIdle = nullptr;
    EXPECT_EQ(editor->frame(), nullptr);
    EXPECT_EQ(begins(), std::vector<int32_t>{1});
    EXPECT_EQ(ends(), std::vector<int32_t>{1});
}

// A host that closes the editor from its idle call during a click on a toggle
// (a button, or a member of a radio group): the click is not lost. The
// listener has the new value before the host idles, so the editor applies it,
// and the host sees it inside the gesture, which the frame ends as it closes.
TEST_F(ValueWidgetTest, ToggleClickCaughtByTheEditorClosingIsNotLost) {
    struct Told : ValueListener {
        void valueChanged(Canvas*, ValueWidget* w) override { values.push_back(w->value()); }
        std::vector<float> values;
    };
    Picture* picture = solidPicture(10, 20, kBlue);
    const int32_t xs[2] = {10, 30};
    const int32_t ys[2] = {10, 10};
    Picture* pictures[2] = {picture, picture};
    struct Case {
        const char* what;
        std::function<Widget*(ValueListener*)> make;
        Point click;
    };
    const Case cases[] = {
        {"toggle button", [&](ValueListener* l) { return new ToggleButton(Rect(10, 10, 20, 20), l, 1, picture); },
         Point(15, 15)},
        {"radio group", [&](ValueListener* l) { return new RadioGroup(Rect(10, 10, 40, 20), l, 1, 2, xs, ys, pictures); },
         Point(35, 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!editor->frame()) effect->dispatch(kOpEditorOpen, 0, 0, host.parent(), 0.0f);
        ASSERT_NE(editor->frame(), nullptr);
        Told told;
        editor->frame()->addWidget(c.make(&told));
        // Past the throttle of the tracking idle: the click lets the host idle.
        platform::testing::advanceClock(1000);
        hostLog() = test::HostLog();
        hostLog().onIdle = [this] { effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f); };
        click(c.click);
        hostLog().onIdle = nullptr;
        EXPECT_EQ(editor->frame(), nullptr);
        EXPECT_EQ(told.values, std::vector<float>{1.0f});
        EXPECT_EQ(begins(), std::vector<int32_t>{1});
        EXPECT_EQ(ends(), std::vector<int32_t>{1});
    }
    picture->release();
}

}  // namespace
}  // namespace plug
