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
    double gainDb() const { return gainDb_; }

    // Filters one channel in place.
    void process(float* samples, int count, int channel) { section_.process(samples, samples, count, channel); }
    // Filters channels 0 and 1 in place in one loop.
    void processPair(float* left, float* right, int count) { section_.processPair(left, left, right, right, count); }

    const BiquadSection& section() const { return section_; }

    static ToneCoefficients design(Kind kind, double sampleRateHz, double cornerHz, double gainDb, double width);
    static ToneCoefficients designLowShelf(double sampleRateHz, double cornerHz, double gainDb);
    static ToneCoefficients designHighShelf(double sampleRateHz, double cornerHz, double gainDb);
    static ToneCoefficients designPeak(double sampleRateHz, double cornerHz, double gainDb, double width);

private:
    void redesign();

    Kind kind_;
    double sampleRateHz_;
    double cornerHz_;
    double gainDb_;
    double width_;
    BiquadSection section_;
};

}  // namespace plug
