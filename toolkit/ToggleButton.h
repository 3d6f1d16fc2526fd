// Two-state button: the picture holds the off image above the on image.
#pragma once

#include <cstdint>

#include "toolkit/ValueWidget.h"

namespace plug {

class ToggleButton : public ValueWidget {
public:
    ToggleButton(const Rect& size, ValueListener* listener, int32_t tag, Picture* picture);

    void draw(Canvas* canvas) override;
    void handleMouseDown(Canvas* canvas, Point where) override;

protected:
    ~ToggleButton() override = default;
    // Flips the value between 0 and 1 by its integer part.
    void toggle() { value_ = static_cast<int32_t>(value_) == 0 ? 1.0f : 0.0f; }
};

// A member of a RadioGroup: its click reports to the group only, with no
// edit gesture of its own (the group brackets the click).
class RadioButton : public ToggleButton {
public:
    using ToggleButton::ToggleButton;
    void handleMouseDown(Canvas* canvas, Point where) override;

protected:
    ~RadioButton() override = default;
};

}  // namespace plug
