/*
 * Free helpers over Rect: clampPoint moves each coordinate onto the nearest edge, and nearRect
 * tests a grown copy, edges included.
 */
#include "toolkit/Rect.h"

namespace plug {

Point clampPoint(const Point& p, const Rect& r) {
    Point q = p;
    if (q.h < r.left) q.h = r.left;
    if (q.h > r.right) q.h = r.right;
    if (q.v < r.top) q.v = r.top;
    if (q.v > r.bottom) q.v = r.bottom;
    return q;
}

bool nearRect(const Point& p, const Rect& r, int32_t tolerance) {
    // Tolerance 2 on (10,10,20,20) tests (8,8,22,22); a negative tolerance shrinks the area
    // instead.
    const Rect grown(r.left - tolerance, r.top - tolerance, r.right + tolerance, r.bottom + tolerance);
    return grown.contains(p);
}

}  // namespace plug
