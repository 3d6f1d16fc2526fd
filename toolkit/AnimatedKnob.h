// A knob drawn by choosing one frame of a vertical film strip.
#pragma once

#include <cstdint>

#include "toolkit/Knob.h"

namespace plug {

class AnimatedKnob : public Knob {
public:
    // `picture` holds `frameCount` frames of `frameHeight` pixels stacked vertically.
    AnimatedKnob(const Rect& size, ValueListener* listener, int32_t tag, int32_t frameCount, int32_t frameHeight,
                 Picture* picture, Point backgroundOffset);

    void draw(Canvas* canvas) override;

    // Top of the film-strip frame that shows the current value.
    int32_t frameOffset() const;
    void setInverse(bool inverse) { inverse_ = inverse; }
    bool inverse() const { return inverse_; }
    int32_t frameCount() const { return frameCount_; }
    int32_t frameHeight() const { return frameHeight_; }

protected:
    ~AnimatedKnob() override = default;

private:
    int32_t frameCount_;
    int32_t frameHeight_;
    bool inverse_ = false;
};

}  // namespace plug
