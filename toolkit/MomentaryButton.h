// Push button that is on only while it is held with the mouse inside it.
#pragma once

#include <cstdint>

#include "toolkit/ValueWidget.h"

namespace plug {

class MomentaryButton : public ValueWidget {
public:
    // The pressed image lies `stateHeight` pixels below the released one.
    MomentaryButton(const Rect& size, ValueListener* listener, int32_t tag, int32_t stateHeight, Picture* picture,
                    Point backgroundOffset);

    void draw(Canvas* canvas) override;
    void handleMouseDown(Canvas* canvas, Point where) override;

protected:
    ~MomentaryButton() override = default;

private:
    Point backgroundOffset_;
    int32_t stateHeight_;
};

}  // namespace plug
