// The crossover: B - 1 zero-phase lowpass splits side by side, all reading
// the same input, divide every channel into B bands (band 0 the lowest):
// band 0 is the lowest lowpass, band j the lowpass at its upper border minus
// the one at its lower border, and the top band the input delayed by the
// splits' tail T minus the highest lowpass. Every lowpass lags by T, so the
// bands sum back to the input delayed by T however many there are. A derived
// class processes the bands through processBands before they are summed (or
// one band is soloed).
#pragma once

#include <memory>
#include <vector>

#include "tierpress/DelayLine.h"
#include "tierpress/ZeroPhaseSplitter.h"

namespace plug {

class BandSplitter {
public:
    static constexpr int kMaxBands = 5;
    static constexpr double kLowestHz = 20.0;

    // Bands limited to 1..kMaxBands, channels to at least 1; borders spaced
    // logarithmically from 20 Hz to rate / 2. The splits' tail is
    // `tailSize`, or floor(N / 2) when it is negative.
    BandSplitter(int rate, int channels, int blockSize, int bands, int maxOrder, int tailSize = -1);
    virtual ~BandSplitter() = default;

    BandSplitter(const BandSplitter&) = delete;
    BandSplitter& operator=(const BandSplitter&) = delete;

    // Border k (1..B-1) between bands k-1 and k, limited to [20 Hz, rate/2];
    // other k change nothing. A border below a lower-numbered one splits
    // where the highest of those does, so the bands between stay (nearly)
    // empty instead of taking the range between the borders negated.
    void setBorder(double frequencyHz, int k);
    // A band index, or -1 (or any index outside the bands) to sum all bands.
    // Once processing has started, the bands' weights in the sum move to the
    // new solo over kSoloRampSeconds instead of switching.
    void setSolo(int band);
    static constexpr double kSoloRampSeconds = 0.01;
    // T with two bands or more, 0 for one band (no split).
    int latency() const { return bands_ > 1 ? tail_ : 0; }
    virtual void reset();
    // Exactly blockSize() samples of every channel; outputs may be the inputs.
    void process(const float* const* inputs, float* const* outputs);

    int bandCount() const { return bands_; }
    int channelCount() const { return channels_; }
    int blockSize() const { return blockSize_; }
    int rate() const { return rate_; }
    int tailSize() const { return tail_; }
    double lowerEdge(int band) const { return edges_[static_cast<std::size_t>(band)][0]; }
    double upperEdge(int band) const { return edges_[static_cast<std::size_t>(band)][1]; }
    bool soloActive() const { return soloActive_; }
    const ZeroPhaseSplitter& splitter(int j) const { return *splitters_[static_cast<std::size_t>(j)]; }

protected:
    // The bands, each as `channelCount()` buffers of blockSize() samples.
    virtual void processBands(float* const* const* bands, int count) = 0;

private:
    int rate_;
    int channels_;
    int blockSize_;
    int bands_;
    int tail_;
    void sumWithMovingWeights(float* const* outputs, int n);

    int solo_ = -1;
    bool soloActive_ = false;
    bool started_ = false;
    // Each band's weight in the output and where it is heading; the ramp
    // has rampLeft_ samples to go.
    double weights_[kMaxBands];
    double weightTargets_[kMaxBands];
    int rampSamples_;
    int rampLeft_ = 0;
    std::vector<std::vector<double>> edges_;
    std::vector<float> storage_;  // B band buffers, C x N each
    std::vector<float*> channelPointers_;       // B x C
    std::vector<float* const*> bandPointers_;   // B
    std::vector<std::unique_ptr<ZeroPhaseSplitter>> splitters_;
    DelayLine inputDelay_;  // the input delayed by T, from which the top band is made
};

}  // namespace plug
