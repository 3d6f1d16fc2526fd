#include "toolkit/ToggleButton.h"

#include "toolkit/Canvas.h"
#include "toolkit/Picture.h"
#include "toolkit/WidgetSupport.h"

namespace plug {

ToggleButton::ToggleButton(const Rect& size, ValueListener* listener, int32_t tag, Picture* picture)
    : ValueWidget(size, listener, tag, picture) {}

void ToggleButton::draw(Canvas* canvas) {
    if (background_) {
        const Point source(0, value_ != 0.0f ? background_->height() / 2 : 0);
        if (drawTransparent_) {
            background_->drawTransparent(canvas, size_, source);
        } else {
            background_->draw(canvas, size_, source);
        }
    }
    markForRedraw(false);
}

void ToggleButton::handleMouseDown(Canvas* canvas, Point) {
    if (!canvas || !clickable_ || !(canvas->pressButtons() & kButtonLeft)) return;
    beginWidgetGesture(this);
    toggle();
    // Told before the host idles: a host that closes the editor meanwhile
    // still gets the change, inside the gesture the frame ends as it closes.
    reportChange(this, canvas);
    if (!keepResponsive()) return;
    endWidgetGesture(this);
}

void RadioButton::handleMouseDown(Canvas* canvas, Point) {
    if (!canvas || !clickable_ || !(canvas->pressButtons() & kButtonLeft)) return;
    toggle();
    reportChange(this, canvas);
    keepResponsive();
}

}  // namespace plug
