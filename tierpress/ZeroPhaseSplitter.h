// One crossover split for C channels: a zero-phase lowpass made in blocks of
// N samples by running an elliptic lowpass backwards over the block and then
// forwards. Each block's backward pass starts from rest and rings on for a
// tail of T samples into the time before the block; the rings of later
// blocks are added (overlap-add) before the forward pass reads a sample, so
// every sample gets the backward response of the T samples after it. The
// result is the squared response of the design, delayed by T, up to the part
// of the backward response longer than T. T may exceed N. The backward pass
// runs on only as far into the tail as its slowest pole takes to decay by
// 100 dB (a split far above the lowest borders rings out in a fraction of T).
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

    // Lowpass of exactly blockSize() samples of every channel, T samples
    // late. Outputs must not be the inputs.
    void process(const float* const* inputs, float* const* outputs);

    double frequency() const { return frequencyHz_; }
    int blockSize() const { return blockSize_; }
    int tailSize() const { return tailSize_; }
    // How far into the tail the backward pass runs for the current design.
    int ringSize() const { return ringSize_; }
    const FilterDesign& design() const { return design_; }
    const FilterDesigner& designer() const { return designer_; }

private:
    void designFor(double frequencyHz, double rippleDb);

    int channels_;
    int rate_;
    int blockSize_;
    int tailSize_;
    int ringSize_ = 0;
    int maxOrder_;
    double frequencyHz_;
    FilterDesigner designer_;
    FilterDesign design_;
    BiquadCascade backward_;
    BiquadCascade forward_;
    // Per channel, N + T samples each, in time order: T zeros followed by
    // the latest block, the backward response over the block and the tail,
    // and the accumulator: a ring holding the backward sums of the T samples
    // before the latest block and of the block, the oldest at accumulated_.
    std::vector<float> work_;
    std::vector<float> filtered_;
    std::vector<float> sums_;
    int accumulated_ = 0;
};

}  // namespace plug
