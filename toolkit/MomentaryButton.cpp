/*
 * Draws a two-state button from one picture and runs a click gesture. During the gesture, holding
 * the left button over the widget inverts its value at the press. When the gesture completes, the
 * value returns to 0 and is reported.
 */
#include "toolkit/MomentaryButton.h"

#include "toolkit/Canvas.h"
#include "toolkit/Picture.h"
#include "toolkit/WidgetSupport.h"

namespace plug {

MomentaryButton::MomentaryButton(const Rect& size, ValueListener* listener, int32_t tag, int32_t stateHeight,
                                 Picture* picture, Point backgroundOffset)
    : ValueWidget(size, listener, tag, picture), backgroundOffset_(backgroundOffset), stateHeight_(stateHeight) {}

void MomentaryButton::draw(Canvas* canvas) {
    clampValue();
    if (background_) {
        // Any non-zero value selects the image stateHeight_ pixels lower in the picture.
        const Point source(backgroundOffset_.h, backgroundOffset_.v + (value_ != 0.0f ? stateHeight_ : 0));
        if (drawTransparent_) {
            background_->drawTransparent(canvas, size_, source);
        } else {
            background_->draw(canvas, size_, source);
        }
    }
    markForRedraw(false);
}

void MomentaryButton::handleMouseDown(Canvas* canvas, Point) {
    if (!canvas || !clickable_) return;
    const int32_t buttons = canvas->pressButtons();
    if (!(buttons & kButtonLeft)) return;
    const float atPress = value_;
    beginWidgetGesture(this);
    // A plain left press tracks the pointer; a press with any modifier toggles the value once
    // without tracking.
    if (buttons == kButtonLeft) {
        // Down at the press, even when the button is up again already; then
        // down while held over the button.
        do {
            Point where;
            canvas->mouseLocation(where);
            // With atPress 0 the value is 1 inside the widget and 0 outside it.
            value_ = size_.contains(where) ? (atPress == 0.0f ? 1.0f : 0.0f) : atPress;
            if (needsRedraw()) reportChange(this, canvas);
            if (!keepResponsive()) return;
        } while (canvas->mouseButtons() == kButtonLeft);
    } else {
        value_ = value_ == 0.0f ? 1.0f : 0.0f;
        reportChange(this, canvas);
    }
    // The value ends at 0 and is reported even when it is already 0; an early return from
    // keepResponsive skips this.
    value_ = 0.0f;
    reportChange(this, canvas);
    endWidgetGesture(this);
}

}  // namespace plug
