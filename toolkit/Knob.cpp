/*
 * Implements a rotary knob whose geometry comes from a start angle and a signed range angle in
 * radians. computeAngles turns these angles and the value range into a linear map from angle to
 * value. valueToPoint and pointToValue use that map to convert between a value and a point
 * relative to the top-left corner. handleMouseDown runs its own tracking loop, which is either
 * circular through pointToValue or linear by pixel distance times a step. The free functions step
 * any value widget by the wheel or a direction key. Every setter of the angles or the range must
 * rerun computeAngles.
 */
#include "toolkit/Knob.h"

#include <cmath>

#include "toolkit/Canvas.h"
#include "toolkit/Picture.h"
#include "toolkit/WidgetSupport.h"

namespace plug {

namespace {
constexpr float kTwoPi = 6.2831853f;
// Pixels of a linear drag over the whole range.
constexpr float kLinearDragPixels = 200.0f;
// Divides the wheel and key steps while Shift is held.
constexpr float kFineDivisor = 10.0f;
}  // namespace

Knob::Knob(const Rect& size, ValueListener* listener, int32_t tag, Picture* background, Picture* handle,
           Point backgroundOffset)
    : ValueWidget(size, listener, tag, background), backgroundOffset_(backgroundOffset) {
    // Half the width serves as the radius on both axes; the height does not enter the angle
    // geometry.
    radius_ = static_cast<float>(size.width()) * 0.5f;
    setHandlePicture(handle);
    computeAngles();
}

Knob::~Knob() {
    if (handle_) handle_->release();
}

void Knob::computeAngles() {
    // The part of the circle outside the range, halved; a range angle of pi leaves a gap of pi and
    // a halfGap of pi/2.
    halfGap_ = (kTwoPi - std::fabs(rangeAngle_)) * 0.5f;
    // A zero range angle gives 0 here, and valueToPoint then draws at the start angle.
    valuePerRadian_ = rangeAngle_ != 0.0f ? (maximum_ - minimum_) / rangeAngle_ : 0.0f;
    // Makes value = angleOffset_ + valuePerRadian_ * angle, with the minimum at the start angle.
    // With min 0, max 1, start pi and range -pi: valuePerRadian_ = -1/pi and angleOffset_ = 1.
    angleOffset_ = minimum_ - valuePerRadian_ * startAngle_;
}

void Knob::draw(Canvas* canvas) {
    if (background_) {
        if (drawTransparent_) {
            background_->drawTransparent(canvas, size_, backgroundOffset_);
        } else {
            background_->draw(canvas, size_, backgroundOffset_);
        }
    }
    drawHandle(canvas);
    markForRedraw(false);
}

void Knob::drawHandle(Canvas* canvas) {
    if (!canvas) return;
    Point p;
    valueToPoint(p);
    if (handle_) {
        const int32_t w = handle_->width();
        const int32_t h = handle_->height();
        // Centres the handle picture on the value point.
        const Rect r(size_.left + p.h - w / 2, size_.top + p.v - h / 2, size_.left + p.h - w / 2 + w,
                     size_.top + p.v - h / 2 + h);
        handle_->drawTransparent(canvas, r, Point());
        return;
    }
    // Without a handle picture, a line runs from the value point to the centre, and a highlight
    // line runs one pixel right and up of it.
    const Point from(p.h + size_.left - 1, p.v + size_.top);
    const Point centre(size_.width() / 2 + size_.left - 1, size_.top + size_.height() / 2);
    canvas->setFrameColor(lineColor_);
    canvas->moveTo(from);
    canvas->lineTo(centre);
    canvas->setFrameColor(highlightColor_);
    canvas->moveTo(Point(from.h + 1, from.v - 1));
    canvas->lineTo(Point(centre.h + 1, centre.v - 1));
}

void Knob::setStartAngle(float radians) {
    startAngle_ = radians;
    computeAngles();
    markForRedraw(true);
}

float Knob::startAngle() const { return startAngle_; }

void Knob::setRangeAngle(float radians) {
    rangeAngle_ = radians;
    computeAngles();
    markForRedraw(true);
}

float Knob::rangeAngle() const { return rangeAngle_; }

void Knob::valueToPoint(Point& out) const {
    // Inverts the map; in the example of computeAngles, value 0.5 gives angle pi/2, straight up.
    const float angle = valuePerRadian_ != 0.0f ? (value_ - angleOffset_) / valuePerRadian_ : startAngle_;
    // The handle point sits inset_ pixels inside the rim.
    const float reach = radius_ - static_cast<float>(inset_);
    out.h = static_cast<int32_t>(radius_ + std::cos(angle) * reach + 0.5f);
    // Screen v grows downward, so the sine is subtracted; the added 0.5 rounds non-negative
    // coordinates to the nearest pixel.
    out.v = static_cast<int32_t>(radius_ - std::sin(angle) * reach + 0.5f);
}

float Knob::pointToValue(Point where) const {
    // Flipping v yields a mathematical angle, which is then brought into 0..2pi.
    float theta = std::atan2(radius_ - static_cast<float>(where.v), static_cast<float>(where.h) - radius_);
    if (theta < 0.0f) theta += kTwoPi;
    const float range = std::fabs(rangeAngle_);
    if (range <= 0.0f) return minimum_;
    // Distance travelled from the start angle in the direction of the range.
    float travelled = (theta - startAngle_) * (rangeAngle_ < 0.0f ? -1.0f : 1.0f);
    travelled = std::fmod(travelled, kTwoPi);
    if (travelled < 0.0f) travelled += kTwoPi;
    if (travelled <= range) return minimum_ + (maximum_ - minimum_) * travelled / range;
    // In the gap: the half next to the end gives the maximum, the other the minimum.
    return travelled - range <= halfGap_ ? maximum_ : minimum_;
}

void Knob::setMinimum(float value) {
    minimum_ = value;
    computeAngles();
}

void Knob::setMaximum(float value) {
    maximum_ = value;
    computeAngles();
}

void Knob::setInset(int32_t pixels) { inset_ = pixels; }
void Knob::setLineColor(Color color) { lineColor_ = color; }
void Knob::setHighlightColor(Color color) { highlightColor_ = color; }

void Knob::setHandlePicture(Picture* picture) {
    // Retaining before releasing keeps the picture alive when the same picture is set again.
    if (picture) picture->retain();
    if (handle_) handle_->release();
    handle_ = picture;
    // This overwrites any earlier setInset. A handle 20 pixels wide gives 10 + 2.5, truncated to
    // 12; with no handle the inset is 3.
    inset_ = handle_ ? static_cast<int32_t>(static_cast<float>(handle_->width()) * 0.5f + 2.5f) : 3;
}

void Knob::setZoomFactor(float factor) { zoomFactor_ = factor; }
float Knob::zoomFactor() const { return zoomFactor_; }

void Knob::handleMouseDown(Canvas* canvas, Point) {
    if (!canvas || !clickable_) return;
    int32_t buttons = canvas->pressButtons();
    if (!(buttons & kButtonLeft)) return;
    Point last;
    canvas->mouseLocation(last);
    const Point press = last;
    // A second click, or exactly Left plus Control with no other modifier, restores the default
    // and ends without tracking.
    if (isSecondClick(press) || buttons == (kButtonLeft | kKeyControl)) {
        resetToDefault(canvas);
        return;
    }
    const bool alt = (buttons & kKeyAlt) != 0;
    // Alt inverts the process-wide mode: linear becomes circular and circular becomes linear.
    const bool linear = (EditorFrame::knobMode() == kLinearKnobMode) != alt;
    const Point topLeft = size_.topLeft();
    const float range = maximum_ - minimum_;
    // Gives the value per pixel: the range spread over 200 pixels, or over zoomFactor_ times that
    // with Shift held (300 pixels at 1.5).
    auto stepFor = [this, range](int32_t state) {
        const float pixels = (state & kKeyShift) ? zoomFactor_ * kLinearDragPixels : kLinearDragPixels;
        return range / pixels;
    };
    float baseValue = value_;
    float step = stepFor(buttons);
    int32_t modifiers = buttons & (kKeyShift | kKeyControl | kKeyAlt);
    // Seeded from the press point rather than from value_, so the wrap test compares consecutive
    // pointer positions.
    float lastAccepted = pointToValue(Point(press.h - topLeft.h, press.v - topLeft.v));
    bool moved = false;

    beginWidgetGesture(this);
    if (frame_) frame_->setFocusWidget(this);
    // The press itself moves nothing; the button may be up again already.
    while ((buttons = canvas->mouseButtons()) & kButtonLeft) {
        Point where;
        canvas->mouseLocation(where);
        if (where != last) {
            moved = true;
            if (linear) {
                // Pixels moved right plus pixels moved up since the press; 10 right and 5 up give
                // 15, so with range 1 and no Shift the value rises by 0.075.
                const float g = static_cast<float>((where.h - press.h) + (press.v - where.v));
                const int32_t nowModifiers = buttons & (kKeyShift | kKeyControl | kKeyAlt);
                if (nowModifiers != modifiers) {
                    // Keep the value where it is when Shift changes the scale.
                    const float newStep = stepFor(buttons);
                    // Rebases so that baseValue + g * newStep equals the old baseValue + g * step,
                    // and the value does not jump when the scale changes.
                    baseValue += (step - newStep) * g;
                    step = newStep;
                    modifiers = nowModifiers;
                }
                value_ = baseValue + g * step;
                clampValue();
            } else {
                const float l = pointToValue(Point(where.h - topLeft.h, where.v - topLeft.v));
                // A jump of more than half the range means the pointer crossed the gap; the value
                // is pinned, and lastAccepted stays put, so it remains pinned until the pointer
                // comes back near.
                if (lastAccepted - l > range * 0.5f) {
                    value_ = maximum_;
                } else if (l - lastAccepted > range * 0.5f) {
                    value_ = minimum_;
                } else {
                    value_ = l;
                    lastAccepted = l;
                }
            }
            if (needsRedraw()) reportChange(this, canvas);
            last = where;
        }
        // When keepResponsive answers false, the handler returns at once, skipping noteClickEnd
        // and endWidgetGesture.
        if (!keepResponsive()) return;
    }
    noteClickEnd(press, moved);
    endWidgetGesture(this);
}

bool Knob::handleWheel(Canvas* canvas, Point, float distance) { return wheelValueWidget(this, canvas, distance); }

int32_t Knob::handleKeyDown(const KeyRecord& key) { return stepValueWidgetByKey(this, key); }

bool stepValueWidget(ValueWidget* widget, Canvas* canvas, float amount) {
    // Brackets the change in a gesture and always answers true.
    beginWidgetGesture(widget);
    widget->setValue(widget->value() + amount);
    widget->clampValue();
    if (widget->needsRedraw()) reportChange(widget, canvas);
    endWidgetGesture(widget);
    return true;
}

bool wheelValueWidget(ValueWidget* widget, Canvas* canvas, float distance) {
    if (!widget->isClickable()) return false;
    const bool fine = canvas && (canvas->pressButtons() & kKeyShift);
    // Distance 1 with a wheel step of 0.1 steps by 0.1, or by 0.01 with Shift held.
    return stepValueWidget(widget, canvas, distance * widget->wheelStep() / (fine ? kFineDivisor : 1.0f));
}

int32_t stepValueWidgetByKey(ValueWidget* widget, const KeyRecord& key) {
    float direction = 0.0f;
    switch (key.virtualKey) {
        case kVirtualKeyLeft:
        case kVirtualKeyDown:
            direction = -1.0f;
            break;
        case kVirtualKeyUp:
        case kVirtualKeyRight:
            direction = 1.0f;
            break;
        default:
            return -1;
    }
    // Direction keys are recognised first; for a widget that is not clickable they then answer -1,
    // like unhandled keys.
    if (!widget->isClickable()) return -1;
    const float step = widget->wheelStep() / ((key.modifiers & kKeyModifierShift) ? kFineDivisor : 1.0f);
    stepValueWidget(widget, nullptr, direction * step);
    return 1;
}

}  // namespace plug
