// Frequency responses of digital filters evaluated straight from their
// coefficients in double precision, as references the code under test is
// measured against.
#pragma once

#include <complex>

#include "tests/support/Signals.h"

namespace plug::test {

// z^-1 on the unit circle at `hz`.
inline std::complex<double> unitDelayAt(double hz, double rate) { return std::polar(1.0, -2.0 * kPi * hz / rate); }

// (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2) at `hz`.
inline std::complex<double> biquadResponse(const double* b, const double* a, double hz, double rate) {
    const std::complex<double> z1 = unitDelayAt(hz, rate);
    return (b[0] + b[1] * z1 + b[2] * z1 * z1) / (a[0] + a[1] * z1 + a[2] * z1 * z1);
}

}  // namespace plug::test
