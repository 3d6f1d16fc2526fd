/*
 * Keeps an editable polyline inside an inset rectangle. Each point has a 7-by-7 handle rectangle
 * and a selection byte, held in fixed-capacity arrays of which only the first count_ entries are
 * in use. Edits that shift indexes rebuild every handle, while moving one point clamps it into the
 * inner rectangle and rebuilds only its own handle. draw strokes the line and then fills each
 * handle, and the hit tests map a pixel back to a point or to an insertion index.
 */
#include "tierpress/HandlePolyline.h"

#include <algorithm>
#include <cstdlib>

#include "toolkit/Canvas.h"

namespace plug {

namespace {
// Pixels added around a handle in hitPoint, so a click just beside a handle still grabs its point.
constexpr int32_t kPointGrowth = 4;
}  // namespace

HandlePolyline::HandlePolyline(const Rect& area, int32_t capacity, Color curveColor, Color handleFill,
                               Color selectedFill)
    : area_(area),
      inner_(area.left + kInset, area.top + kInset, area.right - kInset, area.bottom - kInset),
      capacity_(std::max(2, capacity)),
      points_(static_cast<size_t>(capacity_)),
      handles_(static_cast<size_t>(capacity_)),
      selected_(static_cast<size_t>(capacity_), 0),
      curveColor_(curveColor),
      handleFill_(handleFill),
      selectedFill_(selectedFill) {
    points_[0] = Point(inner_.left, inner_.bottom);
    points_[1] = Point(inner_.right, inner_.top);
    updateHandles();
}

HandlePolyline::~HandlePolyline() = default;

void HandlePolyline::updateHandle(int32_t i) {
    const Point p = points_[i];
    handles_[i] = Rect(p.h - 3, p.v - 3, p.h + 4, p.v + 4);
}

void HandlePolyline::updateHandles() {
    for (int32_t i = 0; i < count_; ++i) updateHandle(i);
}

void HandlePolyline::draw(Canvas* canvas) const {
    if (!canvas) return;
    canvas->setLineWidth(lineWidth_);
    canvas->setFrameColor(curveColor_);
    canvas->polyline(points_.data(), count_);
    // The width is put back to 1 after the stroke, so the handles and any later drawing start from
    // width 1.
    canvas->setLineWidth(1);
    if (!showHandles_) return;
    for (int32_t i = 0; i < count_; ++i) {
        const Color fill = selected_[i] ? selectedFill_ : handleFill_;
        canvas->setFillColor(fill);
        canvas->setFrameColor(fill);
        canvas->fillRect(handles_[i]);
        canvas->drawPoint(points_[i], curveColor_);
    }
}

void HandlePolyline::insertPoint(int32_t i, int32_t x, int32_t y) {
    if (count_ >= capacity_ || i < 0 || i > count_) return;
    for (int32_t n = count_; n > i; --n) points_[n] = points_[n - 1];
    points_[i] = Point(x, y);
    // The slot that becomes the new last entry gets a cleared flag, and the inserted point starts
    // selected. All handles are rebuilt because every later index has moved.
    selected_[count_] = 0;
    selected_[i] = 1;
    ++count_;
    updateHandles();
}

void HandlePolyline::movePointBy(int32_t i, int32_t dx, int32_t dy) {
    if (!validPoint(i)) return;
    points_[i] = clampPoint(Point(points_[i].h + dx, points_[i].v + dy), inner_);
    updateHandle(i);
}

void HandlePolyline::removePoint(int32_t i) {
    // The first and last points are fixed ends and are never removed, so the line always keeps at
    // least two points.
    if (count_ <= 2 || i <= 0 || i >= count_ - 1) return;
    for (int32_t n = i; n < count_ - 1; ++n) points_[n] = points_[n + 1];
    --count_;
    updateHandles();
}

void HandlePolyline::selectPoint(int32_t i) {
    if (validPoint(i)) selected_[i] = 1;
}

void HandlePolyline::clearSelection() { std::fill(selected_.begin(), selected_.end(), 0); }

void HandlePolyline::deselectPoint(int32_t i) {
    if (validPoint(i)) selected_[i] = 0;
}

void HandlePolyline::setShowHandles(bool on) { showHandles_ = on; }

void HandlePolyline::setLineWidth(int32_t width) { lineWidth_ = std::max(1, width); }

void HandlePolyline::setCurveColor(Color color) { curveColor_ = color; }

void HandlePolyline::setHandleColor(Color color) { handleFill_ = color; }

int32_t HandlePolyline::hitSegment(int32_t x, int32_t y, int32_t tolerance) const {
    for (int32_t i = 0; i + 1 < count_; ++i) {
        const Point a = points_[i];
        const Point b = points_[i + 1];
        const int32_t dx = b.h - a.h;
        const int32_t dy = b.v - a.v;
        // Segments with no horizontal or vertical extent are skipped; this also keeps both
        // divisions below from dividing by zero.
        if (dx == 0 || dy == 0) continue;
        // A click beside a segment's span is no hit on it; measured along the
        // segment's longer extent.
        int32_t distance = 0;
        if (std::abs(dy) < std::abs(dx)) {
            if (x < std::min(a.h, b.h) || x > std::max(a.h, b.h)) continue;
            // Example: a=(0,0), b=(10,5), a click at (4,3) and tolerance 3. The span runs along x,
            // and distance = 4*5/10 + 0 - 3 = -1, which is within tolerance, so 1 is answered: the
            // index a new point would take.
            distance = (x - a.h) * dy / dx + a.v - y;
        } else {
            if (y < std::min(a.v, b.v) || y > std::max(a.v, b.v)) continue;
            distance = dx * (y - a.v) / dy + a.h - x;
        }
        if (std::abs(distance) < tolerance) return i + 1;
    }
    return -1;
}

int32_t HandlePolyline::hitPoint(int32_t x, int32_t y) const {
    // Searched from the last point down, so where handles overlap, the one drawn last (on top)
    // wins.
    for (int32_t i = count_ - 1; i >= 0; --i) {
        if (nearRect(Point(x, y), handles_[i], kPointGrowth)) return i;
    }
    return -1;
}

int32_t HandlePolyline::pointCount() const { return count_; }

void HandlePolyline::movePointTo(int32_t i, int32_t x, int32_t y) {
    if (!validPoint(i)) return;
    points_[i] = clampPoint(Point(x, y), inner_);
    updateHandle(i);
}

Point HandlePolyline::pointAt(int32_t i) const { return validPoint(i) ? points_[i] : Point(); }

void HandlePolyline::copyPoints(Point* out, int32_t& count) const {
    count = count_;
    // With out null, only the count is reported.
    if (out) std::copy(points_.begin(), points_.begin() + count_, out);
}

void HandlePolyline::setPoints(const Point* points, int32_t count) {
    if (!points || count < 2 || count > capacity_) return;
    std::copy(points, points + count, points_.begin());
    count_ = count;
    updateHandles();
}

}  // namespace plug
