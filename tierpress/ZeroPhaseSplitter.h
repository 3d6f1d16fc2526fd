// One crossover split for C channels: a zero-phase lowpass made in blocks of
// N samples by running an elliptic lowpass backwards over the block (plus a
// tail of T samples whose output is carried into the next block) and then
// forwards. The result is the squared response of the design, delayed by T.
#pragma once

#include <vector>

#include "dsp/BiquadCascade.h"
#include "tierpress/FilterDesigner.h"

namespace plug {

class ZeroPhaseSplitter {
public:
    // Designs with 0.3 dB ripple at creation; every later setFrequency
    // designs with 0.03 dB. Stopband 30 dB, 300 Hz above the edge at first.
    ZeroPhaseSplitter(int channels, int rate, int blockSize, int tailSize, double frequencyHz,
                      int maxOrder);

    // Redesigns and reloads both filters of every channel, keeping their
    // histories. Allocates nothing.
    void setFrequency(double frequencyHz);
    void reset();

    // Lowpass of exactly blockSize() samples of every channel. Outputs must
    // not be the inputs.
    void process(const float* const* inputs, float* const* outputs);

    double frequency() const { return frequencyHz_; }
    int blockSize() const { return blockSize_; }
    int tailSize() const { return tailSize_; }
    const FilterDesign& design() const { return design_; }
    const FilterDesigner& designer() const { return designer_; }

private:
    void designFor(double frequencyHz, double rippleDb);

    int channels_;
    int rate_;
    int blockSize_;
    int tailSize_;
    int maxOrder_;
    double frequencyHz_;
    FilterDesigner designer_;
    FilterDesign design_;
    BiquadCascade backward_;
    BiquadCascade forward_;
    // Per channel: work buffer R and output Y (N + T each), head H (T).
    std::vector<float> work_;
    std::vector<float> filtered_;
    std::vector<float> head_;
};

}  // namespace plug
