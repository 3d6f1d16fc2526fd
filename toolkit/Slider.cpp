/*
 * The slider maps value_, from 0 to 1, to the handle's position along its travel and maps mouse
 * positions back to values. The constructor makes the minimum position relative to the slider's
 * rectangle. computeLimits derives the handle's bounds from that position, the handle offset and
 * the handle size, and runs again whenever the handle offset or picture changes. draw composes the
 * background and handle into an offscreen canvas made on attach, or straight onto the window when
 * none exists. handleMouseDown turns mouse positions into values while the left button is held,
 * inside a widget gesture.
 */
#include "toolkit/Slider.h"

#include <algorithm>
#include <new>

#include "toolkit/Canvas.h"
#include "toolkit/Knob.h"
#include "toolkit/OffscreenCanvas.h"
#include "toolkit/Picture.h"
#include "toolkit/WidgetSupport.h"

namespace plug {

// travel_ spans the leading-edge positions, and minimumPosition_ is made relative to the slider: a
// horizontal slider at left 100 with positions 110 and 210 gets travel 100 and minimum 10.
Slider::Slider(const Rect& size, ValueListener* listener, int32_t tag, int32_t minimumPosition,
               int32_t maximumPosition, Picture* handle, Picture* background, Point backgroundOffset, int32_t style)
    : ValueWidget(size, listener, tag, background),
      backgroundOffset_(backgroundOffset),
      travel_(maximumPosition - minimumPosition),
      minimumPosition_(minimumPosition - ((style & kSliderHorizontal) ? size.left : size.top)),
      style_(style) {
    // Called last because computeLimits, run inside it, reads travel_ and minimumPosition_.
    setHandlePicture(handle);
}

// The offscreen canvas is owned here, and the handle picture was retained by setHandlePicture, so
// both are given up.
Slider::~Slider() {
    delete offscreen_;
    if (handle_) handle_->release();
}

void Slider::computeLimits() {
    // Example: minimum 10, handle offset 0, travel 100 and handle width 20 give lowerLimit_ 10 and
    // upperLimit_ 130, the trailing edge at full travel.
    lowerLimit_ = minimumPosition_ + (horizontal() ? handleOffset_.h : handleOffset_.v);
    upperLimit_ = lowerLimit_ + travel_ + (horizontal() ? handleWidth_ : handleHeight_);
}

void Slider::setDrawHandleTransparent(bool transparent) { drawHandleTransparent_ = transparent; }
void Slider::setJumpToClick(bool jump) { jumpToClick_ = jump; }
bool Slider::jumpToClick() const { return jumpToClick_; }
Picture* Slider::handlePicture() const { return handle_; }
void Slider::setZoomFactor(float factor) { zoomFactor_ = factor; }
float Slider::zoomFactor() const { return zoomFactor_; }

void Slider::setHandleOffset(Point offset) {
    handleOffset_ = offset;
    computeLimits();
}

void Slider::setHandlePicture(Picture* picture) {
    // Retaining before releasing keeps the picture alive when the same picture is set again.
    if (picture) picture->retain();
    if (handle_) handle_->release();
    handle_ = picture;
    // A missing picture or one with no size counts as 1 pixel, so the handle size is never zero.
    handleWidth_ = handle_ && handle_->width() > 0 ? handle_->width() : 1;
    handleHeight_ = handle_ && handle_->height() > 0 ? handle_->height() : 1;
    computeLimits();
}

Rect Slider::handleRect() const {
    // With the minimum at the left or top, value 0 puts the handle at the leading end; otherwise
    // the value is inverted, including when neither bit is set.
    const bool minFirst = (style_ & (kSliderMinLeft | kSliderMinTop)) != 0;
    const float p = minFirst ? value_ : 1.0f - value_;
    const int32_t along = horizontal() ? handleOffset_.h : handleOffset_.v;
    const int32_t size = horizontal() ? handleWidth_ : handleHeight_;
    // Example: travel 100, value 0.25 and offset 0 give leading 25; with lowerLimit_ 10 and a
    // 20-pixel handle the rectangle runs from 25 to min(45, 130) = 45.
    int32_t leading = along + static_cast<int32_t>(static_cast<float>(travel_) * p);
    leading = std::max(leading, lowerLimit_);
    const int32_t trailing = std::min(leading + size, upperLimit_);
    if (horizontal()) return Rect(leading, handleOffset_.v, trailing, handleOffset_.v + handleHeight_);
    return Rect(handleOffset_.h, leading, handleOffset_.h + handleWidth_, trailing);
}

bool Slider::onAttached(Widget* owner) {
    // Rebuilt on each attach at the slider's size; an offscreen that is not valid() is dropped, so
    // draw falls back to drawing directly.
    delete offscreen_;
    offscreen_ = new (std::nothrow) OffscreenCanvas(frame_, size_.width(), size_.height(), kBlack);
    if (offscreen_ && !offscreen_->valid()) {
        delete offscreen_;
        offscreen_ = nullptr;
    }
    return ValueWidget::onAttached(owner);
}

bool Slider::onDetached(Widget* owner) {
    delete offscreen_;
    offscreen_ = nullptr;
    return ValueWidget::onDetached(owner);
}

void Slider::compose(Canvas* canvas, Point origin) {
    // area is the slider's rectangle placed at origin: (0, 0, w, h) offscreen, or the slider's own
    // position on the window.
    const Rect area(origin.h, origin.v, origin.h + size_.width(), origin.v + size_.height());
    // Without a picture of its own, or when its picture is the editor's panel,
    // the slider shows the panel as seen from its own top-left corner, so the
    // old handle is always erased by the part of the panel behind it.
    Picture* panel = frame_ ? frame_->background() : nullptr;
    if (background_ && background_ != panel) {
        background_->draw(canvas, area, backgroundOffset_);
    } else if (panel) {
        panel->draw(canvas, area, size_.topLeft());
    } else {
        canvas->setFillColor(kBlack);
        canvas->fillRect(Rect(area.left - 1, area.top - 1, area.right, area.bottom));
    }
    if (!handle_) return;
    Rect r = handleRect();
    // handleRect is relative to the slider, so it is moved to the same origin as the background.
    r.offset(origin.h, origin.v);
    if (drawHandleTransparent_) {
        handle_->drawTransparent(canvas, r, Point());
    } else {
        handle_->draw(canvas, r, Point());
    }
}

void Slider::draw(Canvas* canvas) {
    if (canvas) {
        // The offscreen is composed at (0, 0) and copied to the slider's rectangle; without it the
        // slider composes straight onto the canvas at its own top-left.
        if (offscreen_) {
            compose(offscreen_, Point());
            offscreen_->copyTo(canvas, size_, Point());
        } else {
            compose(canvas, size_.topLeft());
        }
    }
    // The redraw mark is cleared even when no canvas is given.
    markForRedraw(false);
}

void Slider::handleMouseDown(Canvas* canvas, Point) {
    if (!canvas || !clickable_) return;
    int32_t buttons = canvas->pressButtons();
    if (!(buttons & kButtonLeft)) return;
    Point press;
    canvas->mouseLocation(press);
    // A second click, or exactly left button plus Control, resets the value to its default instead
    // of dragging.
    if (isSecondClick(press) || buttons == (kButtonLeft | kKeyControl)) {
        resetToDefault(canvas);
        return;
    }
    // reference is the mouse coordinate that maps to value 0, starting at the handle's leading
    // edge in window coordinates.
    float reference = horizontal() ? static_cast<float>(size_.left + handleOffset_.h)
                                   : static_cast<float>(size_.top + handleOffset_.v);
    if (jumpToClick_) {
        // Jump mode centres the handle under the mouse: a 20-pixel handle adds 9.
        reference += static_cast<float>((horizontal() ? handleWidth_ : handleHeight_) / 2 - 1);
    } else {
        Rect grip = handleRect();
        grip.offset(size_.left, size_.top);
        // Grip mode ignores presses off the handle and keeps the press offset within the grip, so
        // the first step reproduces the current value and the handle does not jump.
        if (!grip.contains(press)) return;
        reference += horizontal() ? static_cast<float>(press.h - grip.left) : static_cast<float>(press.v - grip.top);
    }
    const bool minLast = (style_ & (kSliderMinRight | kSliderMinBottom)) != 0;
    // A zero travel divides by 1 instead of 0.
    const float travel = travel_ != 0 ? static_cast<float>(travel_) : 1.0f;

    beginWidgetGesture(this);
    if (frame_) frame_->setFocusWidget(this);
    // While Shift is up, fineReference follows value_. With Shift held, moves from it are divided
    // by zoomFactor_: with reference 0.5, a raw value of 0.7 and a factor of 10, the result is
    // 0.52.
    float fineReference = value_;
    bool moved = false;
    // The first step is the press itself (a slider that jumps to the click
    // jumps even when the button is up again already); then while it is held.
    do {
        const bool fine = (buttons & kKeyShift) != 0;
        if (!fine) fineReference = value_;
        Point where;
        canvas->mouseLocation(where);
        moved = moved || where != press;
        float v = ((horizontal() ? static_cast<float>(where.h) : static_cast<float>(where.v)) - reference) / travel;
        if (minLast) v = 1.0f - v;
        if (fine) v = fineReference + (v - fineReference) / zoomFactor_;
        value_ = v;
        clampValue();
        // After clampValue, a change is reported only while needsRedraw() holds.
        if (needsRedraw()) reportChange(this, canvas);
        // When keepResponsive() answers false, the handler returns at once, and noteClickEnd and
        // endWidgetGesture are not reached here.
        if (!keepResponsive()) return;
    } while ((buttons = canvas->mouseButtons()) & kButtonLeft);
    // noteClickEnd gets the press point and whether the mouse ever left it.
    noteClickEnd(press, moved);
    endWidgetGesture(this);
}

// Wheel and key handling go to the shared ValueWidget helpers.
bool Slider::handleWheel(Canvas* canvas, Point, float distance) { return wheelValueWidget(this, canvas, distance); }

int32_t Slider::handleKeyDown(const KeyRecord& key) { return stepValueWidgetByKey(this, key); }

}  // namespace plug
