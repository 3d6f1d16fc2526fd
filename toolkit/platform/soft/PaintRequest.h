// The area a soft-rendered window still has to paint: requests accumulate
// into their bounding box until the next paint takes it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "toolkit/Rect.h"

namespace plug::platform {

class PaintRequest {
public:
    // Adds `area` (right and bottom excluded) clipped to a window of
    // `width` x `height`; an area that leaves nothing asks for nothing.
    void add(const Rect& area, int32_t width, int32_t height) {
        const Rect r(std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, width),
                     std::min(area.bottom, height));
        if (r.left >= r.right || r.top >= r.bottom) return;
        if (!pending_) {
            area_ = r;
            pending_ = true;
            return;
        }
        area_ = Rect(std::min(area_.left, r.left), std::min(area_.top, r.top), std::max(area_.right, r.right),
                     std::max(area_.bottom, r.bottom));
    }
    bool pending() const { return pending_; }
    // The area to paint now; the request is cleared.
    Rect take() {
        pending_ = false;
        return area_;
    }

private:
    bool pending_ = false;
    Rect area_;
};

}  // namespace plug::platform
