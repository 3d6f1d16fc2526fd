/*
 * Draws up to two pixel-column curves and an optional baseline for a widget, and turns left-button
 * drags into two 0…1 handle values. setCurve stores each curve as pixel offsets from the middle
 * row and requests a redraw. draw paints into an off-screen canvas that exists only between
 * onAttached and onDetached, or straight onto the window when there is none. handleMouseDown runs
 * its own loop while the button is held, reporting each handle change and redrawing every pass.
 */
#include "overdrive/SpectrumDisplay.h"

#include <algorithm>
#include <memory>
#include <new>

#include "toolkit/Canvas.h"
#include "toolkit/OffscreenCanvas.h"
#include "toolkit/Picture.h"
#include "toolkit/WidgetSupport.h"

namespace plug {

namespace {
constexpr float kFineDivisor = 3.0f;

float limitUnit(float v) { return std::min(1.0f, std::max(0.0f, v)); }
}  // namespace

// Each curve gets one entry per pixel column, at least one even for a zero-width rectangle, so
// setCurve can always write the last entry. Every entry starts at half the height in pixels. The
// baseline is the middle row.
SpectrumDisplay::SpectrumDisplay(const Rect& size, ValueListener* listener, int32_t tag, Picture* background)
    : ValueWidget(size, listener, tag, background),
      curveA_(static_cast<size_t>(std::max(size.width(), 1)), static_cast<float>(size.height() / 2)),
      curveB_(curveA_),
      baseline_(size.height() / 2) {}

float SpectrumDisplay::curvePoint(int32_t which, int32_t column) const {
    const std::vector<float>& curve = which == 0 ? curveA_ : curveB_;
    // Any other `which` reads curve B, and columns outside the curve read 0.
    return column >= 0 && column < static_cast<int32_t>(curve.size()) ? curve[static_cast<size_t>(column)] : 0.0f;
}

void SpectrumDisplay::setCurve(int32_t which, const float* values, int32_t count) {
    if (which != 0 && which != 1) return;
    std::vector<float>& curve = which == 0 ? curveA_ : curveB_;
    const auto columns = static_cast<int32_t>(curve.size());
    // Values become pixel offsets from the baseline, negated so positive values go up. For
    // example, a height of 100 gives a reach of 49, so +1 is stored as -49: row 1 above baseline
    // row 50.
    const float reach = static_cast<float>(size_.height() / 2 - 1);
    // Values past the column count are ignored, and columns past `count` keep their earlier
    // points. A null `values` writes nothing.
    for (int32_t i = 0; values && i < count && i < columns; ++i) curve[static_cast<size_t>(i)] = -reach * values[i];
    // The last column is forced onto the baseline even when `values` is null.
    curve.back() = 0.0f;
    markForRedraw(true);
}

void SpectrumDisplay::setCurveColour(int32_t which, Color color) {
    if (which == 0) colourA_ = color;
    if (which == 1) colourB_ = color;
}

void SpectrumDisplay::setScale(float factor) {
    if (factor == scale_) return;
    scale_ = factor;
    markForRedraw(true);
}

// Only stores the value; it neither redraws nor reports a change.
void SpectrumDisplay::setHandle(float horizontal) { horizontal_ = horizontal; }

void SpectrumDisplay::drawCurve(Canvas* canvas, const std::vector<float>& curve, Color color) const {
    const int32_t width = size_.width();
    if (width < 2) return;
    // With the baseline flag, the polyline also starts and ends on the baseline, which is why
    // width + 1 points are reserved.
    const bool flatEnds = (flags_ & kDrawBaseline) != 0;
    std::vector<Point> points;
    points.reserve(static_cast<size_t>(width + 1));
    if (flatEnds) points.emplace_back(firstColumn_, baseline_);
    for (int32_t i = 0; i <= width - 2 && i < static_cast<int32_t>(curve.size()); ++i) {
        // Adds 0.5 before the cast, which truncates towards zero.
        const float y = curve[static_cast<size_t>(i)] * scale_ + 0.5f;
        points.emplace_back(firstColumn_ + i, baseline_ + static_cast<int32_t>(y));
    }
    if (flatEnds) points.emplace_back(firstColumn_ + width - 2, baseline_);
    canvas->setFrameColor(color);
    canvas->polyline(points.data(), static_cast<int32_t>(points.size()));
}

SpectrumDisplay::~SpectrumDisplay() = default;

bool SpectrumDisplay::onAttached(Widget* owner) {
    offscreen_ = OffscreenCanvas::create(frame_, size_.width(), size_.height(), kBlack);
    return ValueWidget::onAttached(owner);
}

bool SpectrumDisplay::onDetached(Widget* owner) {
    offscreen_.reset();
    return ValueWidget::onDetached(owner);
}

void SpectrumDisplay::draw(Canvas* canvas) {
    if (canvas) {
        // An off-screen area already has its origin at the widget's corner. Only the window needs
        // its offset moved to the widget's position and then restored.
        Canvas* target = offscreen_ ? offscreen_.get() : canvas;
        const Point saved = target->offset();
        // Without an off-screen area the curves are drawn straight onto the window.
        if (target == canvas) target->setOffset(Point(saved.h + size_.left, saved.v + size_.top));
        if (background_) {
            background_->draw(target, Rect(0, 0, size_.width(), size_.height()), Point());
        } else if (target != canvas) {
            // The kept off-screen area still holds the last curves (the
            // canvas fills inside the rectangle's left and top edges).
            target->setFillColor(kBlack);
            target->fillRect(Rect(-1, -1, size_.width(), size_.height()));
        }
        if (flags_ & kDrawBaseline) {
            target->setFrameColor(colourB_);
            target->moveTo(Point(firstColumn_, baseline_));
            target->lineTo(Point(firstColumn_ + size_.width() - 1, baseline_));
        }
        // Curve B is drawn before curve A, so A lies on top where they cross.
        if (flags_ & kDrawCurveB) drawCurve(target, curveB_, colourB_);
        if (flags_ & kDrawCurveA) drawCurve(target, curveA_, colourA_);
        if (target == canvas) {
            target->setOffset(saved);
        } else {
            offscreen_->copyTo(canvas, size_, Point());
        }
    }
    // Clears the redraw request even when no canvas was given.
    markForRedraw(false);
}

void SpectrumDisplay::handleMouseDown(Canvas* canvas, Point) {
    if (!canvas || !clickable_ || !(canvas->pressButtons() & kButtonLeft)) return;
    Point press;
    canvas->mouseLocation(press);
    // Handles move by the pointer's distance from the press, relative to their values at the
    // press. They do not move by increments between passes.
    const float h0 = horizontal_;
    const float v0 = vertical_;
    const float width = static_cast<float>(std::max(size_.width(), 1));
    const float height = static_cast<float>(std::max(size_.height(), 1));
    beginWidgetGesture(this);
    int32_t buttons;
    while ((buttons = canvas->mouseButtons()) & kButtonLeft) {
        Point where;
        canvas->mouseLocation(where);
        // Shift makes the drag three times finer. For example, a 50-pixel move across a 200-pixel
        // width moves the horizontal handle by 0.25, or by about 0.083 with Shift.
        const float divisor = (buttons & kKeyShift) ? kFineDivisor : 1.0f;
        // Alt holds the horizontal handle and Control holds the vertical one. Moving up raises the
        // vertical value, and both results are clamped to 0…1.
        const float h = (buttons & kKeyAlt) ? horizontal_
                                            : limitUnit(h0 + static_cast<float>(where.h - press.h) / width / divisor);
        const float v = (buttons & kKeyControl)
                            ? vertical_
                            : limitUnit(v0 - static_cast<float>(where.v - press.v) / height / divisor);
        const bool changed = h != horizontal_ || v != vertical_;
        horizontal_ = h;
        vertical_ = v;
        // Listeners hear only real changes, but the widget redraws on every pass.
        if (changed) reportChange(this, canvas);
        draw(canvas);
        // The editor repaints and the host idles while the spectrum is dragged.
        if (!keepResponsive()) return;
    }
    endWidgetGesture(this);
}

}  // namespace plug
