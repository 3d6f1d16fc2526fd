/*
 * Holds a grid widget's line positions in two vectors, filled by setLines from the constructor or
 * later. drawGrid strokes a one-pixel line across the widget's rectangle at each y and down it at
 * each x, then outlines the rectangle. draw runs drawGrid and clears the redraw mark; setLines and
 * setGridColor do not mark the widget for redraw themselves.
 */
#include "toolkit/GraphGrid.h"

#include "toolkit/Canvas.h"

namespace plug {

namespace {
void copyPositions(std::vector<int32_t>& out, int32_t count, const int32_t* positions) {
    // A null array or a count of zero or less empties that axis, so only the outline is drawn for
    // it.
    if (!positions || count <= 0) {
        out.clear();
        return;
    }
    out.assign(positions, positions + count);
}
}  // namespace

GraphGrid::GraphGrid(const Rect& area, int32_t xCount, int32_t yCount, const int32_t* xPositions,
                     const int32_t* yPositions, Color color)
    : Widget(area), color_(color) {
    setLines(xCount, yCount, xPositions, yPositions);
}

void GraphGrid::draw(Canvas* canvas) {
    drawGrid(canvas);
    markForRedraw(false);
}

void GraphGrid::setLines(int32_t xCount, int32_t yCount, const int32_t* xPositions, const int32_t* yPositions) {
    copyPositions(xPositions_, xCount, xPositions);
    copyPositions(yPositions_, yCount, yPositions);
}

void GraphGrid::setGridColor(Color color) { color_ = color; }

void GraphGrid::drawGrid(Canvas* canvas) {
    if (!canvas) return;
    canvas->setFrameColor(color_);
    canvas->setLineStyle(0);
    canvas->setLineWidth(1);
    // Positions are used as canvas coordinates in the same space as size_, not as offsets from its
    // corner.
    for (int32_t y : yPositions_) {
        canvas->moveTo(Point(size_.left, y));
        canvas->lineTo(Point(size_.right, y));
    }
    for (int32_t x : xPositions_) {
        canvas->moveTo(Point(x, size_.top));
        canvas->lineTo(Point(x, size_.bottom));
    }
    // The outline comes last, so it lies over the ends of the grid lines.
    canvas->drawRect(size_);
}

}  // namespace plug
