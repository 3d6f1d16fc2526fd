// Test signals and measurements shared by the signal-processing suites:
// sines, deterministic noise, the amplitude of one frequency, RMS and peak
// levels, decibels, the lag between two signals, and a harness that runs a
// processor over whole signals in blocks with guarded buffers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/GuardedBuffer.h"

namespace plug::test {

constexpr double kPi = 3.14159265358979323846;

// amplitude * sin(2 pi frequency n / rate) for n in [0, length).
inline std::vector<float> sine(int length, double frequency, double rate, double amplitude) {
    std::vector<float> x(static_cast<std::size_t>(std::max(length, 0)));
    for (int i = 0; i < length; ++i)
        x[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequency * i / rate));
    return x;
}

// Deterministic white noise from a linear congruential generator, uniform in
// [-amplitude, amplitude). The unit value has 24 significant bits, so a float
// amplitude gives the same sample as the product taken in float.
class NoiseSource {
public:
    explicit NoiseSource(uint32_t seed = 12345u) : seed_(seed) {}

    double nextUnit() {
        seed_ = seed_ * 1664525u + 1013904223u;
        return static_cast<double>(seed_ >> 8) / 8388608.0 - 1.0;
    }
    float next(double amplitude) { return static_cast<float>(amplitude * nextUnit()); }

private:
    uint32_t seed_;
};

inline std::vector<float> noise(int length, double amplitude, uint32_t seed = 12345u) {
    NoiseSource source(seed);
    std::vector<float> x(static_cast<std::size_t>(std::max(length, 0)));
    for (float& v : x) v = source.next(amplitude);
    return x;
}

// Fills every frame of `buffer` with noise, channel after channel from one
// source.
inline void fillWithNoise(GuardedBuffer& buffer, double amplitude, uint32_t seed = 12345u) {
    NoiseSource source(seed);
    for (int c = 0; c < buffer.channels(); ++c) {
        for (int i = 0; i < buffer.frames(); ++i) buffer.channel(c)[i] = source.next(amplitude);
    }
}

// Amplitude of the sinusoid at `frequency` in x[begin, begin + length), by a
// least-squares fit of a sine, a cosine and a constant: the span need not hold
// whole periods, and an offset does not leak into the estimate. Over whole
// periods it equals the single-frequency Fourier coefficient.
inline double amplitudeAt(const std::vector<float>& x, int begin, int length, double frequency, double rate) {
    double m[3][4] = {};
    for (int i = begin; i < begin + length; ++i) {
        const double phase = 2.0 * kPi * frequency * i / rate;
        const double basis[3] = {std::sin(phase), std::cos(phase), 1.0};
        const double y = x[static_cast<std::size_t>(i)];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) m[r][c] += basis[r] * basis[c];
            m[r][3] += basis[r] * y;
        }
    }
    // Gaussian elimination of the normal equations, then back substitution.
    for (int k = 0; k < 3; ++k) {
        for (int r = k + 1; r < 3; ++r) {
            const double f = m[r][k] / m[k][k];
            for (int c = k; c < 4; ++c) m[r][c] -= f * m[k][c];
        }
    }
    double coefficient[3];
    for (int k = 2; k >= 0; --k) {
        double s = m[k][3];
        for (int c = k + 1; c < 3; ++c) s -= m[k][c] * coefficient[c];
        coefficient[k] = s / m[k][k];
    }
    return std::hypot(coefficient[0], coefficient[1]);
}

// The same from `begin` to the end of x.
inline double amplitudeAt(const std::vector<float>& x, int begin, double frequency, double rate) {
    return amplitudeAt(x, begin, static_cast<int>(x.size()) - begin, frequency, rate);
}

inline double rmsOf(const float* x, int length) {
    double sum = 0.0;
    for (int i = 0; i < length; ++i) sum += static_cast<double>(x[i]) * x[i];
    return length > 0 ? std::sqrt(sum / length) : 0.0;
}

// RMS level of x from `begin` to its end.
inline double rmsOf(const std::vector<float>& x, int begin = 0) {
    const int length = static_cast<int>(x.size()) - begin;
    return length > 0 ? rmsOf(x.data() + begin, length) : 0.0;
}

