// The band bank of the distortion: each band is driven into one of the fixed
// transfer curves, clipped at full scale and brought back with its own gain.
#pragma once

#include <vector>

#include "dsp/LinearSmoother.h"
#include "splitcrush/BandFilterBank.h"

namespace plug {

class BandShaper : public BandFilterBank {
public:
    // Length of the ramp a changed gain or drive takes.
    static constexpr double kRampSeconds = 0.005;

    // UI thread. All gains start at 0 dB, curve 1 is selected, no solo.
    BandShaper(double sampleRate, int channels, int blockSize, int bandCount, int order);

    // audio thread setters; gains are linear factors, bands count from 0.
    // Values set before the first block take effect at once, later ones ramp.
    void setInputGain(float gain) { inputGain_ = gain; }
    void setOutputGain(float gain) { outputGain_ = gain; }
    void setBandDrive(int band, float gain);
    void setBandGain(int band, float gain);
    // An index outside 0..4 selects curve 0.
    void selectShape(int index);

    // Becomes a copy of a shaper built alike: settings, ramps and filter
    // histories; allocates nothing.
    void copyStateFrom(const BandShaper& other);
    // The next block takes every gain and drive at once instead of ramping.
    void jumpToTargets() { ramping_ = false; }

    // Returns the clip flag (0 or 1) and lowers it.
    float takeClipFlag();
    float clipFlag() const { return clipFlag_; }
    int shapeIndex() const { return shapeIndex_; }

    // The curve lookup with its linear correction, for inputs 0..1.
    static float transfer(const float* table, float u);

protected:
    void processBands(int frames) override;

private:
    // Shapes one band of one channel with per-sample factors or fixed ones
    // (when `preRamp` is null); answers whether anything clipped.
    bool shapeBand(float* band, int frames, const float* preRamp, const float* postRamp, float pre, float post) const;

    const float* table_ = nullptr;
    int shapeIndex_ = 0;
    float compensation_ = 1.0f;
    float inputGain_ = 1.0f;
    float outputGain_ = 1.0f;
    std::vector<float> drives_;
    std::vector<float> gains_;
    float clipFlag_ = 0.0f;
    // Per band: input gain x drive before the curve, output gain x
    // compensation x band gain after it.
    std::vector<LinearSmoother> pre_;
    std::vector<LinearSmoother> post_;
    bool ramping_ = false;
    std::vector<float> preRamp_;
    std::vector<float> postRamp_;
};

}  // namespace plug
