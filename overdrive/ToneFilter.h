// One equaliser of the overdrive: a low shelf, high shelf or peak designed
// from a corner frequency and a gain, run as one filter section per channel.
// Gains close to 0 dB give the exact identity, and a cut is the exact inverse
// of the boost of the same size.
#pragma once

#include "dsp/BiquadSection.h"

namespace plug {

struct ToneCoefficients {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double a1 = 0.0, a2 = 0.0;
};

class ToneFilter {
public:
    enum class Kind { LowShelf, HighShelf, Peak };

    // Gains within these bounds (inclusive) make the filter transparent.
    static constexpr double kShelfDeadZoneDb = 0.3;
    static constexpr double kPeakDeadZoneDb = 0.5;

    // `width` is used by peaks only.
    ToneFilter(Kind kind, int channels, int sampleRateHz, double cornerHz, double gainDb, double width = 0.0);

    // Redesigns for a new gain; the same gain again changes nothing.
    void setGain(double gainDb);
    // Redesigns for a new gain and moves every coefficient there in equal
    // steps over the next `frames` frames, so a moving gain sweeps without
    // steps; a glide still running starts from where it is.
    void glideToGain(double gainDb, int frames);
    double gainDb() const { return gainDb_; }
    bool isGliding() const { return glideFrames_ > 0; }
    // A glide that is running jumps to its end.
    void finishGlide() {
        if (glideFrames_ > 0) redesign();
    }

    // Clears the filter's history (a filter that comes into use again).
    void reset() { section_.reset(); }

    // Filters the only processed channel in place. While gliding it takes
    // the glide one step a frame, so a mono chain calls it for channel 0 only.
    void process(float* samples, int count, int channel) {
        if (glideFrames_ > 0) {
            processGliding(samples, nullptr, count, channel);
        } else {
            section_.process(samples, samples, count, channel);
        }
    }
    // Filters channels 0 and 1 in place in one loop.
    void processPair(float* left, float* right, int count) {
        if (glideFrames_ > 0) {
            processGliding(left, right, count, 0);
        } else {
            section_.processPair(left, left, right, right, count);
        }
    }

    const BiquadSection& section() const { return section_; }

    static ToneCoefficients design(Kind kind, double sampleRateHz, double cornerHz, double gainDb, double width);
    static ToneCoefficients designLowShelf(double sampleRateHz, double cornerHz, double gainDb);
    static ToneCoefficients designHighShelf(double sampleRateHz, double cornerHz, double gainDb);
    static ToneCoefficients designPeak(double sampleRateHz, double cornerHz, double gainDb, double width);

private:
    void redesign();
    void setCoefficients(const ToneCoefficients& c);
    // Runs the glide over the first frames of one or two channels; answers
    // how many frames it took.
    int glide(float* left, float* right, int count);
    void processGliding(float* left, float* right, int count, int channel);

    Kind kind_;
    double sampleRateHz_;
    double cornerHz_;
    double gainDb_;
    double width_;
    BiquadSection section_;
    // The glide: coefficients now, their change a frame, frames left.
    ToneCoefficients current_;
    ToneCoefficients step_;
    ToneCoefficients target_;
    int glideFrames_ = 0;
};

}  // namespace plug
