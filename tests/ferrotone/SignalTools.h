// Test signals and measurements shared by the tape saturator suites.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace plug {
namespace test {

constexpr double kPi = 3.14159265358979323846;

// Sample i is amplitude·sin(2π·frequency·i/rate), starting at zero phase; a 1000 Hz tone at 44100
// Hz takes 44.1 samples per period.
inline std::vector<float> sine(int length, double frequency, double rate, double amplitude) {
    std::vector<float> x(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        x[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequency * i / rate));
    return x;
}

// Deterministic white noise, uniform in [-amplitude, amplitude].
inline std::vector<float> noise(int length, double amplitude, uint32_t seed = 12345) {
    std::vector<float> x(static_cast<std::size_t>(length));
    for (float& v : x) {
        // Unsigned arithmetic wraps modulo 2^32, so a given seed always yields the same sequence.
        seed = seed * 1664525u + 1013904223u;
        // seed >> 8 keeps the top 24 bits, 0 to 16777215; dividing by 2^23 gives 0 to just under
        // 2, and subtracting 1 gives [−1, 1).
        v = static_cast<float>(amplitude * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0));
    }
    return x;
}

// Amplitude of the component at `frequency` in x[begin, begin + length); the
// length should hold whole periods.
inline double amplitudeAt(const std::vector<float>& x, int begin, int length, double frequency, double rate) {
    // The phase uses the absolute index begin + i, so components measured from different signals
    // over the same window share a time reference.
    std::complex<double> sum = 0.0;
    for (int i = 0; i < length; ++i) {
        const double phase = 2.0 * kPi * frequency * (begin + i) / rate;
        sum += static_cast<double>(x[static_cast<std::size_t>(begin + i)]) * std::polar(1.0, -phase);
    }
    // Over whole periods a sine of amplitude A sums to A·length/2 in magnitude, so doubling and
    // dividing by length returns A.
    return 2.0 * std::abs(sum) / length;
}

// A ratio of 2 gives about 6.02 dB; a ratio of 0 gives minus infinity.
inline double decibels(double ratio) { return 20.0 * std::log10(ratio); }

// Lag (0..maxLag) at which y best matches x.
inline int bestLag(const std::vector<float>& x, const std::vector<float>& y, int maxLag) {
    int best = 0;
    // The first lag always replaces this start value; strict > keeps the smaller lag on ties, and
    // a negative maxLag returns 0.
    double bestSum = -1e300;
    const int n = static_cast<int>(std::min(x.size(), y.size()));
    for (int lag = 0; lag <= maxLag; ++lag) {
        double sum = 0.0;
        // The sum is unnormalised and covers only the overlap, so larger lags add fewer products.
        for (int i = 0; i + lag < n; ++i)
            sum += static_cast<double>(x[static_cast<std::size_t>(i)]) * y[static_cast<std::size_t>(i + lag)];
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

inline float peakOf(const std::vector<float>& x, int begin = 0) {
    // Starting at zero makes an empty range return 0, and std::max keeps the running peak when a
    // NaN is met.
    float peak = 0.0f;
    for (std::size_t i = static_cast<std::size_t>(begin); i < x.size(); ++i) peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

// Runs a processor over mono or multi-channel signals in blocks of `block`.
template <typename Processor>
std::vector<std::vector<float>> runBlocks(Processor& processor, const std::vector<std::vector<float>>& inputs,
                                          int block) {
    const int channels = static_cast<int>(inputs.size());
    // Every input must be at least as long as inputs[0], and the list must not be empty.
    const int length = static_cast<int>(inputs[0].size());
    std::vector<std::vector<float>> outputs(inputs.size(), std::vector<float>(inputs[0].size(), 0.0f));
    std::vector<const float*> in(inputs.size());
    std::vector<float*> out(inputs.size());
    for (int pos = 0; pos < length; pos += block) {
        // The last block may be short: 5000 samples in blocks of 700 give seven full calls and one
        // of 100.
        const int n = std::min(block, length - pos);
        for (int c = 0; c < channels; ++c) {
            in[static_cast<std::size_t>(c)] = inputs[static_cast<std::size_t>(c)].data() + pos;
            out[static_cast<std::size_t>(c)] = outputs[static_cast<std::size_t>(c)].data() + pos;
        }
        processor.process(in.data(), out.data(), n);
    }
    return outputs;
}

}  // namespace test
}  // namespace plug
