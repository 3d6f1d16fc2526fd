#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/tierpress/EditorWidgetFixture.h"
#include "tierpress/BandGraph.h"
#include "toolkit/FloatingLabel.h"

namespace plug {
namespace {

using platform::kInputControl;
using platform::kInputShift;
using test::hostLog;

// Octave values go through single-precision log2 and pixel maps.
constexpr float kOctaveTolerance = 1e-4f;

// Reads the code of every report, as the editor does.
class NotificationListener : public ValueListener {
public:
    void valueChanged(Canvas*, ValueWidget* widget) override {
        codes.push_back(static_cast<BandGraph*>(widget)->takeNotification());
    }
    std::vector<int32_t> codes;
};

class BandGraphTest : public test::EditorWidgetTest {
protected:
    // The editor's size for the graph, at the window's top-left corner.
    BandGraph* addGraph(int32_t maxBands = 5, int32_t sampleRate = 44100) {
        auto* graph = new BandGraph(Rect(0, 0, 312, 115), &codes, 3, maxBands, sampleRate, nullptr);
        frame->addWidget(graph);
        return graph;
    }
    static float lowEnd() { return std::log2(25.0f); }

    NotificationListener codes;
};

TEST_F(BandGraphTest, BordersKeepHalfAnOctaveApartInsideTheRange) {
    BandGraph* graph = addGraph();
    const float high = std::log2(22050.0f);
    struct Case {
        int32_t border;
        float octave;
        float expected;
    };
    // Defaults are evenly spaced: about 1.957 octaves a band.
    const float step = std::log2(22050.0f / 25.0f) / 5.0f;
    for (const Case& c : {Case{2, 100.0f, lowEnd() + 3 * step - 0.5f}, Case{2, -3.0f, lowEnd() + step + 0.5f},
                          Case{0, 1.0f, lowEnd()}, Case{5, 20.0f, high}, Case{1, NAN, lowEnd() + 0.5f},
                          Case{-1, 9.0f, 0.0f}, Case{6, 9.0f, 0.0f}}) {
        graph->resetBands();
        graph->setBorder(c.border, c.octave);
        EXPECT_NEAR(graph->border(c.border), c.expected, kOctaveTolerance) << c.border << " " << c.octave;
    }

    // Fixed outer borders stay at the ends whatever is asked.
    graph->setFixedOuterBorders(true);
    graph->setBorder(0, 9.0f);
    graph->setBorder(5, 9.0f);
    EXPECT_NEAR(graph->border(0), lowEnd(), kOctaveTolerance);
    EXPECT_NEAR(graph->border(5), high, kOctaveTolerance);

    // Parked borders are all at the top: a border between two neighbours
    // closer than an octave ends half an octave below the upper one, even
    // though that is below the lower one plus half an octave.
    graph->parkBorders();
    graph->setBorder(2, 5.0f);
    EXPECT_NEAR(graph->border(2), high - 0.5f, kOctaveTolerance);
    EXPECT_LT(graph->border(2), graph->border(1) + 0.5f);
}

TEST_F(BandGraphTest, SampleRateSetsTheTopFrequencyAndPullsBordersIn) {
    BandGraph* graph = addGraph(5, 44100);
    graph->setFixedOuterBorders(true);
    EXPECT_FLOAT_EQ(graph->maxFrequencyHz(), 22050.0f);
    graph->setSampleRate(96000);
    EXPECT_FLOAT_EQ(graph->maxFrequencyHz(), 24000.0f);
    EXPECT_NEAR(graph->borderHz(5), 24000.0f, 0.5f);
    graph->setSampleRate(0);
    EXPECT_FLOAT_EQ(graph->maxFrequencyHz(), 24000.0f);

    // At 8 kHz every border fits under 4 kHz, still half an octave apart,
    // and the top handle sits on the plot's right edge.
    graph->setSampleRate(8000);
    EXPECT_NEAR(graph->borderHz(5), 4000.0f, 0.5f);
    for (int32_t k = 1; k <= 5; ++k) EXPECT_GE(graph->border(k) - graph->border(k - 1), 0.5f - kOctaveTolerance);
    EXPECT_EQ(graph->borderHandle(5).h, graph->innerRect().right);

    // Borders and gains in and out as lists; gains are limited to the range.
    graph->setSampleRate(44100);
    const float hz[6] = {25.0f, 100.0f, 400.0f, -1600.0f, 6400.0f, 22050.0f};
    const float db[5] = {-3.0f, 0.0f, 30.0f, -30.0f, 1.5f};
    graph->setBordersHzAndGains(hz, db);
    float hzOut[6] = {};
    float dbOut[5] = {};
    graph->getBordersHzAndGains(hzOut, dbOut);
    for (int32_t k = 0; k < 6; ++k) EXPECT_NEAR(hzOut[k], std::fabs(hz[k]), std::fabs(hz[k]) * 1e-4f) << k;
    const float expectedDb[5] = {-3.0f, 0.0f, 20.0f, -20.0f, 1.5f};
    for (int32_t b = 0; b < 5; ++b) EXPECT_FLOAT_EQ(dbOut[b], expectedDb[b]) << b;
}

TEST_F(BandGraphTest, HandlesAreHitByTheirGrownRectanglesAndBandsByColumn) {
    BandGraph* graph = addGraph();
    graph->setBandGain(1, 10.0f);
    const Point gain1 = graph->gainHandle(1);
    const Point border2 = graph->borderHandle(2);
    EXPECT_EQ(border2.v, graph->innerRect().bottom);
    EXPECT_EQ(gain1.h, graph->borderHandle(1).h + (border2.h - graph->borderHandle(1).h) / 2);
    struct Case {
        Point at;
        int32_t handle;
    };
    // Handle rectangles are (x - 3, y - 3, x + 4, y + 4), grown by 5 for hits.
    for (const Case& c : {Case{gain1, 1}, Case{Point(gain1.h - 8, gain1.v), 1}, Case{Point(gain1.h + 9, gain1.v + 9), 1},
                          Case{Point(gain1.h - 9, gain1.v), -1}, Case{Point(gain1.h, gain1.v + 10), -1},
                          Case{border2, 5 + 2}, Case{Point(border2.h + 9, border2.v - 8), 5 + 2}}) {
        EXPECT_EQ(graph->hitHandle(c.at.h, c.at.v), c.handle) << c.at.h << "," << c.at.v;
    }
    EXPECT_EQ(graph->bandAt(border2.h), 2);
    EXPECT_EQ(graph->bandAt(border2.h - 1), 1);
    EXPECT_EQ(graph->bandAt(graph->borderHandle(0).h - 1), -1);
    EXPECT_EQ(graph->bandAt(500), 4);
}

TEST_F(BandGraphTest, ClicksSelectBandsAndReportTheirCodes) {
    BandGraph* graph = addGraph();
    const int32_t between = graph->borderHandle(2).h + 12;
    click(Point(between, 70));
    EXPECT_EQ(graph->activeBand(), 2);
    EXPECT_EQ(codes.codes, std::vector<int32_t>{0x42});
    EXPECT_EQ(graph->takeNotification(), 0);

    // Left of border 0's handle there is no band: nothing is reported.
    graph->setBorder(0, 7.0f);
    codes.codes.clear();
    click(Point(graph->borderHandle(0).h - 20, 70));
    EXPECT_TRUE(codes.codes.empty());
    EXPECT_EQ(graph->activeBand(), 2);

    // A click on a handle reports it unchanged.
    const float before = graph->border(3);
    click(graph->borderHandle(3));
    click(graph->gainHandle(4));
    EXPECT_EQ(codes.codes, (std::vector<int32_t>{0x13, 0x24}));
    EXPECT_EQ(graph->border(3), before);
    EXPECT_EQ(graph->activeBand(), 4);

    // The code is read once.
    graph->setBandGain(0, 1.0f);
    click(graph->gainHandle(0));
    EXPECT_EQ(graph->takeNotification(), 0);  // the listener took it
    codes.codes.clear();
}

TEST_F(BandGraphTest, GainDragsFollowTheMouseWithinTheRangeAndShiftAndControlModifyThem) {
    BandGraph* graph = addGraph();
    graph->setGainRange(-12.0f, 12.0f);

    const Point h1 = graph->gainHandle(1);
    drag({h1, Point(h1.h, h1.v - 10), Point(h1.h + 30, -400)});
    EXPECT_FLOAT_EQ(graph->bandGain(1), 12.0f);
    EXPECT_EQ(graph->activeBand(), 1);
    drag({graph->gainHandle(1), Point(h1.h, 2000)});
    EXPECT_FLOAT_EQ(graph->bandGain(1), -12.0f);
    // Only band 1 moved, and every report named it.
    EXPECT_FLOAT_EQ(graph->bandGain(0), 0.0f);
    for (int32_t code : codes.codes) EXPECT_EQ(code, 0x21);

    // Control: 0.01 dB a pixel, upwards raises.
    graph->setBandGain(2, 1.0f);
    const Point h2 = graph->gainHandle(2);
    drag({h2, Point(h2.h, h2.v - 10), Point(h2.h + 5, h2.v - 30)}, kInputControl);
    EXPECT_NEAR(graph->bandGain(2), 1.3f, 1e-4f);

    // Shift resets to 0 dB.
    codes.codes.clear();
    click(graph->gainHandle(2), kInputShift);
    EXPECT_FLOAT_EQ(graph->bandGain(2), 0.0f);
    EXPECT_EQ(codes.codes, std::vector<int32_t>{0x22});
    EXPECT_FALSE(graph->readoutShown());
}

TEST_F(BandGraphTest, BorderDragsStopAtTheNeighboursAndShiftAndControlModifyThem) {
    BandGraph* graph = addGraph();
    const Point b2 = graph->borderHandle(2);
    drag({b2, Point(b2.h + 20, b2.v), Point(400, b2.v)});
    EXPECT_NEAR(graph->border(2), graph->border(3) - 0.5f, kOctaveTolerance);
    drag({graph->borderHandle(2), Point(-50, b2.v)});
    EXPECT_NEAR(graph->border(2), graph->border(1) + 0.5f, kOctaveTolerance);
    for (int32_t code : codes.codes) EXPECT_EQ(code, 0x12);

    // Control: 0.001 octave a pixel.
    const float before = graph->border(3);
    const Point b3 = graph->borderHandle(3);
    drag({b3, Point(b3.h + 10, b3.v), Point(b3.h + 40, b3.v + 3)}, kInputControl);
    EXPECT_NEAR(graph->border(3), before + 0.04f, kOctaveTolerance);

    // Shift puts it back where resetBands would.
    click(graph->borderHandle(3), kInputShift);
    EXPECT_NEAR(graph->border(3), graph->defaultBorder(3), kOctaveTolerance);
}

TEST_F(BandGraphTest, PullingOuterBordersInAddsBandsAndPushingCrossoversOutRemovesThem) {
    BandGraph* graph = addGraph();
    graph->setAddRemoveBands(true);
    graph->setFixedOuterBorders(true);
    graph->setBandCount(3, true);
    const float gains[3] = {1.0f, 2.0f, 3.0f};
    for (int32_t b = 0; b < 3; ++b) graph->setBandGain(b, gains[b]);
    graph->setActiveBand(1);
    const Rect inner = graph->innerRect();
    const int32_t y = inner.bottom;

    // The low outer border pulled in: a band is split off the low end and the
    // drag goes on with its upper border.
    drag({graph->borderHandle(0), Point(inner.left + 20, y), Point(inner.left + 40, y)});
    ASSERT_EQ(graph->bandCount(), 4);
    EXPECT_EQ(codes.codes.front(), 0x10);
    EXPECT_EQ(codes.codes[1], 0x83);
    EXPECT_EQ(codes.codes[2], 0x11);
    EXPECT_EQ(codes.codes.back(), 0x11);
    EXPECT_EQ(graph->borderHandle(1).h, inner.left + 40);
    EXPECT_NEAR(graph->border(0), lowEnd(), kOctaveTolerance);
    EXPECT_EQ(graph->activeBand(), 2);
    const float shifted[4] = {1.0f, 1.0f, 2.0f, 3.0f};
    for (int32_t b = 0; b < 4; ++b) EXPECT_FLOAT_EQ(graph->bandGain(b), shifted[b]) << b;

    // The lowest crossover pushed to the left edge merges that band away.
    codes.codes.clear();
    drag({graph->borderHandle(1), Point(inner.left + 20, y), Point(inner.left + 1, y)});
    ASSERT_EQ(graph->bandCount(), 3);
    EXPECT_EQ(codes.codes[codes.codes.size() - 2], 0x81);
    EXPECT_EQ(codes.codes.back(), 0x10);
    EXPECT_EQ(graph->activeBand(), 1);
    for (int32_t b = 0; b < 3; ++b) EXPECT_FLOAT_EQ(graph->bandGain(b), gains[b]) << b;

    // The same at the high end.
    codes.codes.clear();
    drag({graph->borderHandle(3), Point(inner.right - 20, y), Point(inner.right - 40, y)});
    ASSERT_EQ(graph->bandCount(), 4);
    EXPECT_EQ(codes.codes[1], 0x84);
    EXPECT_EQ(codes.codes.back(), 0x13);
    EXPECT_EQ(graph->borderHandle(3).h, inner.right - 40);
    EXPECT_NEAR(graph->borderHz(4), 22050.0f, 1.0f);
    EXPECT_FLOAT_EQ(graph->bandGain(3), 3.0f);
    codes.codes.clear();
    drag({graph->borderHandle(3), Point(inner.right - 10, y), Point(inner.right + 30, y)});
    EXPECT_EQ(graph->bandCount(), 3);
    EXPECT_EQ(codes.codes[codes.codes.size() - 2], 0x82);
    EXPECT_EQ(codes.codes.back(), 0x13);

    // Switched off, outer borders stay where they are fixed and nothing is added.
    graph->setAddRemoveBands(false);
    drag({graph->borderHandle(0), Point(inner.left + 40, y)});
    EXPECT_EQ(graph->bandCount(), 3);
}

TEST_F(BandGraphTest, BandCountStaysWithinOneAndTheMaximum) {
    struct Case {
        int32_t maxBands;
        int32_t startBands;
        int32_t border;  // dragged: 0 the low outer border, -1 the high outer border
        int32_t toX;
        int32_t expected;
    };
    for (const Case& c : {Case{5, 5, 0, 120, 5}, Case{5, 5, -1, 100, 5}, Case{1, 1, -1, 0, 1}, Case{1, 1, 0, 400, 1},
                          Case{2, 2, 1, 0, 1}, Case{2, 1, -1, 60, 2}}) {
        BandGraph* graph = addGraph(c.maxBands);
        graph->setAddRemoveBands(true);
        graph->setFixedOuterBorders(true);
        graph->setBandCount(c.startBands, true);
        const int32_t k = c.border < 0 ? graph->bandCount() : c.border;
        const Point from = graph->borderHandle(k);
        drag({from, Point((from.h + c.toX) / 2, from.v), Point(c.toX, from.v)});
        EXPECT_EQ(graph->bandCount(), c.expected) << c.maxBands << " " << c.startBands << " " << c.border;
        for (int32_t n = 1; n <= graph->bandCount(); ++n) EXPECT_GT(graph->border(n), graph->border(n - 1));
        frame->removeWidget(graph, true);
    }
    BandGraph* graph = addGraph(3);
    graph->setBandCount(0, true);
    graph->setBandCount(4, true);
    EXPECT_EQ(graph->bandCount(), 3);
}

TEST_F(BandGraphTest, ReadoutShowsTheTouchedValueWhileDragging) {
    BandGraph* graph = addGraph();
    struct Case {
        float hz;
        const char* text;
    };
    // One band: its low border can take any of these.
    graph->setBandCount(1, true);
    for (const Case& c : {Case{1000.0f, " 1.0 kHz"}, Case{12345.0f, " 12.3 kHz"}, Case{999.0f, " 999 Hz"},
                          Case{999.6f, " 1.0 kHz"}, Case{60.0f, "  60 Hz"}}) {
        graph->setBorderHz(0, c.hz);
        ASSERT_NEAR(graph->borderHz(0), c.hz, c.hz * 1e-4f);
        graph->updateReadout(1 + 0);
        EXPECT_STREQ(graph->readoutText(), c.text);
        EXPECT_STREQ(graph->readout()->line(0), c.text);
    }
    graph->setBandCount(5, true);
    graph->setBandGain(3, -4.25f);
    graph->updateReadout(3);
    EXPECT_STREQ(graph->readoutText(), " -4.2 dB");
    graph->setBandGain(3, 6.0f);
    graph->updateReadout(3);
    EXPECT_STREQ(graph->readoutText(), "  6.0 dB");

    // Shown during a drag, placed above the handle, hidden at the release.
    bool shownWhileDragging = false;
    hostLog().onIdle = [&] { shownWhileDragging = shownWhileDragging || graph->readoutShown(); };
    const Point h = graph->gainHandle(0);
    drag({h, Point(h.h, h.v - 20)});
    hostLog().onIdle = nullptr;
    EXPECT_TRUE(shownWhileDragging);
    EXPECT_FALSE(graph->readoutShown());
    EXPECT_LT(graph->readout()->box().bottom, graph->gainHandle(0).v);
}

TEST_F(BandGraphTest, PictureShowsTheActiveTabThickerOverTheGrid) {
    BandGraph* graph = addGraph();
    const Color band{81, 162, 200};
    const Color back{0, 25, 48};
    graph->setGainRange(-12.0f, 12.0f);
    graph->setHighlightActive(true);
    graph->setBackColor(back);
    graph->setBandColor(band);
    graph->setGridColor(Color(6, 62, 87));
    graph->setAxisTextColor(band);
    const float db[5] = {3.0f, -6.0f, 9.0f, 0.0f, -2.0f};
    for (int32_t b = 0; b < 5; ++b) graph->setBandGain(b, db[b]);
    graph->setActiveBand(2);
    const std::string path = writeWindowPicture("tierpress-band-graph.png");
    EXPECT_FALSE(path.empty());

    // Every tab's top edge is drawn in the band colour; only the active one
    // also one pixel below it, the two-pixel line of the highlight.
    for (int32_t b : {1, 2, 3}) {
        const Point top = graph->gainHandle(b);
        const int32_t x = top.h + 12;  // past the handle's diamond, before the corner
        EXPECT_EQ(pixel(x, top.v), band) << b;
        if (b == 2) {
            EXPECT_TRUE(pixel(x, top.v + 1) == band || pixel(x, top.v - 1) == band);
        } else {
            EXPECT_NE(pixel(x, top.v + 1), band) << b;
            EXPECT_NE(pixel(x, top.v - 1), band) << b;
        }
    }
    // Handles are filled light grey; the plot's corner shows the background.
    EXPECT_EQ(pixel(graph->gainHandle(2).h, graph->gainHandle(2).v), Color(200, 200, 200));
    EXPECT_EQ(pixel(2, 2), back);

    // Solo shows the active band alone, with its handles.
    graph->setSolo(true);
    frame->idle();
    EXPECT_EQ(pixel(graph->gainHandle(2).h, graph->gainHandle(2).v), Color(200, 200, 200));
    EXPECT_NE(pixel(graph->gainHandle(1).h, graph->gainHandle(1).v), Color(200, 200, 200));
    EXPECT_NE(pixel(graph->gainHandle(1).h + 12, graph->gainHandle(1).v), band);
}

}  // namespace
}  // namespace plug
