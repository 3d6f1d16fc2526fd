// Switch of n positions: the picture holds n states stacked vertically and
// the value is index / (n - 1); a drag picks the position under the mouse.
#pragma once

#include <cstdint>

#include "toolkit/ValueWidget.h"

namespace plug {

class PositionSwitch : public ValueWidget {
public:
    // `positions` below 2 counts as 2.
    PositionSwitch(const Rect& size, ValueListener* listener, int32_t tag, int32_t stateHeight, int32_t positions,
                   Picture* picture, Point backgroundOffset);

    void draw(Canvas* canvas) override;
    void handleMouseDown(Canvas* canvas, Point where) override;

    int32_t positionIndex() const;
    int32_t positions() const { return positions_; }

protected:
    ~PositionSwitch() override = default;

private:
    Point backgroundOffset_;
    int32_t stateHeight_;
    int32_t positions_;
};

}  // namespace plug
