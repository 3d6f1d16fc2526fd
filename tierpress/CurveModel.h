// An editable transfer curve: a HandlePolyline whose points also carry values
// in 0 ... 1 (input level across, output level up). The first point stays on
// the left edge and the last on the right edge; the constraint flags keep
// each point strictly between its neighbours, so the curve rises from point
// to point.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/ScaleMap.h"
#include "tierpress/HandlePolyline.h"

namespace plug {

class CurveModel : public HandlePolyline {
public:
    // Constraint flags.
    static constexpr int32_t kConstrainX = 1;
    static constexpr int32_t kConstrainY = 2;
    // Nearest two neighbouring points come, in pixels and in values.
    static constexpr int32_t kPixelGap = 2;
    static constexpr float kValueGap = 0.01f;

    CurveModel(const Rect& area, int32_t capacity, int32_t constraints, Color curveColor, Color handleFill,
               Color selectedFill);

    // Places the point strictly between its neighbours; refused when it
    // cannot fit there.
    void insertPoint(int32_t i, int32_t x, int32_t y) override;
    void movePointBy(int32_t i, int32_t dx, int32_t dy) override;
    void removePoint(int32_t i) override;
    // Grows the curve to i + 1 points when i is past its end.
    void movePointTo(int32_t i, int32_t x, int32_t y) override;

    virtual void setPointValue(int32_t i, float x, float y);
    virtual void movePointByValue(int32_t i, float dx, float dy);
    // Moves the selected points (all but the first) by the largest offset
    // every one of them allows.
    virtual void moveSelectedByValue(float dx, float dy);
    // The same in pixels, for the grabbed point `g` dragged to (x, y).
    virtual void moveSelectedTo(int32_t g, int32_t x, int32_t y);
    // Selects exactly the points after the first that lie in `r`.
    virtual void selectInRect(const Rect& r);
    // Refused for a count outside 2 ... capacity; values are limited to 0 ... 1.
    virtual void loadCurve(const float* x, const float* y, int32_t count);
    // `x` and `y` hold at least the capacity; answers the count.
    virtual int32_t storeCurve(float* x, float* y) const;
    virtual void pointValues(int32_t i, float& x, float& y) const;

    int32_t constraints() const { return constraints_; }

private:
    // A neighbour that limits point i: it exists and does not move with it.
    // The first point never moves, so it limits even when selected.
    bool limits(int32_t neighbour) const;
    Point constrainedPixel(int32_t i, int32_t x, int32_t y) const;
    void constrainedValue(int32_t i, float& x, float& y) const;
    void takeValues(int32_t i);
    Point pixelOf(float x, float y) const;
    bool growTo(int32_t i);

    int32_t constraints_;
    ScaleMap xValueMap_;
    ScaleMap yValueMap_;
    std::vector<float> xValues_;
    std::vector<float> yValues_;
};

}  // namespace plug
