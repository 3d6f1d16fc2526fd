/*
 * Pairs each pixel point of a handle polyline with unit values, with x rising to the right and y
 * rising upward. Pixel edits move the points and derive values through takeValues; value edits are
 * constrained first and then derive pixels through pixelOf. With the constraint flags set, a point
 * keeps a gap from its neighbours. Selected neighbours move along and give no bound, except point
 * 0, which always bounds. The first and last points are pinned to the left and right edges. Group
 * moves shrink one shared delta until every selected point accepts it.
 */
#include "tierpress/CurveModel.h"

#include <algorithm>
#include <cmath>

namespace plug {

namespace {
float unitValue(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
}  // namespace

CurveModel::CurveModel(const Rect& area, int32_t capacity, int32_t constraints, Color curveColor, Color handleFill,
                       Color selectedFill)
    : HandlePolyline(area, capacity, curveColor, handleFill, selectedFill),
      constraints_(constraints),
      xValueMap_(static_cast<float>(inner_.left), static_cast<float>(inner_.right), 0.0f, 1.0f),
      yValueMap_(static_cast<float>(inner_.bottom), static_cast<float>(inner_.top), 0.0f, 1.0f),
      xValues_(static_cast<size_t>(capacity_), 0.0f),
      yValues_(static_cast<size_t>(capacity_), 0.0f) {
    // The curve starts as (0, 0) and (1, 1); later slots hold 0 until they are used.
    xValues_[1] = 1.0f;
    yValues_[1] = 1.0f;
}

bool CurveModel::limits(int32_t neighbour) const {
    // A neighbour bounds a point only if it exists and is unselected; point 0 bounds it even when
    // selected.
    return validPoint(neighbour) && (neighbour == 0 || !selected_[neighbour]);
}

void CurveModel::takeValues(int32_t i) {
    xValues_[i] = xValueMap_.forward(static_cast<float>(points_[i].h));
    yValues_[i] = yValueMap_.forward(static_cast<float>(points_[i].v));
}

Point CurveModel::pixelOf(float x, float y) const {
    const Point p(static_cast<int32_t>(std::lround(xValueMap_.inverse(x))),
                  static_cast<int32_t>(std::lround(yValueMap_.inverse(y))));
    // The rounded pixel is clamped into the inner area.
    return clampPoint(p, inner_);
}

bool CurveModel::growTo(int32_t i) {
    if (i < 0 || i >= capacity_) return false;
    // Writing an index at or past count_ extends the curve to include it.
    count_ = std::max(count_, i + 1);
    return true;
}

void CurveModel::insertPoint(int32_t i, int32_t x, int32_t y) {
    // Points can only be added between existing ones; i = 0 and i = count_ are rejected, as is a
    // full curve.
    if (count_ >= capacity_ || i <= 0 || i >= count_) return;
    const Point before = points_[i - 1];
    const Point after = points_[i];
    // Strictly inside the neighbours' span (pixel y grows downwards).
    if (after.h - before.h < 2 || before.v - after.v < 2) return;
    const int32_t px = std::clamp(x, before.h + 1, after.h - 1);
    const int32_t py = std::clamp(y, after.v + 1, before.v - 1);
    // Values move up one slot from i, and slot i then takes values derived from the new pixel.
    for (int32_t n = count_; n > i; --n) {
        xValues_[n] = xValues_[n - 1];
        yValues_[n] = yValues_[n - 1];
    }
    HandlePolyline::insertPoint(i, px, py);
    takeValues(i);
}

void CurveModel::movePointBy(int32_t i, int32_t dx, int32_t dy) {
    if (!validPoint(i)) return;
    HandlePolyline::movePointBy(i, dx, dy);
    takeValues(i);
}

void CurveModel::removePoint(int32_t i) {
    // The endpoints cannot be removed, and at least two points remain.
    if (count_ <= 2 || i <= 0 || i >= count_ - 1) return;
    for (int32_t n = i; n < count_ - 1; ++n) {
        xValues_[n] = xValues_[n + 1];
        yValues_[n] = yValues_[n + 1];
    }
    HandlePolyline::removePoint(i);
}

Point CurveModel::constrainedPixel(int32_t i, int32_t x, int32_t y) const {
    // The end points keep their x at the inner area's edges.
    if (i == count_ - 1) x = inner_.right;
    if (i == 0) x = inner_.left;
    if (constraints_ & kConstrainX) {
        if (limits(i - 1)) x = std::max(x, points_[i - 1].h + kPixelGap);
        if (limits(i + 1)) x = std::min(x, points_[i + 1].h - kPixelGap);
    }
    if (constraints_ & kConstrainY) {
        // Pixel y grows downward, so each point stays at least kPixelGap above its predecessor and
        // below its successor.
        if (limits(i - 1)) y = std::min(y, points_[i - 1].v - kPixelGap);
        if (limits(i + 1)) y = std::max(y, points_[i + 1].v + kPixelGap);
    }
    return clampPoint(Point(x, y), inner_);
}

void CurveModel::movePointTo(int32_t i, int32_t x, int32_t y) {
    if (!growTo(i)) return;
    points_[i] = constrainedPixel(i, x, y);
    takeValues(i);
    updateHandle(i);
}

void CurveModel::constrainedValue(int32_t i, float& x, float& y) const {
    x = unitValue(x);
    y = unitValue(y);
    // In value space the end points sit at x = 0 and x = 1.
    if (i == count_ - 1) x = 1.0f;
    if (i == 0) x = 0.0f;
    if (constraints_ & kConstrainX) {
        if (limits(i - 1)) x = std::max(x, xValues_[i - 1] + kValueGap);
        if (limits(i + 1)) x = std::min(x, xValues_[i + 1] - kValueGap);
    }
    if (constraints_ & kConstrainY) {
        if (limits(i - 1)) y = std::max(y, yValues_[i - 1] + kValueGap);
        if (limits(i + 1)) y = std::min(y, yValues_[i + 1] - kValueGap);
    }
}

void CurveModel::setPointValue(int32_t i, float x, float y) {
    if (!growTo(i)) return;
    constrainedValue(i, x, y);
    xValues_[i] = x;
    yValues_[i] = y;
    // The pixel is derived from the constrained value and is not constrained again.
    points_[i] = pixelOf(x, y);
    updateHandle(i);
}

void CurveModel::movePointByValue(int32_t i, float dx, float dy) {
    if (!validPoint(i)) return;
    setPointValue(i, xValues_[i] + dx, yValues_[i] + dy);
}

void CurveModel::moveSelectedByValue(float dx, float dy) {
    // If an end point is selected, the group cannot move sideways. The loop starting at 1 means
    // point 0 is never moved here.
    if (selected_[0] || selected_[count_ - 1]) dx = 0.0f;
    for (int32_t i = 1; i < count_; ++i) {
        if (!selected_[i]) continue;
        float x = xValues_[i] + dx;
        float y = yValues_[i] + dy;
        constrainedValue(i, x, y);
        // The delta shrinks to what point i allows, and later points are checked with the reduced
        // delta; a dx of 0.1 that one point limits to 0.04 moves every selected point by 0.04.
        dx = x - xValues_[i];
        dy = y - yValues_[i];
    }
    for (int32_t i = 1; i < count_; ++i) {
        if (selected_[i]) movePointByValue(i, dx, dy);
    }
}

void CurveModel::moveSelectedTo(int32_t g, int32_t x, int32_t y) {
    if (!validPoint(g)) return;
    // g is the grabbed point, and the delta is measured from its pixel.
    int32_t dx = (selected_[0] || selected_[count_ - 1]) ? 0 : x - points_[g].h;
    int32_t dy = y - points_[g].v;
    for (int32_t i = 1; i < count_; ++i) {
        if (!selected_[i]) continue;
        const Point target = constrainedPixel(i, points_[i].h + dx, points_[i].v + dy);
        const int32_t allowedX = target.h - points_[i].h;
        const int32_t allowedY = target.v - points_[i].v;
        // The sign is kept and the magnitude is cut to what this point allows.
        dx = dx < 0 ? std::max(dx, allowedX) : std::min(dx, allowedX);
        dy = dy < 0 ? std::max(dy, allowedY) : std::min(dy, allowedY);
    }
    for (int32_t i = 1; i < count_; ++i) {
        if (selected_[i]) movePointBy(i, dx, dy);
    }
}

void CurveModel::selectInRect(const Rect& r) {
    // This replaces the selection rather than adding to it; point 0 is never selected here.
    for (int32_t i = 1; i < count_; ++i) selected_[i] = r.contains(points_[i]) ? 1 : 0;
}

void CurveModel::loadCurve(const float* x, const float* y, int32_t count) {
    // A rejected load leaves the curve unchanged.
    if (!x || !y || count < 2 || count > capacity_) return;
    count_ = count;
    for (int32_t i = 0; i < count; ++i) {
        xValues_[i] = unitValue(x[i]);
        yValues_[i] = unitValue(y[i]);
        // Loaded values are clamped to [0, 1] but not constrained against their neighbours.
        points_[i] = pixelOf(xValues_[i], yValues_[i]);
    }
    updateHandles();
}

int32_t CurveModel::storeCurve(float* x, float* y) const {
    // Each non-null buffer receives count_ entries, and count_ is returned.
    if (x) std::copy(xValues_.begin(), xValues_.begin() + count_, x);
    if (y) std::copy(yValues_.begin(), yValues_.begin() + count_, y);
    return count_;
}

void CurveModel::pointValues(int32_t i, float& x, float& y) const {
    // An invalid index gives (0, 0).
    x = validPoint(i) ? xValues_[i] : 0.0f;
    y = validPoint(i) ? yValues_[i] : 0.0f;
}

}  // namespace plug
