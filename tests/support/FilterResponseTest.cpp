#include "tests/support/FilterResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace plug::test {
namespace {

TEST(FilterResponse, UnitDelayTurnsAQuarterAtAQuarterOfTheRate) {
    const std::complex<double> z1 = unitDelayAt(12000.0, 48000.0);
    EXPECT_NEAR(z1.real(), 0.0, 1e-15);
    EXPECT_NEAR(z1.imag(), -1.0, 1e-15);
}

// The response of a section equals the Fourier transform of its impulse
// response, computed here by running its difference equation.
TEST(FilterResponse, BiquadResponseMatchesTheDifferenceEquation) {
    const double b[3] = {0.3, -0.2, 0.1}, a[3] = {1.0, -0.9, 0.4};
    std::vector<double> h(400);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t n = 0; n < h.size(); ++n) {
        const double x = n == 0 ? 1.0 : 0.0;
        h[n] = b[0] * x + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = h[n];
    }
    for (double hz : {0.0, 100.0, 5000.0, 22050.0}) {
        std::complex<double> sum = 0.0;
        for (std::size_t n = 0; n < h.size(); ++n) sum += h[n] * std::pow(unitDelayAt(hz, 44100.0), static_cast<double>(n));
        // Poles at radius 0.63: the truncated tail is far below 1e-12.
        EXPECT_NEAR(std::abs(biquadResponse(b, a, hz, 44100.0) - sum), 0.0, 1e-12) << hz;
    }
    const double one[3] = {1.0, 0.0, 0.0};
    EXPECT_EQ(biquadResponse(one, one, 1234.0, 44100.0), std::complex<double>(1.0, 0.0));
}

}  // namespace
}  // namespace plug::test
