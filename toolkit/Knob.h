// Rotary knob: a background picture with a handle picture or two lines at the
// value's angle. Dragged circularly or linearly (the process-wide knob mode,
// Alt selects the other), Control-click restores the default, Shift drags
// finely; the wheel and the direction keys step the value.
#pragma once

#include <cstdint>

#include "shell/PluginAbi.h"
#include "toolkit/Color.h"
#include "toolkit/ValueWidget.h"

namespace plug {

class Knob : public ValueWidget {
public:
    // Knob mode in which a plain drag is linear.
    static constexpr int32_t kLinearKnobMode = kKnobModeLinear;

    Knob(const Rect& size, ValueListener* listener, int32_t tag, Picture* background, Picture* handle,
         Point backgroundOffset);

    void draw(Canvas* canvas) override;
    void handleMouseDown(Canvas* canvas, Point where) override;
    bool handleWheel(Canvas* canvas, Point where, float distance) override;
    int32_t handleKeyDown(const KeyRecord& key) override;
    // The angles follow the range.
    void setMinimum(float value) override;
    void setMaximum(float value) override;

    virtual void drawHandle(Canvas* canvas);
    virtual void setStartAngle(float radians);
    virtual float startAngle() const;
    virtual void setRangeAngle(float radians);
    virtual float rangeAngle() const;
    // The handle point of the current value, relative to the top-left corner.
    virtual void valueToPoint(Point& out) const;
    // The value under a point relative to the top-left corner.
    virtual float pointToValue(Point where) const;
    virtual void setInset(int32_t pixels);
    virtual void setLineColor(Color color);
    virtual void setHighlightColor(Color color);
    virtual void setHandlePicture(Picture* picture);
    virtual void setZoomFactor(float factor);
    virtual float zoomFactor() const;

    int32_t inset() const { return inset_; }
    Point backgroundOffset() const { return backgroundOffset_; }

protected:
    ~Knob() override;
    void computeAngles();

    Point backgroundOffset_;
    Color highlightColor_ = kWhite;
    Color lineColor_ = kGrey;
    Picture* handle_ = nullptr;
    int32_t inset_ = 3;
    float startAngle_ = 3.9269907f;
    float rangeAngle_ = -4.712389f;
    float halfGap_ = 0.0f;
    float valuePerRadian_ = 0.0f;
    float angleOffset_ = 0.0f;
    float radius_ = 0.0f;
    float zoomFactor_ = 1.5f;
};

// Steps a value widget by the wheel or a direction key: the shared rules of
// knobs and sliders (gesture, clamp, report).
bool stepValueWidget(ValueWidget* widget, Canvas* canvas, float amount);
// The wheel turned by `distance` over a value widget: a step of distance times
// the wheel step, ten times smaller while Shift is held; false when the
// widget is not clickable.
bool wheelValueWidget(ValueWidget* widget, Canvas* canvas, float distance);
// Virtual keys 11 (left) and 14 (down) step down, 12 (up) and 13 (right) up;
// modifier bit 1 makes the step ten times smaller. -1 for other keys.
int32_t stepValueWidgetByKey(ValueWidget* widget, const KeyRecord& key);

}  // namespace plug
