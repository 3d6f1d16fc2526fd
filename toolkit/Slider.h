// Linear slider: a handle picture over a background, composed off-screen and
// copied to the window. Horizontal or vertical, with the minimum at either end;
// a click jumps the handle to the mouse or (grip mode) grabs the handle where
// it was pressed; Shift drags ten times finer; wheel and direction keys step.
#pragma once

#include <cstdint>

#include "toolkit/ValueWidget.h"

namespace plug {

class OffscreenCanvas;

enum SliderStyle : int32_t {
    kSliderHorizontal = 1,
    kSliderVertical = 2,
    kSliderMinLeft = 0x08,
    kSliderMinRight = 0x10,
    kSliderMinTop = 0x20,
    kSliderMinBottom = 0x40,
};

class Slider : public ValueWidget {
public:
    // The positions are absolute coordinates (x when horizontal, y when
    // vertical) of the handle's leading edge at both ends of its travel.
    Slider(const Rect& size, ValueListener* listener, int32_t tag, int32_t minimumPosition, int32_t maximumPosition,
           Picture* handle, Picture* background, Point backgroundOffset, int32_t style);

    void draw(Canvas* canvas) override;
    void handleMouseDown(Canvas* canvas, Point where) override;
    bool handleWheel(Canvas* canvas, Point where, float distance) override;
    int32_t handleKeyDown(const KeyRecord& key) override;
    bool onAttached(Widget* owner) override;
    bool onDetached(Widget* owner) override;

    virtual void setDrawHandleTransparent(bool transparent);
    virtual void setJumpToClick(bool jump);
    virtual bool jumpToClick() const;
    virtual Picture* handlePicture() const;
    virtual void setZoomFactor(float factor);
    virtual float zoomFactor() const;
    virtual void setHandleOffset(Point offset);
    virtual void setHandlePicture(Picture* picture);

    // The handle's rectangle relative to the slider's top-left corner.
    Rect handleRect() const;
    int32_t travel() const { return travel_; }
    int32_t style() const { return style_; }
    bool hasOffscreen() const { return offscreen_ != nullptr; }

protected:
    ~Slider() override;

private:
    bool horizontal() const { return (style_ & kSliderHorizontal) != 0; }
    void computeLimits();
    // Background and handle drawn with the slider's top-left at `origin` of `canvas`.
    void compose(Canvas* canvas, Point origin);

    Point backgroundOffset_;
    Point handleOffset_;
    Picture* handle_ = nullptr;
    int32_t handleWidth_ = 1;
    int32_t handleHeight_ = 1;
    OffscreenCanvas* offscreen_ = nullptr;
    int32_t travel_;
    int32_t minimumPosition_;
    int32_t style_;
    int32_t lowerLimit_ = 0;
    int32_t upperLimit_ = 0;
    float zoomFactor_ = 10.0f;
    bool drawHandleTransparent_ = true;
    bool jumpToClick_ = true;
};

}  // namespace plug
