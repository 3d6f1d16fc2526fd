// A pad's lamp: one of the stacked states of its picture, chosen by the value,
// drawn over the part of the panel under it.
#pragma once

#include <cstdint>

#include "toolkit/ValueWidget.h"

namespace plug {

class PadLamp : public ValueWidget {
public:
    static constexpr int32_t kStateCount = 4;

    // `lamp` holds kStateCount states of `stateHeight` pixels stacked
    // vertically; `panel` is drawn first from `panelOffset`. Both are retained.
    PadLamp(const Rect& size, int32_t tag, Picture* lamp, int32_t stateHeight, Picture* panel, Point panelOffset);

    void draw(Canvas* canvas) override;

    // 0 below 1/3, 1 below 2/3, 2 below 1, 3 from 1 on (NaN shows 0).
    static int32_t stateOf(float value);
    int32_t state() const { return stateOf(value_); }

protected:
    ~PadLamp() override;

private:
    Picture* panel_;
    Point panelOffset_;
    int32_t stateHeight_;
};

}  // namespace plug
