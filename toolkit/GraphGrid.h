// Grid lines over a graph's plot area: vertical lines at x positions,
// horizontal lines at y positions (an axis's major tick positions), and the
// area's outline. Owned and drawn by a display.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/Color.h"
#include "toolkit/Widget.h"

namespace plug {

class GraphGrid : public Widget {
public:
    // The positions are copied; a null array or a negative count gives no lines.
    GraphGrid(const Rect& area, int32_t xCount, int32_t yCount, const int32_t* xPositions, const int32_t* yPositions,
              Color color);

    void draw(Canvas* canvas) override;

    virtual void setLines(int32_t xCount, int32_t yCount, const int32_t* xPositions, const int32_t* yPositions);
    virtual void setGridColor(Color color);
    virtual void drawGrid(Canvas* canvas);

    const std::vector<int32_t>& xPositions() const { return xPositions_; }
    const std::vector<int32_t>& yPositions() const { return yPositions_; }
    Color gridColor() const { return color_; }

protected:
    ~GraphGrid() override = default;

private:
    Color color_;
    std::vector<int32_t> xPositions_;
    std::vector<int32_t> yPositions_;
};

}  // namespace plug