// Largest absolute sample of x from `begin` to its end.
inline float peakOf(const std::vector<float>& x, int begin = 0) {
    float peak = 0.0f;
    for (std::size_t i = static_cast<std::size_t>(begin); i < x.size(); ++i) peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

// An amplitude ratio in decibels.
inline double decibels(double ratio) { return 20.0 * std::log10(ratio); }

// The component at `frequency` in x[begin, begin + length) as a complex
// amplitude (its phase tells a delay); the length should hold whole periods.
inline std::complex<double> componentAt(const std::vector<float>& x, int begin, int length, double frequency,
                                        double rate) {
    std::complex<double> sum = 0.0;
    for (int i = begin; i < begin + length; ++i)
        sum += static_cast<double>(x[static_cast<std::size_t>(i)]) * std::polar(1.0, -2.0 * kPi * frequency * i / rate);
    return 2.0 * sum / static_cast<double>(length);
}

// Largest change of slope, |y[i] - 2 y[i-1] + y[i-2]|, over i in [begin, end):
// a step in a smooth signal shows as a change of slope far above its own.
inline double largestSlopeChange(const std::vector<float>& y, int begin, int end) {
    double largest = 0.0;
    for (int i = std::max(begin, 2); i < end; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        largest = std::max(largest, std::fabs(static_cast<double>(y[k]) - 2.0 * y[k - 1] + y[k - 2]));
    }
    return largest;
}

// The largest change of slope at the two samples `delay` after each boundary
// of `block` (a gain that jumps at a call boundary) and the largest anywhere
// else (the signal's own), both from `begin` on.
struct BoundarySteps {
    double atBoundaries = 0.0;
    double elsewhere = 0.0;
};

inline BoundarySteps boundarySteps(const std::vector<float>& y, int block, int delay = 0, int begin = 0) {
    BoundarySteps steps;
    for (int i = std::max(begin, 2); i < static_cast<int>(y.size()); ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        const double change = std::fabs(static_cast<double>(y[k]) - 2.0 * y[k - 1] + y[k - 2]);
        // Sample i's change of slope involves samples i - 2 .. i.
        const int sinceBoundary = (i - delay) % block;
        double& into = sinceBoundary >= 0 && sinceBoundary <= 1 ? steps.atBoundaries : steps.elsewhere;
        into = std::max(into, change);
    }
    return steps;
}

// Lag (0..maxLag) at which y best matches x, by cross-correlation.
inline int bestLag(const std::vector<float>& x, const std::vector<float>& y, int maxLag) {
    int best = 0;
    double bestSum = -1e300;
    const int n = static_cast<int>(std::min(x.size(), y.size()));
    for (int lag = 0; lag <= maxLag; ++lag) {
        double sum = 0.0;
        for (int i = 0; i + lag < n; ++i)
            sum += static_cast<double>(x[static_cast<std::size_t>(i)]) * y[static_cast<std::size_t>(i + lag)];
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

// Runs `process(inputs, outputs, frames)` over whole signals in calls of at
// most `block` frames and answers `outputs` output channels of the inputs'
// length. Each call gets guarded buffers holding exactly its frames, outputs
// zeroed, so a call that writes outside them, into its inputs or its outputs,
// fails the test.
template <typename Process>
std::vector<std::vector<float>> runInBlocks(const std::vector<std::vector<float>>& inputs, int outputs, int block,
                                            Process process) {
    const int length = inputs.empty() ? 0 : static_cast<int>(inputs[0].size());
    const int channels = static_cast<int>(inputs.size());
    std::vector<std::vector<float>> result(static_cast<std::size_t>(outputs),
                                           std::vector<float>(static_cast<std::size_t>(length), 0.0f));
    GuardedBuffer in(channels, block), out(outputs, block);
    for (int pos = 0; pos < length; pos += block) {
        const int n = std::min(block, length - pos);
        for (int c = 0; c < channels; ++c) {
            const float* from = inputs[static_cast<std::size_t>(c)].data() + pos;
            std::copy(from, from + n, in.channel(c));
        }
        in.restoreGuards();
        in.armAfter(n);
        out.restoreGuards();
        out.fill(0.0f);
        out.armAfter(n);
        process(static_cast<const float* const*>(in.pointers()), static_cast<float* const*>(out.pointers()), n);
        const std::string inputDamage = in.damagedGuard(n), outputDamage = out.damagedGuard(n);
        if (!inputDamage.empty()) ADD_FAILURE() << "call at frame " << pos << " of " << n << ": input " << inputDamage;
        if (!outputDamage.empty()) ADD_FAILURE() << "call at frame " << pos << " of " << n << ": output " << outputDamage;
        for (int c = 0; c < outputs; ++c)
            std::copy(out.channel(c), out.channel(c) + n, result[static_cast<std::size_t>(c)].begin() + pos);
    }
    return result;
}

// Runs a processor with process(inputs, outputs, frames) over mono or
// multi-channel signals in blocks of `block`; one output a input.
template <typename Processor>
std::vector<std::vector<float>> runBlocks(Processor& processor, const std::vector<std::vector<float>>& inputs,
                                          int block) {
    return runInBlocks(inputs, static_cast<int>(inputs.size()), block,
                       [&](const float* const* in, float* const* out, int n) { processor.process(in, out, n); });
}

}  // namespace plug::test
