#include "dsp/BiquadSection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plug {

BiquadSection::BiquadSection(int channels, const double* denominator, const double* numerator)
    : state_(static_cast<std::size_t>(channels > 0 ? channels : 1)) {
    if (denominator) {
        a1_ = denominator[0];
        a2_ = denominator[1];
    }
    if (numerator) {
        b0_ = numerator[0];
        b1_ = numerator[1];
        b2_ = numerator[2];
    }
    updatePassThrough();
}

void BiquadSection::setDenominator(double a1, double a2) {
    a1_ = a1;
    a2_ = a2;
    updatePassThrough();
}

void BiquadSection::setNumerator(double b0, double b1, double b2) {
    b0_ = b0;
    b1_ = b1;
    b2_ = b2;
    updatePassThrough();
}

void BiquadSection::updatePassThrough() {
    // Exact comparisons: only coefficients exactly equal to the identity select the copy path, and
    // any nonzero b1, however small, keeps the filtering path.
    passThrough_ = b0_ == 1.0 && b1_ == 0.0 && b2_ == 0.0 && a1_ == 0.0 && a2_ == 0.0;
}

void BiquadSection::clearInputs() {
    for (State& s : state_) s.x1 = s.x2 = 0.0;
}

void BiquadSection::clearOutputs() {
    for (State& s : state_) s.y1 = s.y2 = 0.0;
}

void BiquadSection::flushDenormals(State& s) {
    // Only y1 and y2 are flushed, because the x history holds float inputs that are never fed back
    // into themselves.
    constexpr double kSmallest = std::numeric_limits<float>::min();
    if (std::fabs(s.y1) < kSmallest) s.y1 = 0.0;
    if (std::fabs(s.y2) < kSmallest) s.y2 = 0.0;
}

void BiquadSection::process(const float* input, float* output, int count, int channel) {
    if (channel < 0 || channel >= channelCount() || count <= 0) return;
    if (passThrough_) {
        passThrough(input, output, count, channel);
        return;
    }
    State& s = state_[static_cast<std::size_t>(channel)];
    // Working on local copies keeps the history out of memory inside the loop; the copies are
    // written back once after it.
    double x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;
    const double b0 = b0_, b1 = b1_, b2 = b2_, a1 = a1_, a2 = a2_;
    for (int i = 0; i < count; ++i) {
        const double x = input[i];
        // y = b0·x + b1·x[n-1] + b2·x[n-2] − a2·y[n-2] − a1·y[n-1], with the a1 term subtracted
        // last; processPair and processSample evaluate the terms in the same order.
        const double y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        output[i] = static_cast<float>(y);
    }
    s.x1 = x1;
    s.x2 = x2;
    s.y1 = y1;
    s.y2 = y2;
    // Flushing happens once per block here, while processSample flushes every output it computes.
    flushDenormals(s);
}

// Copies, and leaves the history as if the identity had been computed.
void BiquadSection::passThrough(const float* input, float* output, int count, int channel) {
    State& s = state_[static_cast<std::size_t>(channel)];
    // The old x1 is kept for a one-sample block, which shifts it into x2 as one identity step
    // would. E.g. with x1 = 0.3 and a single input 0.7, the result is x1 = y1 = 0.7 and x2 = y2 =
    // 0.3.
    const double previous = s.x1;
    // The copy is skipped when working in place; the history below reads from output, which holds
    // the input either way.
    if (output != input) std::copy(input, input + count, output);
    s.x1 = s.y1 = output[count - 1];
    s.x2 = s.y2 = count > 1 ? static_cast<double>(output[count - 2]) : previous;
}

void BiquadSection::processPair(const float* input0, float* output0, const float* input1, float* output1,
                                int count) {
    // With fewer than two channels or an empty block, both outputs are left untouched.
    if (channelCount() < 2 || count <= 0) return;
    if (passThrough_) {
        passThrough(input0, output0, count, 0);
        passThrough(input1, output1, count, 1);
        return;
    }
    State& l = state_[0];
    State& r = state_[1];
    double lx1 = l.x1, lx2 = l.x2, ly1 = l.y1, ly2 = l.y2;
    double rx1 = r.x1, rx2 = r.x2, ry1 = r.y1, ry2 = r.y2;
    const double b0 = b0_, b1 = b1_, b2 = b2_, a1 = a1_, a2 = a2_;
    for (int i = 0; i < count; ++i) {
        const double xl = input0[i], xr = input1[i];
        const double yl = (b0 * xl + b1 * lx1 + b2 * lx2 - a2 * ly2) - a1 * ly1;
        const double yr = (b0 * xr + b1 * rx1 + b2 * rx2 - a2 * ry2) - a1 * ry1;
        lx2 = lx1;
        lx1 = xl;
        ly2 = ly1;
        ly1 = yl;
        rx2 = rx1;
        rx1 = xr;
        ry2 = ry1;
        ry1 = yr;
        output0[i] = static_cast<float>(yl);
        output1[i] = static_cast<float>(yr);
    }
    // The braced order matches the State fields x1, x2, y1, y2.
    l = {lx1, lx2, ly1, ly2};
    r = {rx1, rx2, ry1, ry2};
    flushDenormals(l);
    flushDenormals(r);
}

float BiquadSection::processSample(float input, int channel) {
    // A channel out of range returns the input unchanged; there is no pass-through shortcut here,
    // so the full recursion always runs.
    if (channel < 0 || channel >= channelCount()) return input;
    State& s = state_[static_cast<std::size_t>(channel)];
    const double x = input;
    double y = (b0_ * x + b1_ * s.x1 + b2_ * s.x2 - a2_ * s.y2) - a1_ * s.y1;
    constexpr double kSmallest = std::numeric_limits<float>::min();
    // y is flushed before it is stored, so the returned sample and y1 both stay out of the
    // denormal range.
    if (std::fabs(y) < kSmallest) y = 0.0;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return static_cast<float>(y);
}

}  // namespace plug
