/*
 * Builds a track of one point per pixel column on a circle of radius height centred at the bottom
 * middle, and draws a line from the pivot to the track point picked by the clamped value.
 */
#include "ferrotone/NeedleMeter.h"

#include <algorithm>
#include <cmath>

#include "toolkit/Canvas.h"
#include "toolkit/Color.h"
#include "toolkit/Picture.h"

namespace plug {

namespace {

constexpr Color kNeedleColour{170, 170, 111, 0};
// Narrower tracks have no inner point to draw to.
constexpr int32_t kMinimumTrack = 3;

}  // namespace

NeedleMeter::NeedleMeter(int32_t x, int32_t y, int32_t height, int32_t width, Picture* face)
    : ValueWidget(Rect(x, y, x + std::max(width, 0), y + std::max(height, 0)), nullptr, 0, face),
      pivot_(x + std::max(width, 0) / 2, y + height - 1) {
    if (width < kMinimumTrack) return;
    // An arc of radius `height` around the middle of the bottom edge.
    track_.resize(static_cast<size_t>(width));
    const double h = height;
    const double halfWidth = static_cast<double>(width / 2);
    for (int32_t i = 0; i < width; ++i) {
        const double dx = halfWidth - i;
        // Example: height 40, width 80: column 40 has dx 0 and lies at y, while column 0 has rise
        // 0 and lands at y + 40, one row under the widget.
        const double rise = std::sqrt(std::max(0.0, h * h - dx * dx));
        track_[static_cast<size_t>(i)] =
            Point(x + i, static_cast<int32_t>(std::floor((y + h) - rise)));
    }
    // So both end columns take their neighbours' rows.
    track_.front().v = track_[1].v;
    track_.back().v = track_[track_.size() - 2].v;
}

float NeedleMeter::limit(float value) {
    // The negated test also sends NaN to kLowest.
    if (!(value >= kLowest)) return kLowest;
    return std::min(value, kHighest);
}

void NeedleMeter::setValue(float value) { value_ = limit(value); }

Point NeedleMeter::needleEnd() const {
    if (track_.size() < static_cast<size_t>(kMinimumTrack)) return pivot_;
    // A value of 0.5 on an 80-point track picks index 40; the min keeps the index inside the
    // track.
    const auto index = static_cast<size_t>(static_cast<float>(track_.size()) * limit(value_));
    return track_[std::min(index, track_.size() - 1)];
}

void NeedleMeter::draw(Canvas* canvas) {
    value_ = limit(value_);
    drawnValue_ = value_;
    markForRedraw(false);
    if (!canvas || track_.size() < static_cast<size_t>(kMinimumTrack)) return;
    if (background_) background_->draw(canvas, size_, Point());
    canvas->setFrameColor(kNeedleColour);
    canvas->moveTo(pivot_);
    canvas->lineTo(needleEnd());
}

}  // namespace plug
