// The curve display of the compressor's editor: every band's transfer curve
// over linear level axes with decibel labels, the active band's on top with
// its point handles. A click on the active curve inserts a point, Shift-click
// removes one, a drag moves one (Control in fine steps), and a rubber band
// selects points that then move together. While a point is touched a read-out
// gives its input, output and gain; otherwise a dot shows where the band's
// level meter sits on the curve.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/ScaleMap.h"
#include "tierpress/CurveModel.h"
#include "tierpress/CurveTable.h"
#include "tierpress/TierpressParameters.h"
#include "toolkit/Color.h"
#include "toolkit/ValueWidget.h"

namespace plug {

class FloatingLabel;
class GraphAxis;
class GraphGrid;
class OffscreenCanvas;

class CurveView : public ValueWidget {
public:
    static constexpr int32_t kMaxPoints = TierpressCurveLayout::kMaxPoints;
    // One curve in the block: 32 x values, 32 y values, a 32-bit point count.
    static constexpr int32_t kCurveBytes = TierpressCurveLayout::kBandBytes;
    static constexpr int32_t kAxisSize = 24;

    // `maxCurves` below 1 is taken as 1; `background` may be null and is
    // retained; the plot area shows it from `backgroundOffset`.
    CurveView(const Rect& size, ValueListener* listener, int32_t tag, int32_t maxCurves, Picture* background,
              Point backgroundOffset);

    void draw(Canvas* canvas) override;
    void handleMouseDown(Canvas* canvas, Point where) override;
    void redrawIfNeeded(Canvas* canvas) override;
    bool needsRedraw() const override;
    void markForRedraw(bool flag) override;
    bool onAttached(Widget* owner) override;
    bool onDetached(Widget* owner) override;

    // UI thread, all of them.
    void setGridColor(Color color);
    void setBackColor(Color color);
    void setAxisTextColor(Color color);
    // Both recreate every curve with its two default points.
    void setInactiveColor(Color color);
    void setActiveColor(Color color);
    void setCurveCount(int32_t count);
    // -1 for none.
    void setActiveCurve(int32_t i);
    // `block` holds one 260-byte curve for each of the current curves; a
    // curve with a point count outside 2 ... 32 is left as it was.
    void setCurves(const uint8_t* block);
    void getCurves(uint8_t* block);
    // The band level meter value (linear, 0 ... 1 and above).
    void setLevel(float level);
    void setEditable(bool on) { editable_ = on; }

    // Gesture steps in view coordinates, as the mouse loop makes them.
    void pressAt(int32_t x, int32_t y, int32_t keys);
    void dragTo(int32_t x, int32_t y, int32_t previousX, int32_t previousY, int32_t keys);
    void release();
    void showReadout(int32_t i);

    int32_t curveCount() const { return curveCount_; }
    int32_t activeCurve() const { return activeCurve_; }
    // Null for an index out of range.
    const CurveModel* model(int32_t i) const;
    CurveModel* activeModel();
    Rect innerRect() const { return inner_; }
    Rect plotArea() const { return plot_; }
    int32_t grabbedPoint() const { return grabbed_; }
    bool groupMove() const { return groupMove_; }
    bool rubberBandActive() const { return rubberBand_; }
    const Rect& rubberBandRect() const { return rubberRect_; }
    bool readoutShown() const { return readoutShown_; }
    const FloatingLabel* readout() const { return readout_; }
    const Rect& levelDot() const { return dot_; }
    int32_t levelCode() const { return levelCode_; }
    float level() const { return level_; }

protected:
    ~CurveView() override;

private:
    void recreateModels();
    std::unique_ptr<CurveModel> makeModel() const;
    void styleModel(int32_t i, bool active);
    // Curve i of the block into x and y (kMaxPoints each); answers its stored point count.
    int32_t unpackCurve(int32_t i, float* x, float* y) const;
    void loadTable();
    void loadModel(int32_t i);
    void composeContent(Canvas* canvas);
    // The dot (or the read-out in its place) over composed content; remembers where.
    void composeDot(Canvas* canvas);
    // Keeps the composed view without its dot in plain_.
    void keepPlain();
    void composePlot(Canvas* canvas);
    Point relative(Point where) const { return Point(where.h - size_.left, where.v - size_.top); }

    int32_t maxCurves_;
    int32_t curveCount_ = 1;
    int32_t activeCurve_ = -1;
    std::vector<std::unique_ptr<CurveModel>> models_;
    std::vector<uint8_t> block_;
    float level_ = -1.0f;
    int32_t levelCode_ = 0;
    Rect dot_;
    int32_t grabbed_ = -1;
    // Raised whenever the models are replaced or reloaded.
    uint32_t generation_ = 0;
    Point rubberStart_;
    Rect rubberRect_;
    bool editable_ = true;
    bool rubberBand_ = false;
    bool groupMove_ = false;
    bool readoutShown_ = false;
    bool redraw_ = true;
    Rect plot_;
    Rect inner_;
    Rect inputStrip_;
    Rect outputStrip_;
    ScaleMap levelXMap_;
    ScaleMap levelYMap_;
    ScaleMap pixelXMap_;
    ScaleMap pixelYMap_;
    CurveTable table_;
    Point backgroundOffset_;
    Color backColor_ = kBlack;
    Color gridColor_{20, 80, 60};
    Color inactiveColor_{0, 200, 0};
    Color activeColor_{100, 255, 0};
    GraphAxis* inputAxis_ = nullptr;
    GraphAxis* outputAxis_ = nullptr;
    GraphGrid* grid_ = nullptr;
    FloatingLabel* readout_ = nullptr;
    // " In:      %-5.1f" and its two siblings, joined by newlines.
    std::array<char, 96> readoutText_{};
    std::unique_ptr<OffscreenCanvas> offscreen_;
    // The view as composed without the level dot (or read-out), so that a
    // moving dot is drawn by restoring where it was and drawing it anew.
    std::unique_ptr<OffscreenCanvas> plain_;
    // The dot moved and nothing else changed.
    bool dotMoved_ = false;
    // Where the dot was last drawn (empty when none was).
    Rect shownDot_;
};

}  // namespace plug
