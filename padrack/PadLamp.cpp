/*
 * Draws a four-state pad lamp over a panel picture that it retains when built and releases when
 * destroyed.
 */
#include "padrack/PadLamp.h"

#include "toolkit/Canvas.h"
#include "toolkit/Picture.h"

namespace plug {

PadLamp::PadLamp(const Rect& size, int32_t tag, Picture* lamp, int32_t stateHeight, Picture* panel,
                 Point panelOffset)
    : ValueWidget(size, nullptr, tag, lamp), panel_(panel), panelOffset_(panelOffset), stateHeight_(stateHeight) {
    if (panel_) panel_->retain();
}

PadLamp::~PadLamp() {
    if (panel_) panel_->release();
}

int32_t PadLamp::stateOf(float value) {
    if (!(value >= 1.0f / 3.0f)) return 0;
    if (value < 2.0f / 3.0f) return 1;
    if (value < 1.0f) return 2;
    return 3;
}

void PadLamp::draw(Canvas* canvas) {
    if (canvas) {
        if (panel_) panel_->draw(canvas, size_, panelOffset_);
        // The state picks a band of the lamp picture: state 2 with 20-pixel states draws from y =
        // 40.
        if (background_) background_->drawTransparent(canvas, size_, Point(0, state() * stateHeight_));
    }
    // The redraw mark is cleared even when there is no canvas.
    markForRedraw(false);
}

}  // namespace plug
