#include <cstring>
#include <string>
#include <vector>

#include "tests/tierpress/EditorWidgetFixture.h"
#include "tierpress/CurveView.h"
#include "toolkit/FloatingLabel.h"

namespace plug {
namespace {

using platform::kInputControl;
using platform::kInputShift;

// Values come from single-precision pixel maps.
constexpr float kValueTolerance = 1e-5f;

struct CurvePoints {
    std::vector<float> x;
    std::vector<float> y;
};

// A curve block of `curves` in the effect's layout.
std::vector<uint8_t> curveBlock(const std::vector<CurvePoints>& curves) {
    std::vector<uint8_t> block(5 * CurveView::kCurveBytes, 0);
    for (size_t i = 0; i < curves.size(); ++i) {
        uint8_t* curve = block.data() + i * CurveView::kCurveBytes;
        const auto count = static_cast<int32_t>(curves[i].x.size());
        std::memcpy(curve, curves[i].x.data(), curves[i].x.size() * sizeof(float));
        std::memcpy(curve + 128, curves[i].y.data(), curves[i].y.size() * sizeof(float));
        std::memcpy(curve + 256, &count, sizeof count);
    }
    return block;
}

class CurveViewTest : public test::EditorWidgetTest {
protected:
    // The editor's size for the view, away from the window's corner; plot
    // pixels (5, 205) ... (205, 5) are values (0, 0) ... (1, 1).
    CurveView* addView(const std::vector<CurvePoints>& curves, int32_t active = 0) {
        view = new CurveView(Rect(kLeft, kTop, kLeft + 234, kTop + 234), &listener, 4, 5, nullptr, Point());
        frame->addWidget(view);
        view->setCurveCount(static_cast<int32_t>(curves.size()));
        const std::vector<uint8_t> block = curveBlock(curves);
        view->setCurves(block.data());
        view->setActiveCurve(active);
        return view;
    }
    // A window point from view coordinates.
    static Point at(int32_t x, int32_t y) { return Point(kLeft + x, kTop + y); }
    const CurveModel& active() const { return *view->model(view->activeCurve()); }
    Point pixelOf(int32_t i) const { return active().pointAt(i); }
    Point windowOf(int32_t i) const { return at(pixelOf(i).h, pixelOf(i).v); }

    // Both coordinates rise strictly from point to point, in values and pixels.
    void expectRising(const CurveModel& m) const {
        for (int32_t i = 1; i < m.pointCount(); ++i) {
            float x0, y0, x1, y1;
            m.pointValues(i - 1, x0, y0);
            m.pointValues(i, x1, y1);
            EXPECT_LT(x0, x1) << i;
            EXPECT_LT(y0, y1) << i;
            EXPECT_LT(m.pointAt(i - 1).h, m.pointAt(i).h) << i;
            EXPECT_GT(m.pointAt(i - 1).v, m.pointAt(i).v) << i;
        }
    }

