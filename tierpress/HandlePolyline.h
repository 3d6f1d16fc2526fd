// A polyline in pixels whose points carry grab handles and a selection flag:
// the drawing and hit-testing part of an editable curve. Storage is sized at
// construction, so editing and drawing allocate nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/Color.h"
#include "toolkit/Point.h"
#include "toolkit/Rect.h"

namespace plug {

class Canvas;

class HandlePolyline {
public:
    static constexpr int32_t kInset = 5;

    // Starts with two points: the inner rectangle's bottom-left and top-right
    // corners. A capacity below 2 is taken as 2.
    HandlePolyline(const Rect& area, int32_t capacity, Color curveColor, Color handleFill, Color selectedFill);
    virtual ~HandlePolyline();

    HandlePolyline(const HandlePolyline&) = delete;
    HandlePolyline& operator=(const HandlePolyline&) = delete;

    virtual void draw(Canvas* canvas) const;
    // Indices outside the polyline are ignored by every operation.
    virtual void insertPoint(int32_t i, int32_t x, int32_t y);
    virtual void movePointBy(int32_t i, int32_t dx, int32_t dy);
    virtual void removePoint(int32_t i);
    virtual void selectPoint(int32_t i);
    virtual void clearSelection();
    virtual void deselectPoint(int32_t i);
    virtual void setShowHandles(bool on);
    virtual void setLineWidth(int32_t width);
    virtual void setCurveColor(Color color);
    virtual void setHandleColor(Color color);
    // The index a point inserted at (x, y) would take: one past the first
    // segment passing within `tolerance` pixels; -1 when none does.
    virtual int32_t hitSegment(int32_t x, int32_t y, int32_t tolerance) const;
    // The last point whose handle (grown by 4 pixels) contains (x, y); -1 if none.
    virtual int32_t hitPoint(int32_t x, int32_t y) const;
    virtual int32_t pointCount() const;
    virtual void movePointTo(int32_t i, int32_t x, int32_t y);
    virtual Point pointAt(int32_t i) const;
    // `out` holds at least the capacity.
    virtual void copyPoints(Point* out, int32_t& count) const;
    // A count outside 2 ... capacity is refused.
    virtual void setPoints(const Point* points, int32_t count);

    int32_t capacity() const { return capacity_; }
    bool isSelected(int32_t i) const { return validPoint(i) && selected_[i] != 0; }
    bool handlesShown() const { return showHandles_; }
    int32_t lineWidth() const { return lineWidth_; }
    Color curveColor() const { return curveColor_; }
    const Rect& area() const { return area_; }
    const Rect& inner() const { return inner_; }
    Rect handleRect(int32_t i) const { return validPoint(i) ? handles_[i] : Rect(); }

protected:
    bool validPoint(int32_t i) const { return i >= 0 && i < count_; }
    void updateHandle(int32_t i);
    void updateHandles();

    Rect area_;
    Rect inner_;
    int32_t capacity_;
    int32_t count_ = 2;
    std::vector<Point> points_;
    std::vector<Rect> handles_;
    std::vector<uint8_t> selected_;
    Color curveColor_;
    Color handleFill_;
    Color selectedFill_;
    int32_t lineWidth_ = 1;
    bool showHandles_ = false;
};

}  // namespace plug
