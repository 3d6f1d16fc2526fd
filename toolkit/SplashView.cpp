/*
 * A click while the splash is hidden makes the view the frame's modal widget. It also swaps the
 * view's rectangle and hit area for the splash rectangle, keeping the old rectangle in saved_. A
 * click while shown, or hideSplash, sets them back and gives up the modal state. value_ is 1 while
 * shown and 0 while hidden, and drawSplash draws only when it is nonzero.
 */
#include "toolkit/SplashView.h"

#include "toolkit/Canvas.h"
#include "toolkit/EditorFrame.h"
#include "toolkit/Picture.h"
#include "toolkit/WidgetSupport.h"

namespace plug {

SplashView::SplashView(const Rect& size, ValueListener* listener, int32_t tag, Picture* picture, const Rect& splash,
                       Point pictureOffset)
    : ValueWidget(size, listener, tag, picture), splash_(splash), saved_(size), pictureOffset_(pictureOffset) {}

void SplashView::drawSplash(Canvas* canvas) {
    if (value_ != 0.0f && background_) {
        if (drawTransparent_) {
            background_->drawTransparent(canvas, splash_, pictureOffset_);
        } else {
            background_->draw(canvas, splash_, pictureOffset_);
        }
    }
}

void SplashView::draw(Canvas* canvas) {
    drawSplash(canvas);
    markForRedraw(false);
}

// While shown the whole splash takes the clicks, so a click anywhere on it hides it.
void SplashView::handleMouseDown(Canvas* canvas, Point) {
    if (!canvas || !clickable_ || !(canvas->pressButtons() & kButtonLeft)) return;
    EditorFrame* frame = frame_;
    beginWidgetGesture(this);
    if (value_ == 0.0f) {
        // The splash shows only when the frame accepts the view as modal; otherwise the click
        // changes nothing.
        if (frame && frame->setModalWidget(this)) {
            value_ = 1.0f;
            saved_ = size_;
            size_ = splash_;
            hitArea_ = splash_;
            draw(canvas);
            reportChange(this, canvas);
        }
    } else {
        value_ = 0.0f;
        restoreSize();
        if (frame) {
            frame->setModalWidget(nullptr);
            // The whole frame is redrawn so the area the splash covered is painted again.
            frame->draw(canvas);
        }
        reportChange(this, canvas);
    }
    markForRedraw(true);
    endWidgetGesture(this);
}

void SplashView::restoreSize() {
    size_ = saved_;
    hitArea_ = saved_;
}

void SplashView::hideSplash() {
    markForRedraw(true);
    // The size is restored only while shown, and the modal state is released only when this view
    // holds it.
    if (value_ != 0.0f) restoreSize();
    value_ = 0.0f;
    if (frame_ && frame_->modalWidget() == this) frame_->setModalWidget(nullptr);
}

}  // namespace plug