    static constexpr int32_t kLeft = 100;
    static constexpr int32_t kTop = 20;
    static inline const CurvePoints kDiagonal{{0.0f, 1.0f}, {0.0f, 1.0f}};
    CurveView* view = nullptr;
};

TEST_F(CurveViewTest, EndPointsStayAndTheCountStaysWithinTwoAndThirtyTwo) {
    addView({kDiagonal});
    // Shift-clicks on the two ends of a two-point curve remove nothing.
    click(windowOf(0), kInputShift);
    click(windowOf(1), kInputShift);
    EXPECT_EQ(active().pointCount(), 2);

    // A click on the line inserts a point there, selected, and reports it at
    // once (an editor closed before the next move keeps it).
    listener.changes.clear();
    click(at(105, 105));
    ASSERT_EQ(active().pointCount(), 3);
    EXPECT_EQ(pixelOf(1), Point(105, 105));
    float x, y;
    active().pointValues(1, x, y);
    EXPECT_NEAR(x, 0.5f, kValueTolerance);
    EXPECT_NEAR(y, 0.5f, kValueTolerance);
    EXPECT_EQ(listener.changes, std::vector<int32_t>{4});
    listener.changes.clear();
    // Released without a rubber band: the selection is cleared.
    EXPECT_FALSE(active().isSelected(1));

    // A Shift-click removes it and tells the listener; the ends stay.
    click(at(105, 105), kInputShift);
    EXPECT_EQ(active().pointCount(), 2);
    EXPECT_EQ(listener.changes, std::vector<int32_t>{4});

    // Clicks all along the line, 10 pixels apart (closer ones grab the
    // point before, as those at the ends grab the end points), keep it rising.
    for (int32_t x = 20; x <= 190; x += 10) click(at(x, 210 - x));
    EXPECT_EQ(active().pointCount(), 2 + 18);
    expectRising(active());

    // 31 points with a gap at the top: one more goes in, the next is refused.
    CurvePoints dense;
    for (int32_t i = 0; i < 30; ++i) {
        dense.x.push_back(0.02f * static_cast<float>(i));
        dense.y.push_back(0.02f * static_cast<float>(i));
    }
    dense.x.push_back(1.0f);
    dense.y.push_back(1.0f);
    const std::vector<uint8_t> block = curveBlock({dense});
    view->setCurves(block.data());
    ASSERT_EQ(active().pointCount(), 31);
    click(at(145, 65));
    EXPECT_EQ(active().pointCount(), 32);
    click(at(175, 35));
    EXPECT_EQ(active().pointCount(), 32);
    expectRising(active());

    // A 33-point curve is refused as a whole.
    CurvePoints many;
    for (int32_t i = 0; i < 33; ++i) {
        many.x.push_back(static_cast<float>(i) / 32.0f);
        many.y.push_back(static_cast<float>(i) / 32.0f);
    }
    CurveModel model(Rect(0, 0, 210, 210), 32, 3, kGreen, kGrey, kWhite);
    model.loadCurve(many.x.data(), many.y.data(), 33);
    EXPECT_EQ(model.pointCount(), 2);
    model.loadCurve(many.x.data(), many.y.data(), 32);
    EXPECT_EQ(model.pointCount(), 32);
    model.insertPoint(5, 40, 160);
    EXPECT_EQ(model.pointCount(), 32);
}

TEST_F(CurveViewTest, ClicksBesideTheLineOrBetweenClosePointsInsertNothing) {
    // Points 1 and 2 one pixel apart across: no room for a point between them.
    addView({{{0.0f, 0.3f, 0.305f, 1.0f}, {0.0f, 0.3f, 0.6f, 1.0f}}});
    ASSERT_EQ(pixelOf(2).h - pixelOf(1).h, 1);
    struct Case {
        Point where;
        const char* why;
    };
    for (const Case& c : {Case{at(150, 150), "far off the line"}, Case{at(66, 100), "between the close points"},
                          Case{at(30, 5), "left of every segment's rows"}}) {
        click(c.where);
        EXPECT_EQ(active().pointCount(), 4) << c.why;
    }
    expectRising(active());
}

TEST_F(CurveViewTest, DraggedPointsStayBetweenTheirNeighboursAndTheEndsStayOnTheEdges) {
    addView({{{0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 1.0f}}});
    // Pulled past its left neighbour: 2 pixels right of and above it.
    drag({windowOf(1), at(60, 150), at(-40, 400)});
    EXPECT_EQ(pixelOf(1), Point(7, 203));
    drag({windowOf(1), at(400, -40)});
    EXPECT_EQ(pixelOf(1), Point(203, 7));
    expectRising(active());
    EXPECT_GT(listener.changes.size(), 0u);

    // The last point moves only up and down; the first not at all.
    const std::vector<uint8_t> block = curveBlock({{{0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 1.0f}}});
    view->setCurves(block.data());
    drag({windowOf(2), at(150, 60)});
    EXPECT_EQ(pixelOf(2), Point(205, 60));
    drag({windowOf(0), at(50, 150)});
    EXPECT_EQ(pixelOf(0), Point(5, 205));
    float x, y;
    active().pointValues(2, x, y);
    EXPECT_EQ(x, 1.0f);
    active().pointValues(0, x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

TEST_F(CurveViewTest, ControlDragsMoveByATenThousandthAPixelAndStopAHundredthFromTheNeighbours) {
    addView({{{0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 1.0f}}});
    const Point p = windowOf(1);
    drag({p, Point(p.h + 20, p.v), Point(p.h + 50, p.v - 30)}, kInputControl);
    float x, y;
    active().pointValues(1, x, y);
    EXPECT_NEAR(x, 0.5050f, kValueTolerance);
    EXPECT_NEAR(y, 0.5030f, kValueTolerance);

    CurveModel& model = *view->activeModel();
    model.movePointByValue(1, -2.0f, -2.0f);
    model.pointValues(1, x, y);
    EXPECT_NEAR(x, 0.01f, kValueTolerance);
    EXPECT_NEAR(y, 0.01f, kValueTolerance);
    model.movePointByValue(1, 5.0f, 5.0f);
    model.pointValues(1, x, y);
    EXPECT_NEAR(x, 0.99f, kValueTolerance);
    EXPECT_NEAR(y, 0.99f, kValueTolerance);
    // The pixel point follows the values.
    EXPECT_EQ(pixelOf(1), Point(203, 7));
}

TEST_F(CurveViewTest, RubberBandsSelectPointsThatThenMoveTogether) {
    addView({{{0.0f, 0.3f, 0.35f, 1.0f}, {0.0f, 0.3f, 0.35f, 1.0f}}});
    ASSERT_EQ(pixelOf(1), Point(65, 145));
    ASSERT_EQ(pixelOf(2), Point(75, 135));

    // Three pixels high: nothing is selected.
    drag({at(60, 130), at(70, 131), at(80, 133)});
    EXPECT_FALSE(view->groupMove());
    EXPECT_FALSE(active().isSelected(1) || active().isSelected(2));

    // Around both points: both selected, and the selection survives.
    drag({at(60, 130), at(70, 140), at(80, 150)});
    EXPECT_TRUE(view->groupMove());
    EXPECT_TRUE(active().isSelected(1) && active().isSelected(2));
    EXPECT_FALSE(active().isSelected(0) || active().isSelected(3));
    EXPECT_FALSE(view->rubberBandActive());

    // A drag on one of them moves both by the same offset, then clears them.
    drag({windowOf(1), at(70, 140), at(75, 125)});
    EXPECT_EQ(pixelOf(1), Point(75, 125));
    EXPECT_EQ(pixelOf(2), Point(85, 115));
    EXPECT_FALSE(active().isSelected(1));
    EXPECT_FALSE(view->groupMove());

    // A group pulled past an unselected neighbour stops where the first
    // selected point meets it, keeping the group's shape.
    drag({at(70, 110), at(90, 130)});
    ASSERT_TRUE(view->groupMove());
    drag({windowOf(2), at(-100, 400)});
    EXPECT_EQ(pixelOf(1), Point(7, 203));
    EXPECT_EQ(pixelOf(2), Point(17, 193));
    expectRising(active());

    // With Control the group moves by values, every point by the same step.
    drag({at(2, 180), at(30, 210)});
    ASSERT_TRUE(active().isSelected(1) && active().isSelected(2));
    float x1, y1, x2, y2;
    active().pointValues(1, x1, y1);
    active().pointValues(2, x2, y2);
    const Point p = windowOf(2);
    drag({p, Point(p.h + 60, p.v - 20), Point(p.h + 100, p.v - 100)}, kInputControl);
    float x, y;
    active().pointValues(1, x, y);
    EXPECT_NEAR(x - x1, 0.01f, kValueTolerance);
    EXPECT_NEAR(y - y1, 0.01f, kValueTolerance);
    active().pointValues(2, x, y);
    EXPECT_NEAR(x - x2, 0.01f, kValueTolerance);
    EXPECT_NEAR(y - y2, 0.01f, kValueTolerance);
}

TEST_F(CurveViewTest, ReadoutGivesInputOutputAndGainInDecibels) {
    addView({{{0.0f, 0.5f, 1.0f}, {0.0f, 0.25f, 1.0f}}});
    view->showReadout(1);
    ASSERT_TRUE(view->readoutShown());
    const FloatingLabel* label = view->readout();
    ASSERT_EQ(label->lineCount(), 3);
    EXPECT_STREQ(label->line(0), " In:      -6.0 ");
    EXPECT_STREQ(label->line(1), " Out:    -12.0");
    EXPECT_STREQ(label->line(2), " Gain:  -6.0 ");
    for (int32_t i = 0; i < 3; ++i) EXPECT_STREQ(label->unit(i), "dB");

    // A point at 0 reads the floor of -120 dB; the gain of the top end is 0.
    view->showReadout(0);
    EXPECT_STREQ(view->readout()->line(0), " In:      -120.0");
    view->showReadout(2);
    EXPECT_STREQ(view->readout()->line(2), " Gain:  0.0  ");

    // Shown while a point is dragged, hidden at the release.
    bool shown = false;
    test::hostLog().onIdle = [&] { shown = shown || view->readoutShown(); };
    drag({windowOf(1), at(110, 150)});
    test::hostLog().onIdle = nullptr;
    EXPECT_TRUE(shown);
    EXPECT_FALSE(view->readoutShown());
}

TEST_F(CurveViewTest, CurvesTravelAsBlocksAndCountAndActiveCurveFollowTheOwner) {
    const CurvePoints knee{{0.0f, 0.4f, 1.0f}, {0.0f, 0.4f, 0.6f}};
    addView({kDiagonal, knee, kDiagonal}, 1);
    EXPECT_EQ(view->curveCount(), 3);
    EXPECT_EQ(active().pointCount(), 3);
    EXPECT_EQ(active().lineWidth(), 2);
    EXPECT_TRUE(active().handlesShown());
    EXPECT_FALSE(view->model(0)->handlesShown());
    EXPECT_EQ(view->model(0)->lineWidth(), 1);

    // An edit comes back in the block, the other curves as they were.
    drag({windowOf(1), at(85, 110)});
    std::vector<uint8_t> block(5 * CurveView::kCurveBytes, 0xEE);
    view->getCurves(block.data());
    int32_t count = 0;
    std::memcpy(&count, block.data() + CurveView::kCurveBytes + 256, sizeof count);
    EXPECT_EQ(count, 3);
    float x = 0.0f;
    float y = 0.0f;
    std::memcpy(&x, block.data() + CurveView::kCurveBytes + 4, sizeof x);
    std::memcpy(&y, block.data() + CurveView::kCurveBytes + 128 + 4, sizeof y);
    EXPECT_NEAR(x, 0.4f, kValueTolerance);
    EXPECT_NEAR(y, 0.475f, kValueTolerance);
    std::memcpy(&count, block.data() + 2 * CurveView::kCurveBytes + 256, sizeof count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(block[3 * CurveView::kCurveBytes], 0xEE);  // past the curve count: untouched

    // A damaged count leaves that curve as it was.
    std::vector<uint8_t> damaged = curveBlock({kDiagonal, kDiagonal, kDiagonal});
    const int32_t bad = 40;
    std::memcpy(damaged.data() + CurveView::kCurveBytes + 256, &bad, sizeof bad);
    view->setCurves(damaged.data());
    EXPECT_EQ(active().pointCount(), 3);
    EXPECT_EQ(view->model(2)->pointCount(), 2);

    // Fewer curves: the active one falls to the last that is left.
    view->setCurveCount(2);
    EXPECT_EQ(view->activeCurve(), 1);
    view->setActiveCurve(2);
    EXPECT_EQ(view->activeCurve(), 1);
    view->setCurveCount(1);
    EXPECT_EQ(view->activeCurve(), 0);
    EXPECT_TRUE(active().handlesShown());
    EXPECT_EQ(view->model(1), nullptr);
    view->setCurveCount(0);
    view->setCurveCount(6);
    EXPECT_EQ(view->curveCount(), 1);

    // Without an active curve the mouse does nothing.
    view->setActiveCurve(-1);
    click(at(105, 105));
    EXPECT_EQ(view->model(0)->pointCount(), 2);
}

TEST_F(CurveViewTest, LevelDotSitsOnTheCurveAndTurnsRedAboveIt) {
    addView({kDiagonal});
    view->setLevel(0.5f);
    const Rect dot = view->levelDot();
    const Point centre(dot.left + 5, dot.top + 5);
    EXPECT_NEAR(centre.h, 105, 2);
    EXPECT_NEAR(centre.v, 105, 2);
    EXPECT_EQ(view->levelCode(), 0);

    view->setLevel(1.5f);
    EXPECT_EQ(view->levelCode(), 1);
    const Rect top = view->levelDot();
    EXPECT_NEAR(top.left + 5, 204, 2);
    EXPECT_NEAR(top.top + 5, 6, 2);
    writeWindowPicture("tierpress-curve-view-level.png");
    EXPECT_EQ(pixel(kLeft + top.left + 5, kTop + top.top + 5), Color(250, 0, 0));

    // Below the curve's lowest output the dot is blue; no level, no dot.
    view->setLevel(1e-9f);
    EXPECT_EQ(view->levelCode(), -1);
    view->setLevel(0.0f);
    host.pump();
    frame->idle();
    EXPECT_NE(pixel(kLeft + top.left + 5, kTop + top.top + 5), Color(250, 0, 0));
}

TEST_F(CurveViewTest, PictureDrawsTheActiveCurveOverTheOthers) {
    const Color inactive{51, 132, 170};
    const Color activeColor{81, 162, 200};
    view = new CurveView(Rect(kLeft, kTop, kLeft + 234, kTop + 234), &listener, 4, 5, nullptr, Point());
    frame->addWidget(view);
    view->setGridColor(Color(6, 62, 87));
    view->setActiveColor(activeColor);
    view->setBackColor(Color(0, 25, 48));
    view->setInactiveColor(inactive);
    view->setCurveCount(3);
    // Curve 2, drawn after the active curve 1 in index order, lies on it.
    const CurvePoints knee{{0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 0.7f}};
    const std::vector<uint8_t> block = curveBlock({kDiagonal, knee, knee});
    view->setCurves(block.data());
    view->setActiveCurve(1);
    view->setAxisTextColor(activeColor);
    view->setLevel(0.3f);
    EXPECT_FALSE(writeWindowPicture("tierpress-curve-view.png").empty());

    // On the knee's upper segment, away from the handles, the active colour wins.
    const Point a = pixelOf(1);
    const Point b = pixelOf(2);
    const int32_t x = (a.h + b.h) / 2;
    const int32_t y = a.v + (b.v - a.v) * (x - a.h) / (b.h - a.h);
    bool activeOnTop = false;
    for (int32_t dy = -1; dy <= 1; ++dy) activeOnTop = activeOnTop || pixel(kLeft + x, kTop + y + dy) == activeColor;
    EXPECT_TRUE(activeOnTop);
    for (int32_t dy = -1; dy <= 1; ++dy) EXPECT_NE(pixel(kLeft + x, kTop + y + dy), inactive) << dy;
    // The diagonal is an inactive curve; the handles are filled grey.
    EXPECT_EQ(pixel(kLeft + 170, kTop + 40), inactive);
    EXPECT_EQ(pixel(kLeft + a.h + 2, kTop + a.v + 2), Color(150, 150, 150));
}

}  // namespace
}  // namespace plug
