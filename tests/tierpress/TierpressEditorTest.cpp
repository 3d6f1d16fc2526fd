// The Tierpress editor driven headless: scripted mouse sessions on the soft
// backend's fake clock, what the host and the effect hear of them, programs
// and rates changing under it, hostile state blocks, the level dot, and the
// pictures of two programs against reference images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifdef PLUG_HAVE_PNG
#include "tests/support/ReferenceImage.h"
#endif

#include "shell/ByteOrder.h"
#include "tests/support/EditorHostEvents.h"
#include "tierpress/BandGraph.h"
#include "tierpress/CurveView.h"
#include "tierpress/TierpressEditor.h"
#include "tierpress/TierpressEffect.h"
#include "tierpress/TierpressParameterTable.h"
#include "toolkit/AnimatedKnob.h"
#include "toolkit/EditorFrame.h"
#include "toolkit/EditorSnapshot.h"
#include "toolkit/ToggleButton.h"
#include "toolkit/ValueDisplay.h"
#include "toolkit/platform/soft/TestDriver.h"

namespace plug {
namespace {

using P = TierpressParam;
using L = TierpressCurveLayout;
using platform::kInputControl;
using platform::kInputShift;
using platform::kPhysicalLeft;
namespace drive = platform::testing;
using test::hostEvents;
using test::recordingHost;

constexpr int32_t kFmRadio = 1;    // four bands, a bent curve on every band
constexpr int32_t kDeEssing = 9;   // two bands
const Point kBandGraphAt(13, 31);
const Point kCurveViewAt(14, 159);
const Point kType1Button(294, 184);
const Point kType0Button(294, 204);
const Point kLimiterButton(294, 270);
const Point kSoloButton(294, 290);

struct Curve {
    std::vector<float> x;
    std::vector<float> y;
    int32_t count = 0;
};

Curve curveIn(const uint8_t* block, int32_t band) {
    const uint8_t* c = block + static_cast<size_t>(band) * L::kBandBytes;
    Curve curve;
    std::memcpy(&curve.count, c + L::kCountOffset, 4);
    const int32_t n = curve.count >= 2 && curve.count <= L::kMaxPoints ? curve.count : 0;
    curve.x.resize(static_cast<size_t>(n));
    curve.y.resize(static_cast<size_t>(n));
    std::memcpy(curve.x.data(), c + L::kXOffset, 4 * static_cast<size_t>(n));
    std::memcpy(curve.y.data(), c + L::kYOffset, 4 * static_cast<size_t>(n));
    return curve;
}

bool operator==(const Curve& a, const Curve& b) { return a.count == b.count && a.x == b.x && a.y == b.y; }
bool operator!=(const Curve& a, const Curve& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& out, const Curve& c) {
    out << c.count << " points:";
    for (size_t i = 0; i < c.x.size(); ++i) out << " (" << c.x[i] << ", " << c.y[i] << ")";
    return out;
}

Point shifted(Point p, Point by) { return Point(p.h + by.h, p.v + by.v); }
Point midpoint(Point a, Point b) { return Point((a.h + b.h) / 2, (a.v + b.v) / 2); }

const Curve kStraight{{0.0f, 1.0f}, {0.0f, 1.0f}, 2};

class TierpressEditorTest : public ::testing::Test {
protected:
    TierpressEditorTest() {
        drive::useFakeClock(30000);
        drive::clearInputScript();
        hostEvents().clear();
        test::hostIdle() = nullptr;
        effect = new TierpressEffect(&recordingHost, &TierpressEditor::attachTo);
        effect->initialize();
        editor = static_cast<TierpressEditor*>(effect->editorObject());
        table = effect->table();
    }
    ~TierpressEditorTest() override {
        test::hostIdle() = nullptr;
        effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f);
        delete effect;
        drive::clearInputScript();
    }
    void open() {
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(effect->dispatch(kOpEditorOpen, 0, 0, host.parent(), 0.0f), 1);
        host.pump();
        hostEvents().clear();
    }
    void close() { effect->dispatch(kOpEditorClose, 0, 0, nullptr, 0.0f); }
    void idle() {
        effect->dispatch(kOpEditorIdle, 0, 0, nullptr, 0.0f);
        host.pump();
    }
    void click(Point p, int32_t modifiers = 0) { test::clickAt(host, p, modifiers); }
    // A press, two moves 10 ms apart and the release, all with `modifiers` held.
    void drag(Point from, Point to, int32_t modifiers = 0) {
        test::playSession(host, {{0, from, kPhysicalLeft | modifiers},
                                 {10, Point((from.h + to.h) / 2, (from.v + to.v) / 2), kPhysicalLeft | modifiers},
                                 {20, to, kPhysicalLeft | modifiers},
                                 {30, to, 0}});
    }
    std::vector<int32_t> events(int32_t opcode) const { return test::hostEventIndices(opcode); }
    BandGraph& graph() const { return *editor->bandGraph(); }
    CurveView& curves() const { return *editor->curveView(); }
    // Window points of the band graph's handles and of the active curve's points.
    Point gainAt(int32_t b) const { return shifted(graph().gainHandle(b), kBandGraphAt); }
    Point borderAt(int32_t k) const { return shifted(graph().borderHandle(k), kBandGraphAt); }
    Point curvePointAt(int32_t i) const { return shifted(curves().model(curves().activeCurve())->pointAt(i), kCurveViewAt); }
    // The curve block as the effect holds it.
    std::vector<uint8_t> tableCurves() const {
        std::vector<uint8_t> block(L::kBlockBytes);
        table->getData(P::kCurves, block.data(), L::kBlockBytes, 0);
        return block;
    }
    Curve tableCurve(int32_t band) const { return curveIn(tableCurves().data(), band); }
    // The window x of a frequency on the band graph's axis.
    int32_t pixelOfHz(float hz) const {
        const Rect inner = graph().innerRect();
        const float lo = std::log2(BandGraph::kMinFrequencyHz), hi = std::log2(graph().maxFrequencyHz());
        return kBandGraphAt.h + inner.left +
               static_cast<int32_t>(std::lround((std::log2(hz) - lo) / (hi - lo) * static_cast<float>(inner.right - inner.left)));
    }
    static void expectRising(const Curve& c) {
        ASSERT_GE(c.count, 2);
        ASSERT_LE(c.count, L::kMaxPoints);
        EXPECT_EQ(c.x.front(), 0.0f);
        EXPECT_EQ(c.x.back(), 1.0f);
        for (size_t i = 1; i < c.x.size(); ++i) {
            EXPECT_LT(c.x[i - 1], c.x[i]) << i;
            EXPECT_LT(c.y[i - 1], c.y[i]) << i;
        }
    }

