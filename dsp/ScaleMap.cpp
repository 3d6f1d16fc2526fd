#include "dsp/ScaleMap.h"

#include <cfloat>
#include <cmath>

namespace plug {

ScaleMap::ScaleMap(float x0, float x1, float y0, float y1, bool logarithmic)
    : logarithmic_(logarithmic) {
    setRanges(x0, x1, y0, y1);
}

void ScaleMap::setRanges(float x0, float x1, float y0, float y1) {
    x0_ = x0;
    x1_ = x1;
    if (logarithmic_) {
        // Logarithms of non-positive bounds do not exist; the smallest normal
        // float stands in for them.
        y0_ = std::log10(y0 > FLT_MIN ? y0 : FLT_MIN);
        y1_ = std::log10(y1 > FLT_MIN ? y1 : FLT_MIN);
    } else {
        y0_ = y0;
        y1_ = y1;
    }
    // An empty input range maps everything onto y0.
    slope_ = x1 != x0 ? (y1_ - y0_) / (x1 - x0) : 0.0f;
}

float ScaleMap::forward(float x) const {
    const float v = (x - x0_) * slope_ + y0_;
    return logarithmic_ ? std::pow(10.0f, v) : v;
}

float ScaleMap::inverse(float y) const {
    if (slope_ == 0.0f) return x0_;
    if (logarithmic_) return (std::log10(y > FLT_MIN ? y : FLT_MIN) - y0_) / slope_ + x0_;
    return (y - y0_) / slope_ + x0_;
}

float ScaleMap::y0() const { return logarithmic_ ? std::pow(10.0f, y0_) : y0_; }
float ScaleMap::y1() const { return logarithmic_ ? std::pow(10.0f, y1_) : y1_; }

}  // namespace plug
