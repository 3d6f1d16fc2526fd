// One second-order recursive filter section (direct form I, 64-bit state) for
// any number of channels, each channel with its own history.
#pragma once

#include <vector>

namespace plug {

class BiquadSection {
public:
    // The section starts as the identity (b0 = 1, everything else 0). The
    // optional lists are {a1, a2} and {b0, b1, b2}.
    explicit BiquadSection(int channels = 1, const double* denominator = nullptr,
                           const double* numerator = nullptr);

    void setDenominator(double a1, double a2);
    void setNumerator(double b0, double b1, double b2);

    void clearInputs();
    void clearOutputs();
    void reset() { clearInputs(); clearOutputs(); }

    // Filters `count` samples of one channel; `input` may equal `output`.
    // Channel indices outside the section leave `output` untouched.
    void process(const float* input, float* output, int count, int channel = 0);
    // Channels 0 and 1 in one loop, so their recursions overlap; the same
    // results as two calls of process. Needs two channels.
    void processPair(const float* input0, float* output0, const float* input1, float* output1, int count);

    // Filters a single sample of one channel (for per-sample chains).
    float processSample(float x, int channel = 0);

    int channelCount() const { return static_cast<int>(state_.size()); }
    bool isPassThrough() const { return passThrough_; }
    double b0() const { return b0_; }
    double b1() const { return b1_; }
    double b2() const { return b2_; }
    double a1() const { return a1_; }
    double a2() const { return a2_; }

    struct State {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    State& state(int channel) { return state_[static_cast<std::size_t>(channel)]; }
    const State& state(int channel) const { return state_[static_cast<std::size_t>(channel)]; }

    // Clears output history that has decayed into the float denormal range, so
    // the recursion never runs on denormal numbers; audible values are kept.
    static void flushDenormals(State& s);

private:
    void updatePassThrough();
    void passThrough(const float* input, float* output, int count, int channel);

    double b0_ = 1.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    bool passThrough_ = true;
    std::vector<State> state_;
};

}  // namespace plug
