// Expected frequency responses of the overdrive's equalisers, computed
// straight from their analogue prototypes and the bilinear transform, apart
// from the code under test.
#pragma once

#include <cmath>
#include <complex>
#include <utility>

#include "tests/support/FilterResponse.h"

namespace plug {
namespace reference {

using test::kPi;

// Unnormalised biquad coefficients, b the numerator and a the denominator, each from z^0 to z^-2;
// a[0] need not be 1, which is why the processor test divides by it.
struct Section {
    double b[3];
    double a[3];
};

// Pre-warps a corner in hertz to the analogue angular frequency that the bilinear transform maps
// back onto it. At 600 Hz and 44100 Hz the result lies slightly above 2π·600 ≈ 3770 rad/s.
inline double warp(double hz, double T) { return 2.0 / T * std::tan(kPi * hz * T); }

// Each design builds a boost for |G|. A cut exchanges numerator and denominator, which makes it
// the exact reciprocal of the matching boost.
inline Section finish(Section s, double gainDb) {
    if (gainDb < 0.0) {
        for (int i = 0; i < 3; ++i) std::swap(s.b[i], s.a[i]);
    }
    return s;
}

// Dead zones are bounds on the single-precision parameter value.
inline Section identity() { return {{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}}; }

inline Section lowShelf(double fs, double hz, double G) {
    // The gain is compared in single precision, so a double 0.3 rounds to 0.3f and falls inside
    // the dead zone while 0.31 does not.
    if (std::fabs(static_cast<float>(G)) <= 0.3f) return identity();
    const double T = 1.0 / fs, A = std::pow(10.0, std::fabs(G) / 20.0);
    // The low shelf is built between two corners, the second a decade below the first; the high
    // shelf puts its second corner 30 times above.
    const double W1 = warp(hz, T), W2 = 0.1 * W1;
    // m switches branch above 3 dB, so gains of 3.0 and 3.01 take different formulas.
    const double m = std::fabs(G) > 3.0 ? 1.402 : 0.98 * A;
    const double u = std::pow(W1, 2) * std::pow(W2, 2) * (m * m - A * A) /
                     (std::pow(W1, 2) * std::pow(W2, 2) * (m * m * (A * A - 2 * A - 1) - 2 * std::pow(A, 3)) +
                      std::pow(W1, 4) * A * A * (1 - m * m) + std::pow(W2, 4) * A * A * (A * A - m * m));
    const double w = std::sqrt(u), t = T * T * A * W2 * W2, K = (t + 4) * w;
    const double v = std::sqrt(A * A / (std::pow(A - 1, 2) + 1 / u)), p = 2 * T * W2;
    const double f = T * T * W2 * W2, C = v * (f + 4);
    return finish({{(p + K) * v, 2 * w * v * (t - 4), (K - p) * v}, {w * (p + C), 2 * w * v * (f - 4), w * (C - p)}},
                  G);
}

inline Section highShelf(double fs, double hz, double G) {
    if (std::fabs(static_cast<float>(G)) <= 0.3f) return identity();
    const double T = 1.0 / fs, A = std::pow(10.0, std::fabs(G) / 20.0);
    const double W1 = warp(hz, T), W2 = 30.0 * W1;
    const double m = std::fabs(G) > 3.0 ? 1.402 : 0.98 * A;
    const double u = std::pow(W1, 2) * std::pow(W2, 2) * (m * m - A * A) /
                     (std::pow(W1, 2) * std::pow(W2, 2) * (m * m * (A * A + 2 * A - 1) - 2 * std::pow(A, 3)) +
                      std::pow(W1, 4) * A * A * (A * A - m * m) - std::pow(W2, 4) * A * A * (m * m - 1));
    const double w = std::sqrt(u), t = T * T * W2 * W2, K = (4 * A + t) * w;
    const double v = std::sqrt(A * A / (std::pow(A - 1, 2) + 1 / u)), p = 2 * T * W2;
    const double B = v * (t + 4);
    return finish(
        {{(p + K) * v, 2 * w * v * (t - 4 * A), (K - p) * v}, {w * (p + B), 2 * w * v * (t - 4), w * (B - p)}}, G);
}

inline Section peak(double fs, double hz, double G, double q) {
    // The peak's dead zone reaches 0.5 dB, wider than the shelves' 0.3.
    if (std::fabs(static_cast<float>(G)) <= 0.5f) return identity();
    const double T = 1.0 / fs, A = std::pow(10.0, std::fabs(G) / 20.0);
    // The width q places the lower edge at hz/√(1/q+1); with q = 5.33 that is about hz/1.09.
    const double W0 = warp(hz, T), Wl = warp(hz / std::sqrt(1 / q + 1), T);
    const double c = 0.95 * A;
    const double Q = W0 * Wl * std::sqrt(A * A - c * c) / (std::sqrt(c * c - 1) * (W0 * W0 - Wl * Wl));
    const double M = 2 * T * W0, r = Q / A, g = T * T * W0 * W0;
    return finish({{Q * (M + r * (g + 4)), 2 * Q * r * (g - 4), Q * (r * (g + 4) - M)},
                   {r * (M + Q * (g + 4)), 2 * Q * r * (g - 4), r * (Q * (g + 4) - M)}},
                  G);
}

inline std::complex<double> response(const Section& s, double hz, double fs) {
    return test::biquadResponse(s.b, s.a, hz, fs);
}

// The one-pole DC remover y = x - s, s <- keep*s + take*x.
inline std::complex<double> dcBlockerResponse(double keep, double take, double hz, double fs) {
    // At DC the delay term is 1, so the response is 1 - take/(1 - keep). With keep 0.9997 and take
    // 0.0003 the two sum to 1, and DC is removed completely.
    return 1.0 - take / (1.0 - keep * test::unitDelayAt(hz, fs));
}

}  // namespace reference
}  // namespace plug
