/*
 * Maps a normalised value onto one of n positions and draws the matching vertical slice of its
 * picture. On a left-button press it follows the pointer horizontally as long as the button state
 * stays as pressed, reporting each new position.
 */
#include "toolkit/PositionSwitch.h"

#include <algorithm>

#include "toolkit/Canvas.h"
#include "toolkit/Picture.h"
#include "toolkit/WidgetSupport.h"

namespace plug {

PositionSwitch::PositionSwitch(const Rect& size, ValueListener* listener, int32_t tag, int32_t stateHeight,
                               int32_t positions, Picture* picture, Point backgroundOffset)
    : ValueWidget(size, listener, tag, picture),
      backgroundOffset_(backgroundOffset),
      stateHeight_(stateHeight),
      positions_(std::max(positions, 2)) {}

int32_t PositionSwitch::positionIndex() const {
    // Rounds to the nearest position: with 3 positions, 0.5 gives 1.5 and so position 1, and 0.8
    // gives 2.1 and so position 2. Negative or NaN values give 0.
    const float index = static_cast<float>(positions_ - 1) * value_ + 0.5f;
    if (!(index > 0.0f)) return 0;
    return std::min(static_cast<int32_t>(index), positions_ - 1);
}

void PositionSwitch::draw(Canvas* canvas) {
    if (background_) {
        const Point source(backgroundOffset_.h, backgroundOffset_.v + positionIndex() * stateHeight_);
        if (drawTransparent_) {
            background_->drawTransparent(canvas, size_, source);
        } else {
            background_->draw(canvas, size_, source);
        }
    }
    markForRedraw(false);
}

void PositionSwitch::handleMouseDown(Canvas* canvas, Point) {
    if (!canvas || !clickable_) return;
    const int32_t buttons = canvas->pressButtons();
    // Control plus left, with no other bits set, restores the default value.
    if (buttons == (kButtonLeft | kKeyControl)) {
        resetToDefault(canvas);
        return;
    }
    if (!(buttons & kButtonLeft)) return;
    // Without a picture the switch's own width is divided into the positions.
    const int32_t width = background_ && background_->width() > 0 ? background_->width() : size_.width();
    const float positionWidth = width > 0 ? static_cast<float>(width) / static_cast<float>(positions_) : 1.0f;
    beginWidgetGesture(this);
    // The position pressed first, even when the button is up again already;
    // then the one under the pointer while the state stays as pressed.
    do {
        Point where;
        canvas->mouseLocation(where);
        // The pointer's offset from the left edge is divided by one position's width and truncated
        // toward zero. With width 90 and 3 positions, a pointer 45 pixels in gives position 1 and
        // value 0.5.
        const float index = static_cast<float>(static_cast<int32_t>(static_cast<float>(where.h - size_.left) /
                                                                    positionWidth));
        // A pointer left or right of the switch is clamped to the first or last position.
        value_ = std::min(1.0f, std::max(0.0f, index / static_cast<float>(positions_ - 1)));
        if (needsRedraw()) reportChange(this, canvas);
        if (!keepResponsive()) return;
    } while (canvas->mouseButtons() == buttons);
    endWidgetGesture(this);
}

}  // namespace plug
