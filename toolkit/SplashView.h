// A click area that, when clicked, shows a picture over the splash rectangle
// as the frame's modal widget until it is clicked again.
#pragma once

#include <cstdint>

#include "toolkit/ValueWidget.h"

namespace plug {

class SplashView : public ValueWidget {
public:
    SplashView(const Rect& size, ValueListener* listener, int32_t tag, Picture* picture, const Rect& splash,
               Point pictureOffset);

    void draw(Canvas* canvas) override;
    void handleMouseDown(Canvas* canvas, Point where) override;
    virtual void hideSplash();

    bool shown() const { return value_ != 0.0f; }
    const Rect& splashRect() const { return splash_; }

protected:
    ~SplashView() override = default;
    // Draws the picture while shown (the common part of the about views).
    void drawSplash(Canvas* canvas);

private:
    void restoreSize();

    Rect splash_;
    Rect saved_;
    Point pictureOffset_;
};

}  // namespace plug
