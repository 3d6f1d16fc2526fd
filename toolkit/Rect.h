// Integer rectangle with both edges addressable: contains() includes the right
// and bottom edges, as the widgets' hit tests expect.
#pragma once

#include <cstdint>

#include "toolkit/Point.h"

namespace plug {

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr Rect() = default;
    constexpr Rect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

    constexpr int32_t width() const { return right - left; }
    constexpr int32_t height() const { return bottom - top; }
    constexpr Point topLeft() const { return {left, top}; }

    void offset(int32_t dx, int32_t dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    constexpr bool contains(const Point& p) const {
        return left <= p.h && p.h <= right && top <= p.v && p.v <= bottom;
    }
    constexpr bool overlaps(const Rect& o) const {
        return !(o.right < left || right < o.left || o.bottom < top || bottom < o.top);
    }
    constexpr bool operator==(const Rect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    constexpr bool operator!=(const Rect& o) const { return !(*this == o); }
};

// Component-wise sum.
constexpr Point addPoint(const Point& a, const Point& b) { return {a.h + b.h, a.v + b.v}; }

// The point pulled into the rectangle, edges included.
Point clampPoint(const Point& p, const Rect& r);

// True when the point lies inside the rectangle grown by `tolerance` on all sides.
bool nearRect(const Point& p, const Rect& r, int32_t tolerance);

}  // namespace plug