    drive::HeadlessHost host;
    TierpressEffect* effect;
    TierpressEditor* editor;
    TierpressParameterTable* table;
};

TEST_F(TierpressEditorTest, HasItsSizeBeforeOpeningAndOpensWithTheLayoutOfTheProgram) {
    EXPECT_TRUE(effect->record()->featureFlags & kFlagHasEditor);
    ViewRect* rect = nullptr;
    ASSERT_EQ(effect->dispatch(kOpEditorRect, 0, 0, &rect, 0.0f), 1);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 405);
    EXPECT_EQ(rect->right, 340);
    open();
    ASSERT_TRUE(editor->isOpen());
    EXPECT_EQ(host.window()->width(), 340);
    EXPECT_EQ(host.window()->height(), 405);
    EXPECT_EQ(editor->soloButton()->size(), Rect(267, 282, 322, 299));
    EXPECT_EQ(editor->limiterButton()->size(), Rect(267, 262, 322, 279));
    EXPECT_EQ(editor->type1Button()->size(), Rect(267, 176, 322, 193));
    EXPECT_EQ(editor->type0Button()->size(), Rect(267, 196, 322, 213));
    EXPECT_EQ(editor->gainKnob()->size(), Rect(273, 332, 315, 374));
    EXPECT_EQ(graph().size(), Rect(13, 31, 325, 146));
    EXPECT_EQ(curves().size(), Rect(14, 159, 248, 393));
    // "Default": three bands, the second active, borders at 256 Hz and 2048 Hz, type 1.
    EXPECT_EQ(graph().bandCount(), 3);
    EXPECT_EQ(graph().activeBand(), 1);
    EXPECT_EQ(curves().curveCount(), 3);
    EXPECT_EQ(curves().activeCurve(), 1);
    EXPECT_NEAR(graph().borderHz(1), 256.0f, 0.01f);
    EXPECT_NEAR(graph().borderHz(2), 2048.0f, 0.1f);
    EXPECT_NEAR(graph().borderHz(3), 22050.0f, 0.1f);
    EXPECT_EQ(graph().minGainDb(), -12.0f);
    EXPECT_EQ(graph().maxGainDb(), 12.0f);
    EXPECT_EQ(editor->type1Button()->value(), 1.0f);
    EXPECT_FALSE(editor->type1Button()->isClickable());
    EXPECT_EQ(editor->type0Button()->value(), 0.0f);
    EXPECT_TRUE(editor->type0Button()->isClickable());
    EXPECT_EQ(editor->gainReadout()->value(), 0.0f);
    EXPECT_FLOAT_EQ(editor->gainKnob()->value(), 0.5f);
    ASSERT_EQ(effect->dispatch(kOpEditorRect, 0, 0, &rect, 0.0f), 1);
    EXPECT_EQ(rect->bottom, 405);
    EXPECT_EQ(rect->right, 340);
}

