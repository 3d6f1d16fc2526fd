// Maps an input range [x0, x1] onto an output range [y0, y1], linearly or
// logarithmically (equal input steps give equal output ratios), with inverse.
#pragma once

namespace plug {

class ScaleMap {
public:
    ScaleMap(float x0, float x1, float y0, float y1, bool logarithmic = false);

    float forward(float x) const;
    float inverse(float y) const;
    void setRanges(float x0, float x1, float y0, float y1);

    bool isLogarithmic() const { return logarithmic_; }
    float x0() const { return x0_; }
    float x1() const { return x1_; }
    float y0() const;
    float y1() const;

private:
    float x0_ = 0.0f, x1_ = 1.0f;
    // Logarithmic maps keep base-10 logarithms of the output range here.
    float y0_ = 0.0f, y1_ = 1.0f;
    float slope_ = 1.0f;
    bool logarithmic_;
};

}  // namespace plug
