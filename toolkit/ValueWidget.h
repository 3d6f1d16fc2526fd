// Base of every control: a float value with range and default, the value last
// drawn, a tag, a background picture, a wheel step and a listener.
#pragma once

#include <cstdint>

#include "toolkit/Widget.h"

namespace plug {

class Picture;
class ValueListener;

class ValueWidget : public Widget {
public:
    // The picture (may be null) is retained.
    ValueWidget(const Rect& size, ValueListener* listener, int32_t tag, Picture* background);

    bool needsRedraw() const override;
    void markForRedraw(bool flag) override;

    // Lets the editor repaint and the host idle while the widget tracks the
    // mouse. Answers false once the frame has been closed: the tracking loop
    // must then end at once and touch nothing more.
    virtual bool keepResponsive();
    virtual void setValue(float value);
    virtual float value() const;
    virtual void setMinimum(float value);
    virtual float minimum() const;
    virtual void setMaximum(float value);
    virtual float maximum() const;
    virtual void setDrawnValue(float value);
    virtual float drawnValue() const;
    virtual void setDefaultValue(float value);
    virtual float defaultValue() const;
    virtual void setTag(int32_t tag);
    virtual void setBackgroundPicture(Picture* picture);
    virtual Picture* backgroundPicture() const;
    virtual void setWheelStep(float step);
    virtual float wheelStep() const;
    virtual void clampValue();

    // A press at `where` is the second of a double click when it comes within
    // the system's double-click time of a click that moved nothing, a few
    // pixels from it (the first click is then forgotten).
    bool isSecondClick(Point where);
    // A press ended at `where`: a click that moved nothing may begin a double click.
    void noteClickEnd(Point where, bool moved);
    // Sets the default value and tells the listener (a click, not a gesture).
    void resetToDefault(Canvas* canvas);

    int32_t tag() const { return tag_; }
    ValueListener* listener() const { return listener_; }

protected:
    ~ValueWidget() override;

    ValueListener* listener_;
    int32_t tag_;
    float drawnValue_ = 1.0f;
    float defaultValue_ = 0.5f;
    float value_ = 0.0f;
    float minimum_ = 0.0f;
    float maximum_ = 1.0f;
    float wheelStep_ = 0.1f;
    Picture* background_ = nullptr;
    uint32_t lastClickTime_ = 0;
    Point lastClickPoint_;
    bool clickRecorded_ = false;
};

}  // namespace plug
