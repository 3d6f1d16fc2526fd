// A row of radio buttons of which exactly one is on; the group's value is the
// index of that member times 1 / (n - 1).
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/ToggleButton.h"
#include "toolkit/ValueListener.h"
#include "toolkit/ValueWidget.h"

namespace plug {

class RadioGroup : public ValueWidget, public ValueListener {
public:
    // Member i is a RadioButton with tag i at (x[i], y[i]), as wide as
    // picture i and half as high; member 0 starts on. The arrays hold `count`
    // entries; a group of fewer than two members has the step of two.
    RadioGroup(const Rect& size, ValueListener* listener, int32_t tag, int32_t count, const int32_t* x,
               const int32_t* y, Picture* const* pictures);

    void draw(Canvas* canvas) override;
    void handleMouseDown(Canvas* canvas, Point where) override;
    void setValue(float value) override;
    void setOwnerFrame(EditorFrame* frame) override;
    void valueChanged(Canvas* canvas, ValueWidget* member) override;

    int32_t memberCount() const { return static_cast<int32_t>(members_.size()); }
    RadioButton* member(int32_t index) const;
    float step() const { return step_; }

protected:
    ~RadioGroup() override;

private:
    void select(int32_t index);

    std::vector<RadioButton*> members_;
    float step_;
};

}  // namespace plug
