// A moving-needle level meter: a face picture and a needle from a pivot at
// the bottom centre to a point on an arc of the face's height.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/Point.h"
#include "toolkit/ValueWidget.h"

namespace plug {

class NeedleMeter : public ValueWidget {
public:
    // The needle's reach within the track, so it never lies flat on the face's edge.
    static constexpr float kLowest = 0.01f;
    static constexpr float kHighest = 0.99f;

    // `face` (retained, may be null) is drawn over x, y, x + width, y + height.
    NeedleMeter(int32_t x, int32_t y, int32_t height, int32_t width, Picture* face);

    // Always draws the face: a repaint of the window must not leave a needle on
    // bare background.
    void draw(Canvas* canvas) override;
    void setValue(float value) override;

    // `value` limited to the track; NaN rests at the lowest point.
    static float limit(float value);
    Point pivot() const { return pivot_; }
    // The track point the needle points at for the current value; the pivot
    // when the track is too narrow to draw.
    Point needleEnd() const;
    const std::vector<Point>& track() const { return track_; }

protected:
    ~NeedleMeter() override = default;

private:
    Point pivot_;
    std::vector<Point> track_;
};

}  // namespace plug