TEST_F(TierpressEditorTest, ButtonsAndTheKnobReachTheEffectAndTheTypePairActsAsARadioPair) {
    open();
    // Only the button that is off reacts: the lit one is not clickable.
    click(kType1Button);
    EXPECT_EQ(table->getReal(P::kType), 1.0f);
    click(kType0Button);
    EXPECT_EQ(table->getReal(P::kType), 0.0f);
    EXPECT_EQ(editor->type0Button()->value(), 1.0f);
    EXPECT_FALSE(editor->type0Button()->isClickable());
    EXPECT_EQ(editor->type1Button()->value(), 0.0f);
    EXPECT_TRUE(editor->type1Button()->isClickable());
    click(kType0Button);
    EXPECT_EQ(table->getReal(P::kType), 0.0f);
    click(kType1Button);
    EXPECT_EQ(table->getReal(P::kType), 1.0f);
    EXPECT_FALSE(editor->type1Button()->isClickable());
    // Type and Limiter are no host parameters; Solo and the gain are, each its own gesture.
    click(kLimiterButton);
    EXPECT_EQ(table->getReal(P::kLimiter), 1.0f);
    EXPECT_TRUE(events(kHostParameterChanged).empty());
    click(kSoloButton);
    EXPECT_EQ(table->getReal(P::kSolo), 1.0f);
    EXPECT_EQ(events(kHostBeginEdit), std::vector<int32_t>{P::kSolo});
    EXPECT_EQ(events(kHostEndEdit), std::vector<int32_t>{P::kSolo});
    hostEvents().clear();
    drag(Point(294, 370), Point(294, 340), platform::kInputAlt);
    EXPECT_GT(table->getReal(P::kGain), 1.0f);
    EXPECT_NEAR(editor->gainReadout()->value(), table->getReal(P::kGain), 1e-5f);
    EXPECT_EQ(events(kHostBeginEdit), std::vector<int32_t>{P::kGain});
    EXPECT_EQ(events(kHostEndEdit), std::vector<int32_t>{P::kGain});
}

TEST_F(TierpressEditorTest, GainDragsAreBracketedForTheirParameterAndMakeTheirBandActive) {
    open();
    const Point g = gainAt(2);
    drag(g, Point(g.h, g.v - 20));
    EXPECT_GT(table->getReal(P::kBandGain3), 2.0f);
    EXPECT_NEAR(table->getReal(P::kBandGain3), graph().bandGain(2), 0.06f);
    EXPECT_EQ(table->getReal(P::kActiveBand), 2.0f);
    EXPECT_EQ(curves().activeCurve(), 2);
    // Every step is its own gesture for parameter 4, and the host hears nothing else.
    const std::vector<int32_t> begins = events(kHostBeginEdit);
    ASSERT_FALSE(begins.empty());
    EXPECT_EQ(begins, std::vector<int32_t>(begins.size(), P::kBandGain3));
    EXPECT_EQ(events(kHostEndEdit), begins);
    const std::vector<int32_t> changes = events(kHostParameterChanged);
    EXPECT_EQ(changes, std::vector<int32_t>(changes.size(), P::kBandGain3));
    // Shift puts a gain at 0 dB; Control moves it 0.01 dB a pixel.
    click(gainAt(2), kInputShift);
    EXPECT_EQ(table->getReal(P::kBandGain3), 0.0f);
    const Point g0 = gainAt(0);
    drag(g0, Point(g0.h, g0.v - 50), kInputControl);
    // Each step lands in the table's 0.1 dB steps, which the graph then shows.
    EXPECT_NEAR(graph().bandGain(0), 0.5f, 0.1001f);
    EXPECT_FLOAT_EQ(table->getReal(P::kBandGain1), graph().bandGain(0));
    EXPECT_EQ(table->getReal(P::kActiveBand), 0.0f);
    // A click into a band's column selects it without changing its gain.
    click(Point(borderAt(1).h + 10, gainAt(1).v + 30));
    EXPECT_EQ(table->getReal(P::kActiveBand), 1.0f);
    EXPECT_EQ(table->getReal(P::kBandGain2), 0.0f);
    // Thirty one-pixel steps with Control move 0.3 dB, though each step alone
    // is less than the table's own step: the graph keeps the unrounded value.
    std::vector<platform::testing::InputStep> steps;
    const Point g1 = gainAt(1);
    for (int32_t i = 0; i <= 30; ++i) {
        steps.push_back({static_cast<uint32_t>(i * 20), Point(g1.h, g1.v - i), kPhysicalLeft | kInputControl});
    }
    steps.push_back({700, Point(g1.h, g1.v - 30), 0});
    test::playSession(host, steps);
    EXPECT_NEAR(table->getReal(P::kBandGain2), 0.3f, 0.051f);
}

// The wheel over a gain handle moves the gain half a decibel a notch, a
// tenth of that with Shift; the burst is one gesture, ended once the wheel rests.
TEST_F(TierpressEditorTest, TheWheelOverAGainHandleStepsItInOneGesturePerBurst) {
    open();
    const Point g = gainAt(1);
    const float before = table->getReal(P::kBandGain2);
    platform::testing::setInputScript({{0, g, 0}});
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(editor->wheelTurned(1.0f));
    platform::testing::setInputScript({{0, g, platform::kInputShift}});
    EXPECT_TRUE(editor->wheelTurned(-1.0f));
    EXPECT_NEAR(table->getReal(P::kBandGain2), before + 1.45f, 0.051f);
    EXPECT_EQ(events(kHostBeginEdit), std::vector<int32_t>{P::kBandGain2});
    EXPECT_TRUE(events(kHostEndEdit).empty());
    platform::testing::advanceClock(EditorFrame::kWheelRestMs);
    idle();
    EXPECT_EQ(events(kHostEndEdit), std::vector<int32_t>{P::kBandGain2});
}

