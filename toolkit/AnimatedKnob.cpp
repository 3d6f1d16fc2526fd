/*
 * Draws a knob by picking one frame of a vertical film strip. frameOffset turns the value, flipped
 * when inverse is set, into the pixel top of a frame. draw adds that top to the vertical
 * background offset.
 */
#include "toolkit/AnimatedKnob.h"

#include "toolkit/Picture.h"

namespace plug {

AnimatedKnob::AnimatedKnob(const Rect& size, ValueListener* listener, int32_t tag, int32_t frameCount,
                           int32_t frameHeight, Picture* picture, Point backgroundOffset)
    : Knob(size, listener, tag, picture, nullptr, backgroundOffset),
      // A strip always has at least one frame, and frames are never empty or negative.
      frameCount_(frameCount > 0 ? frameCount : 1),
      frameHeight_(frameHeight > 0 ? frameHeight : 0) {
    inset_ = 0;
}

int32_t AnimatedKnob::frameOffset() const {
    float v = inverse_ ? 1.0f - value_ : value_;
    // A NaN or negative value, or a zero frame height, shows the first frame.
    if (!(v >= 0.0f) || frameHeight_ <= 0) return 0;
    if (v > 1.0f) v = 1.0f;
    const int32_t last = frameHeight_ * (frameCount_ - 1);
    int32_t offset = static_cast<int32_t>(v * static_cast<float>(last));
    if (offset > last) offset = last;
    // Snaps down to a frame top. Example: 10 frames of 20 px give last = 180. A value of 0.5 gives
    // 90, which snaps to 80 (frame 4); a value of 1 gives 180, the last frame.
    return offset - offset % frameHeight_;
}

void AnimatedKnob::draw(Canvas* canvas) {
    if (background_) {
        const Point source(backgroundOffset_.h, backgroundOffset_.v + frameOffset());
        if (drawTransparent_) {
            background_->drawTransparent(canvas, size_, source);
        } else {
            background_->draw(canvas, size_, source);
        }
    }
    markForRedraw(false);
}

}  // namespace plug