TEST_F(TierpressEditorTest, BorderDragsReachTheirParametersAndTheHighestStopsAtAQuarterOfTheRate) {
    open();
    const Point b1 = borderAt(1);
    drag(b1, Point(b1.h + 20, b1.v));
    EXPECT_GT(table->getReal(P::kBorder1), 8.3f);
    EXPECT_FLOAT_EQ(table->getReal(P::kBorder1), graph().border(1));
    EXPECT_EQ(table->getReal(P::kBorder2), 11.0f);
    // A border drag does not change the active band.
    EXPECT_EQ(table->getReal(P::kActiveBand), 1.0f);
    // Shift: the border's even spacing; Control: 0.001 octave a pixel.
    click(borderAt(1), kInputShift);
    EXPECT_NEAR(table->getReal(P::kBorder1), graph().defaultBorder(1), 1e-5f);
    const float before = table->getReal(P::kBorder1);
    const Point b1Now = borderAt(1);
    drag(b1Now, Point(b1Now.h + 40, b1Now.v), kInputControl);
    EXPECT_NEAR(table->getReal(P::kBorder1), before + 0.04f, 1e-4f);
    // The highest crossover dragged to 15 kHz stops at 11025 Hz, and its
    // parameter receives that border.
    const Point b2 = borderAt(2);
    drag(b2, Point(pixelOfHz(15000.0f), b2.v));
    EXPECT_EQ(graph().bandCount(), 3);
    EXPECT_NEAR(graph().borderHz(2), 11025.0f, 0.5f);
    EXPECT_NEAR(table->getReal(P::kBorder2), std::log2(11025.0f), 1e-5f);
    EXPECT_TRUE(events(kHostParameterChanged).empty());
}

TEST_F(TierpressEditorTest, BandsAddedAndRemovedAtBothEndsCarryTheirCurves) {
    effect->selectProgram(kFmRadio);
    open();
    ASSERT_EQ(graph().bandCount(), 4);
    std::vector<float> gains;
    for (int32_t b = 0; b < 4; ++b) gains.push_back(table->getReal(P::kBandGain1 + b));
    ASSERT_NE(gains[0], gains[1]);
    const std::vector<uint8_t> original = tableCurves();
    std::vector<Curve> was;
    for (int32_t b = 0; b < 4; ++b) was.push_back(curveIn(original.data(), b));
    ASSERT_NE(was[0], kStraight);

    // The lowest border pulled in: a new first band with a straight curve, the others move up.
    const Point b0 = borderAt(0);
    drag(b0, Point(b0.h + 30, b0.v));
    ASSERT_EQ(graph().bandCount(), 5);
    EXPECT_EQ(table->getReal(P::kBands), 5.0f);
    EXPECT_EQ(curves().curveCount(), 5);
    EXPECT_EQ(tableCurve(0), kStraight);
    for (int32_t b = 0; b < 4; ++b) EXPECT_EQ(tableCurve(b + 1), was[b]) << b;
    // The gains move with their bands; the new one takes its neighbour's.
    EXPECT_EQ(table->getReal(P::kBandGain1), gains[0]);
    for (int32_t b = 0; b < 4; ++b) EXPECT_NEAR(table->getReal(P::kBandGain2 + b), gains[b], 1e-5f) << b;
    EXPECT_EQ(table->getReal(P::kActiveBand), static_cast<float>(graph().activeBand()));
    EXPECT_EQ(table->getReal(P::kActiveBand), 3.0f);
    // The first crossover pushed to the bottom: the new band goes, the curves move back.
    const Point b1 = borderAt(1);
    drag(b1, Point(kBandGraphAt.h + graph().innerRect().left, b1.v));
    ASSERT_EQ(graph().bandCount(), 4);
    EXPECT_EQ(table->getReal(P::kBands), 4.0f);
    for (int32_t b = 0; b < 4; ++b) EXPECT_EQ(tableCurve(b), was[b]) << b;
    for (int32_t b = 0; b < 4; ++b) EXPECT_NEAR(table->getReal(P::kBandGain1 + b), gains[b], 1e-5f) << b;

    // The top border pulled in: a straight curve for the new last band.
    const Point top = borderAt(4);
    drag(top, Point(top.h - 30, top.v));
    ASSERT_EQ(graph().bandCount(), 5);
    EXPECT_EQ(table->getReal(P::kBands), 5.0f);
    EXPECT_EQ(tableCurve(4), kStraight);
    for (int32_t b = 0; b < 4; ++b) EXPECT_EQ(tableCurve(b), was[b]) << b;
    // The highest crossover pushed to the top: the last band and its curve go.
    const Point b4 = borderAt(4);
    drag(b4, Point(kBandGraphAt.h + graph().innerRect().right, b4.v));
    ASSERT_EQ(graph().bandCount(), 4);
    EXPECT_EQ(table->getReal(P::kBands), 4.0f);
    for (int32_t b = 0; b < 4; ++b) EXPECT_EQ(tableCurve(b), was[b]) << b;
    // The borders the graph shows are the program's.
    for (int32_t k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(table->getReal(P::kBands + k), graph().border(k)) << k;
}

TEST_F(TierpressEditorTest, CurveEditsReachTheTableRisingAndAtMostThirtyTwoPoints) {
    open();
    ASSERT_EQ(curves().activeCurve(), 1);
    // A click on the curve inserts a point, reported at once.
    const Point mid = midpoint(curvePointAt(0), curvePointAt(1));
    click(mid);
    EXPECT_EQ(tableCurve(1).count, 3);
    EXPECT_EQ(tableCurve(0), kStraight);
    // The new point dragged up and far to the right stays between its neighbours.
    drag(curvePointAt(1), Point(curvePointAt(1).h + 300, curvePointAt(1).v - 60));
    Curve c = tableCurve(1);
    expectRising(c);
    EXPECT_GT(c.y[1], 0.6f);
    // Shift-click removes it.
    click(curvePointAt(1), kInputShift);
    EXPECT_EQ(tableCurve(1), kStraight);
    // Clicks all along the line stop at 32 points; the curve keeps rising.
    for (int32_t i = 0; i < 80; ++i) {
        const Point a = curvePointAt(0), b = curvePointAt(curves().model(1)->pointCount() - 1);
        const int32_t step = (i * 7) % 40 + 1;
        click(Point(a.h + (b.h - a.h) * step / 41, a.v + (b.v - a.v) * step / 41));
    }
    c = tableCurve(1);
    EXPECT_GE(c.count, 12);
    expectRising(c);
    // A rubber band over the middle selects points that then move together.
    const Point first = curvePointAt(0), last = curvePointAt(c.count - 1);
    const Point from(first.h + (last.h - first.h) / 3, last.v - 2), to(first.h + (last.h - first.h) * 2 / 3, first.v + 2);
    drag(Point(from.h, from.v), Point(to.h, to.v));
    EXPECT_TRUE(curves().groupMove());
    const Curve beforeMove = tableCurve(1);
    int32_t grabbed = -1;
    for (int32_t i = 1; i + 1 < beforeMove.count && grabbed < 0; ++i) {
        const Point p = curvePointAt(i);
        if (p.h > from.h + 3 && p.h < to.h - 3) grabbed = i;
    }
    ASSERT_GT(grabbed, 0);
    drag(curvePointAt(grabbed), Point(curvePointAt(grabbed).h, curvePointAt(grabbed).v - 8));
    const Curve moved = tableCurve(1);
    expectRising(moved);
    int32_t changed = 0;
    for (int32_t i = 0; i < moved.count; ++i) changed += moved.y[i] != beforeMove.y[i];
    EXPECT_GT(changed, 1);
    // The curve block is no host parameter.
    EXPECT_TRUE(events(kHostParameterChanged).empty());

    // A full curve of 32 points takes no more.
    std::vector<uint8_t> block = tableCurves();
    uint8_t* full = block.data() + L::kBandBytes;
    for (int32_t i = 0; i < 32; ++i) {
        const float x = static_cast<float>(i) / 31.0f;
        const float y = std::sqrt(x);
        std::memcpy(full + L::kXOffset + 4 * i, &x, 4);
        std::memcpy(full + L::kYOffset + 4 * i, &y, 4);
    }
    const int32_t count = 32;
    std::memcpy(full + L::kCountOffset, &count, 4);
    editor->dataChanged(P::kCurves, block.data(), L::kBlockBytes);
    ASSERT_EQ(curves().model(1)->pointCount(), 32);
    click(midpoint(curvePointAt(20), curvePointAt(21)));
    drag(curvePointAt(10), Point(curvePointAt(10).h + 3, curvePointAt(10).v - 3));
    EXPECT_EQ(tableCurve(1).count, 32);
    expectRising(tableCurve(1));
}

TEST_F(TierpressEditorTest, StoredBordersSurviveOpeningAndProgramLoadsInAnyOrder) {
    // Borders above the even spacing of the next: opening must not clip the lower one.
    effect->applyParameter(P::kBorder1, 12.5f);
    effect->applyParameter(P::kBorder2, 13.5f);
    open();
    EXPECT_FLOAT_EQ(graph().border(1), 12.5f);
    EXPECT_FLOAT_EQ(graph().border(2), 13.5f);
    // Closed and opened again without a change, the program keeps them.
    close();
    open();
    EXPECT_FLOAT_EQ(graph().border(1), 12.5f);
    EXPECT_EQ(table->getReal(P::kBorder1), 12.5f);
    // Program loads with the editor open: two bands, then four, then back.
    effect->selectProgram(kDeEssing);
    EXPECT_EQ(graph().bandCount(), 2);
    EXPECT_EQ(curves().curveCount(), 2);
    EXPECT_NEAR(graph().border(1), 11.2847f, 1e-4f);
    effect->selectProgram(kFmRadio);
    EXPECT_EQ(graph().bandCount(), 4);
    EXPECT_EQ(graph().activeBand(), 2);
    for (int32_t k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(graph().border(k), table->getReal(P::kBands + k)) << k;
    EXPECT_EQ(curves().model(0)->pointCount(), 3);
    effect->selectProgram(0);
    EXPECT_FLOAT_EQ(graph().border(1), 12.5f);
    EXPECT_FLOAT_EQ(graph().border(2), 13.5f);
}

// A rate change may come from the audio thread: it is only stored; the next
// idle lays out the band graph and tells the host the band gains again. The
// program keeps its borders: the crossover limits them itself.
TEST_F(TierpressEditorTest, RateChangesLayOutAtTheNextIdleAndRewriteNoBorder) {
    effect->selectProgram(kFmRadio);
    open();
    const float storedTop = table->getReal(P::kBorder3);
    effect->dispatch(kOpSetSampleRate, 0, 0, nullptr, 16000.0f);
    EXPECT_EQ(graph().maxFrequencyHz(), 22050.0f);
    idle();
    EXPECT_EQ(graph().maxFrequencyHz(), 8000.0f);
    EXPECT_LE(graph().borderHz(3), 8000.0f);
    EXPECT_EQ(table->getReal(P::kBorder3), storedTop);
    EXPECT_EQ(events(kHostParameterChanged), (std::vector<int32_t>{2, 3, 4, 5, 6}));
    // A rate that leaves no frequency span is ignored.
    hostEvents().clear();
    effect->dispatch(kOpSetSampleRate, 0, 0, nullptr, 40.0f);
    idle();
    EXPECT_EQ(graph().maxFrequencyHz(), 8000.0f);
    EXPECT_TRUE(events(kHostParameterChanged).empty());
    // A drag at the new rate stops the highest crossover at a quarter of it.
    effect->dispatch(kOpSetSampleRate, 0, 0, nullptr, 44100.0f);
    idle();
    const Point b3 = borderAt(3);
    drag(b3, Point(pixelOfHz(15000.0f), b3.v));
    EXPECT_NEAR(graph().borderHz(3), 11025.0f, 0.5f);
    EXPECT_NEAR(table->getReal(P::kBorder3), std::log2(11025.0f), 1e-5f);
    // At a rate whose quarter lies below the two highest borders, the highest
    // one nudged still ends at the quarter: the borders below make room.
    effect->dispatch(kOpSetSampleRate, 0, 0, nullptr, 3000.0f);
    idle();
    ASSERT_GT(graph().borderHz(2), 750.0f);
    const Point top = borderAt(3);
    drag(top, Point(top.h - 3, top.v));
    EXPECT_LE(graph().borderHz(3), 750.5f);
    EXPECT_LE(graph().border(2), graph().border(3) - BandGraph::kMinBandOctaves + 1e-4f);
}

// Damaged values straight in the table (as a program image can hold them
// in the other order), and an image with bad band and point counts.
TEST_F(TierpressEditorTest, HostileStateOpensAndEditsWithoutFault) {
    void* data = nullptr;
    ASSERT_EQ(effect->saveState(&data, true), TierpressEffect::kProgramBytes);
    std::vector<uint8_t> image(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + TierpressEffect::kProgramBytes);
    writeBigEndianFloat(image.data() + 4 * P::kActiveBand, 7.0f);
    writeBigEndianFloat(image.data() + 4 * P::kBands, 9.0f);
    constexpr int32_t kCurves = 4 * 15;
    writeBigEndian32(image.data() + kCurves + L::kCountOffset, 0);
    writeBigEndian32(image.data() + kCurves + L::kBandBytes + L::kCountOffset, 40);
    writeBigEndian32(image.data() + kCurves + 2 * L::kBandBytes + L::kCountOffset, 0x7FFFFFFF);
    ASSERT_EQ(effect->loadState(image.data(), static_cast<int32_t>(image.size()), true), 0);
    // The values a table can hold past its own limits reach the editor too.
    table->setReal(P::kBands, 9.0f);
    table->setReal(P::kActiveBand, 7.0f);
    open();
    EXPECT_EQ(editor->bandCount(), 5);
    EXPECT_EQ(graph().bandCount(), 5);
    EXPECT_EQ(editor->activeBand(), 4);
    EXPECT_EQ(curves().activeCurve(), 4);
    for (int32_t b = 0; b < 5; ++b) EXPECT_EQ(curves().model(b)->pointCount(), 2) << b;
    // Edits on every part work and store sound curves.
    effect->applyParameter(P::kActiveBand, 0.0f);
    ASSERT_EQ(curves().activeCurve(), 0);
    click(midpoint(curvePointAt(0), curvePointAt(1)));
    EXPECT_EQ(tableCurve(0).count, 3);
    expectRising(tableCurve(0));
    EXPECT_EQ(tableCurve(1), kStraight);
    const Point b1 = borderAt(1);
    drag(b1, Point(kBandGraphAt.h + graph().innerRect().left, b1.v));
    EXPECT_EQ(graph().bandCount(), 4);
    EXPECT_EQ(table->getReal(P::kBands), 4.0f);
    const Point g = gainAt(1);
    drag(g, Point(g.h, g.v - 10));
    EXPECT_GT(table->getReal(P::kBandGain2), 0.5f);
    // Band counts stored as 0.5 and NaN read as one band, as the engine reads them.
    EXPECT_EQ(TierpressEditor::usableBandCount(0.5f), 1);
    EXPECT_EQ(TierpressEditor::usableBandCount(std::nanf("")), 1);
    EXPECT_EQ(TierpressEditor::usableBandCount(4.9f), 4);
    EXPECT_EQ(TierpressEditor::usableActiveBand(2.9f, 3), 2);
    EXPECT_EQ(TierpressEditor::usableActiveBand(-3.0f, 3), 0);
}

TEST_F(TierpressEditorTest, CurveBlockTravelsFromTheEditorThroughStateToANewInstance) {
    effect->selectProgram(kFmRadio);
    open();
    click(midpoint(curvePointAt(1), curvePointAt(2)));
    drag(curvePointAt(2), Point(curvePointAt(2).h, curvePointAt(2).v - 10));
    const std::vector<uint8_t> edited = tableCurves();
    EXPECT_EQ(curveIn(edited.data(), 2).count, 4);
    void* data = nullptr;
    const int32_t bytes = effect->saveState(&data, false);
    ASSERT_EQ(bytes, TierpressEffect::kBankBytes);
    TierpressEffect other(&recordingHost);
    ASSERT_TRUE(other.initialize());
    ASSERT_EQ(other.loadState(data, bytes, false), 0);
    other.selectProgram(kFmRadio);
    std::vector<uint8_t> restored(L::kBlockBytes);
    other.table()->getData(P::kCurves, restored.data(), L::kBlockBytes, 0);
    EXPECT_EQ(restored, edited);
}

TEST_F(TierpressEditorTest, LevelDotFollowsTheMeterThroughTheHandshake) {
    open();
    table->requestFlag().store(0);
    table->setReal(P::kPeak, 0.5f);
    idle();
    EXPECT_EQ(table->requestFlag().load(), 1) << "the editor asks for the next value after reading";
    EXPECT_EQ(table->readerBusy().load(), 0);
    EXPECT_EQ(curves().level(), 0.5f);
    const Rect loud = curves().levelDot();
    table->setReal(P::kPeak, 0.05f);
    idle();
    const Rect quiet = curves().levelDot();
    EXPECT_GT(quiet.top, loud.top);
    EXPECT_LT(quiet.left, loud.left);
    // Read again at every idle, a meter that keeps its dot in place draws nothing.
    EXPECT_FALSE(curves().needsRedraw());
    table->setReal(P::kPeak, 0.05f);
    idle();
    EXPECT_FALSE(curves().needsRedraw());
    curves().setLevel(0.05f);
    EXPECT_FALSE(curves().needsRedraw());
    curves().setLevel(0.5f);
    EXPECT_TRUE(curves().needsRedraw());
    idle();
    // The moved dot is drawn by itself; the plot then looks as wholly drawn again.
    const Rect dotBefore = curves().levelDot();
    host.window()->invalidate(nullptr);
    host.pump();
    table->setReal(P::kPeak, 0.5f);
    idle();
    auto plotPixels = [&] {
        Rect area = curves().innerRect();
        area.offset(curves().size().left, curves().size().top);
        const platform::SoftImage& image = host.window()->image();
        std::vector<uint32_t> pixels;
        for (int32_t y = area.top; y < area.bottom; ++y) {
            pixels.insert(pixels.end(), image.row(y) + area.left, image.row(y) + area.right);
        }
        return pixels;
    };
    ASSERT_NE(curves().levelDot(), dotBefore);
    const std::vector<uint32_t> moved = plotPixels();
    host.window()->invalidate(nullptr);
    host.pump();
    EXPECT_TRUE(moved == plotPixels());
    // On the straight curve the dot sits on the diagonal.
    const Rect plot = curves().innerRect();
    EXPECT_NEAR((quiet.left + quiet.right) / 2 - plot.left, plot.bottom - (quiet.top + quiet.bottom) / 2, 3);
    // The engine answers the request while processing.
    std::vector<float> left(2048, 0.5f), right(2048, 0.5f);
    float* io[2] = {left.data(), right.data()};
    effect->dispatch(kOpSwitchProcessing, 0, 1, nullptr, 0.0f);
    effect->processReplace(io, io, 2048);
    EXPECT_EQ(table->requestFlag().load(), 0);
    idle();
    EXPECT_EQ(curves().level(), table->getReal(P::kPeak));
    // Suspended: no value, no dot.
    effect->dispatch(kOpSwitchProcessing, 0, 0, nullptr, 0.0f);
    idle();
    EXPECT_LT(curves().level(), 0.0f);
}

// The host's idle, called from inside a drag, loads a program or closes the
// editor: the gesture ends there and nothing of the old drag is written
// into the new program.
TEST_F(TierpressEditorTest, DragsEndWhenTheHostLoadsAProgramOrClosesTheEditorMidDrag) {
    open();
    click(midpoint(curvePointAt(0), curvePointAt(1)));
    bool loaded = false;
    test::hostIdle() = [&] {
        if (!loaded) {
            loaded = true;
            effect->selectProgram(kFmRadio);
        }
    };
    const Point p = curvePointAt(1);
    test::playSession(host, {{0, p, kPhysicalLeft},
                             {200, Point(p.h + 5, p.v - 5), kPhysicalLeft},
                             {400, Point(p.h + 40, p.v - 40), kPhysicalLeft},
                             {600, Point(p.h + 60, p.v - 60), kPhysicalLeft},
                             {800, Point(p.h + 60, p.v - 60), 0}});
    ASSERT_TRUE(loaded);
    const std::vector<uint8_t> fm = tableCurves();
    TierpressEffect fresh(&recordingHost);
    fresh.initialize();
    fresh.selectProgram(kFmRadio);
    std::vector<uint8_t> factory(L::kBlockBytes);
    fresh.table()->getData(P::kCurves, factory.data(), L::kBlockBytes, 0);
    EXPECT_EQ(fm, factory);
    EXPECT_EQ(curves().grabbedPoint(), -1);
    // A border drag during which the program changes back.
    loaded = false;
    test::hostIdle() = [&] {
        if (!loaded) {
            loaded = true;
            effect->selectProgram(0);
        }
    };
    const Point b = borderAt(1);
    test::playSession(host, {{0, b, kPhysicalLeft},
                             {200, Point(b.h + 5, b.v), kPhysicalLeft},
                             {400, Point(b.h + 30, b.v), kPhysicalLeft},
                             {600, Point(b.h + 30, b.v), 0}});
    ASSERT_TRUE(loaded);
    EXPECT_EQ(table->getReal(P::kBorder1), 8.0f);
    EXPECT_EQ(graph().grabbedHandle(), -1);
    // Closed mid-drag.
    bool closed = false;
    test::hostIdle() = [&] {
        if (!closed) {
            closed = true;
            close();
        }
    };
    const Point g = gainAt(0);
    test::playSession(host, {{0, g, kPhysicalLeft},
                             {200, Point(g.h, g.v - 5), kPhysicalLeft},
                             {400, Point(g.h, g.v - 30), kPhysicalLeft},
                             {600, Point(g.h, g.v - 30), 0}});
    EXPECT_TRUE(closed);
    EXPECT_FALSE(editor->isOpen());
    test::hostIdle() = nullptr;
    open();
    EXPECT_EQ(graph().bandCount(), 3);
}

// Changes from other threads, and while closed, are shown by the next idle or opening.
TEST_F(TierpressEditorTest, ChangesFromOtherThreadsWaitForTheNextIdle) {
    open();
    std::thread([&] {
        effect->selectProgram(kFmRadio);
        effect->applyParameter(P::kGain, 0.75f);
    }).join();
    EXPECT_EQ(graph().bandCount(), 3);
    idle();
    EXPECT_EQ(graph().bandCount(), 4);
    EXPECT_EQ(curves().curveCount(), 4);
    EXPECT_EQ(curves().model(0)->pointCount(), 3);
    for (int32_t k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(graph().border(k), table->getReal(P::kBands + k)) << k;
    EXPECT_FLOAT_EQ(editor->gainKnob()->value(), 0.75f);
    EXPECT_FLOAT_EQ(editor->gainReadout()->value(), 6.0f);
    close();
    effect->selectProgram(kDeEssing);
    open();
    EXPECT_EQ(graph().bandCount(), 2);
}

#ifdef PLUG_HAVE_PNG
using test::unmatchedPixels;

// "Default" and the four-band "FM Radio" against reference images, this
// test's own renders of a fresh instance, checked by eye: run
// `PLUG_UPDATE_GOLDEN=1 tierpress_editor_window_tests --gtest_filter='*ReferenceImage*'`
// to write the renders over data/TierpressDefault.png and TierpressFourBands.png,
// look at them, and commit them only when the artwork or the layout changed on purpose.
TEST_F(TierpressEditorTest, ProgramsLookLikeTheirReferenceImages) {
    constexpr size_t kAllowedUnmatched = 8;
    struct Case {
        int32_t program;
        const char* golden;
    };
    const Case cases[] = {{0, "TierpressDefault.png"}, {kFmRadio, "TierpressFourBands.png"}};
    std::vector<std::vector<unsigned char>> references;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        effect->selectProgram(c.program);
        const test::RenderedPicture picture = test::renderBesideReference(
            effect->record(), std::string(PLUG_SOURCE_DIR) + "/tests/tierpress/data/" + c.golden, c.golden, 340, 405);
        ASSERT_TRUE(picture.valid());
        references.push_back(picture.reference);
        EXPECT_LE(unmatchedPixels(picture.render, picture.reference, 340, 405), kAllowedUnmatched);
    }
    // The two programs differ where the comparison looks.
    ASSERT_EQ(references.size(), 2u);
    EXPECT_GT(unmatchedPixels(references[0], references[1], 340, 405), 100u);
}
#endif

}  // namespace
}  // namespace plug
