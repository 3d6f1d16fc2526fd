#include "tierpress/FilterDesigner.h"

#include <cmath>
#include <complex>

namespace plug {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTolerance = 1e-15;
constexpr int kMaxSteps = 100;

using Complex = std::complex<double>;

// Descending Landen sequence of moduli, k_{i+1} = (k_i / (1 + k_i'))^2.
struct Landen {
    double v[kMaxSteps];
    int count = 0;
    explicit Landen(double k) {
        while (count < kMaxSteps) {
            const double kp = std::sqrt(1.0 - k * k);
            k = (k / (1.0 + kp)) * (k / (1.0 + kp));
            v[count++] = k;
            if (k < kTolerance) break;
        }
    }
};

// cd(u K, k) and sn(u K, k) for complex u by ascending the Landen sequence.
Complex cde(Complex u, double k) {
    const Landen l(k);
    Complex w = std::cos(u * (kPi / 2.0));
    for (int i = l.count - 1; i >= 0; --i) w = (1.0 + l.v[i]) * w / (1.0 + l.v[i] * w * w);
    return w;
}

Complex sne(Complex u, double k) {
    const Landen l(k);
    Complex w = std::sin(u * (kPi / 2.0));
    for (int i = l.count - 1; i >= 0; --i) w = (1.0 + l.v[i]) * w / (1.0 + l.v[i] * w * w);
    return w;
}

// Inverse of sne: u with sn(u K, k) = w.
Complex asne(Complex w, double k) {
    const Landen l(k);
    double previous = k;
    for (int i = 0; i < l.count; ++i) {
        w = w / (1.0 + std::sqrt(1.0 - w * w * (previous * previous))) * (2.0 / (1.0 + l.v[i]));
        previous = l.v[i];
    }
    return 2.0 / kPi * std::asin(w);
}

double agm(double a, double b) {
    for (int i = 0; i < kMaxSteps && std::fabs(a - b) / 2.0 >= kTolerance; ++i) {
        const double m = (a + b) / 2.0;
        b = std::sqrt(a * b);
        a = m;
    }
    return a;
}

// Adds A0 + A1 s + A2 s^2, after s -> c (1 - z^-1) / (1 + z^-1), as
// normalised z-domain coefficients; answers the zero-order ratio.
double bilinear(double a0, double a1, double a2, double c, double& k1, double& k2) {
    const double d0 = a0 + a1 * c + a2 * c * c;
    k1 = (2.0 * a0 - 2.0 * a2 * c * c) / d0;
    k2 = (a0 - a1 * c + a2 * c * c) / d0;
    return d0;
}

void identity(FilterDesign& result) {
    result.sectionCount = 0;
    result.gain = 1.0;
}

}  // namespace

double FilterDesigner::completeIntegral(double k) {
    return kPi / (2.0 * agm(1.0, std::sqrt(1.0 - k * k)));
}

double FilterDesigner::orderEstimate(double k, double k1) {
    if (!(k > 0.0) || k > 0.9999 || !(k1 >= 2e-8) || !(k1 < 1.0)) return 0.0;
    const double n = completeIntegral(k) * completeIntegral(std::sqrt(1.0 - k1 * k1)) /
                     (completeIntegral(std::sqrt(1.0 - k * k)) * completeIntegral(k1));
    return n > 200.0 ? 0.0 : n;
}

int FilterDesigner::design(double rate, double rippleDb, double attenuationDb, double passHz,
                           double stopHz, int maxOrder, FilterDesign& result) {
    identity(result);
    order_ = 0;
    stopHz_ = stopHz;
    attenuationDb_ = 0.0;
    const double ripple = std::fabs(rippleDb);
    const double attenuation = std::fabs(attenuationDb);
    if (!(rate > 0.0) || !(passHz > 0.0) || !(stopHz > passHz) || !std::isfinite(rate) ||
        !std::isfinite(stopHz) || !(ripple > 0.0) || !(attenuation > ripple) || maxOrder < 1)
        return kInvalidArguments;
    if (maxOrder > 2 * FilterDesign::kMaxSections) maxOrder = 2 * FilterDesign::kMaxSections;
    if (passHz >= kPassThroughShare * rate) return kPassThrough;

    // Order estimate on the edges in Hz, widening the stopband until the
    // order fits; the stopband edge never passes the limit below fs/2.
    const double stopLimit = kStopbandShare * rate;
    if (stopHz > stopLimit) stopHz = stopLimit;
    const double rippleRatio = std::sqrt((std::pow(10.0, ripple / 10.0) - 1.0) /
                                         (std::pow(10.0, attenuation / 10.0) - 1.0));
    double estimate = orderEstimate(passHz / stopHz, rippleRatio);
    if (estimate <= 0.0) return kEstimateFailed;
    int n = static_cast<int>(std::ceil(estimate));
    for (int i = 0; i < kMaxWidenings && n > maxOrder && stopHz < stopLimit; ++i) {
        stopHz = std::fmin(stopHz * 1.1, stopLimit);
        estimate = orderEstimate(passHz / stopHz, rippleRatio);
        if (estimate <= 0.0) return kEstimateFailed;
        n = static_cast<int>(std::ceil(estimate));
    }
    if (n > maxOrder) n = maxOrder;  // only when the edge reached its limit
    if (n < 1) n = 1;
    stopHz_ = stopHz;

    // Prewarped edges and the selectivity of the analog prototype.
    const double c = 2.0 * rate;
    const double passRad = c * std::tan(kPi * passHz / rate);
    const double stopRad = c * std::tan(kPi * stopHz / rate);
    const double k = passRad / stopRad;
    const double epsilon = std::sqrt(std::pow(10.0, ripple / 10.0) - 1.0);

    // Degree equation: the ripple ratio this order and selectivity reach.
    const int pairs = n / 2;
    const bool odd = (n % 2) != 0;
    double k1 = std::pow(k, n);
    for (int i = 1; i <= pairs; ++i) {
        const double s = sne(Complex((2.0 * i - 1.0) / n, 0.0), k).real();
        k1 *= s * s * s * s;
    }
    attenuationDb_ = 10.0 * std::log10(1.0 + (epsilon / k1) * (epsilon / k1));
    const double v0 = (-Complex(0.0, 1.0) * asne(Complex(0.0, 1.0 / epsilon), k1)).real() / n;

    double gain = odd ? 1.0 : std::pow(10.0, -ripple / 20.0);
    int section = 0;
    if (odd) {
        // Real pole p0 (negative), scaled to the passband edge: 1 - s / p0.
        const double p0 = (Complex(0.0, 1.0) * sne(Complex(0.0, v0), k)).real() * passRad;
        // 1 / (1 - s / p0) becomes (1 + z^-1) / (d0 + d1 z^-1).
        const double a1 = -1.0 / p0;
        const double d0 = 1.0 + a1 * c;
        result.coefficients[section][0] = 1.0;
        result.coefficients[section][1] = 0.0;
        result.coefficients[section][2] = (1.0 - a1 * c) / d0;
        result.coefficients[section][3] = 0.0;
        gain /= d0;
        ++section;
    }
    for (int i = 1; i <= pairs; ++i) {
        const double u = (2.0 * i - 1.0) / n;
        const double zeta = cde(Complex(u, 0.0), k).real();
        const double zeroRad = passRad / (k * zeta);  // zeros at +-j zeroRad
        const Complex pole = Complex(0.0, 1.0) * cde(Complex(u, -v0), k) * passRad;
        const double pole2 = std::norm(pole);
        double nb1, nb2, da1, da2;
        const double n0 = bilinear(1.0, 0.0, 1.0 / (zeroRad * zeroRad), c, nb1, nb2);
        const double d0 = bilinear(1.0, -2.0 * pole.real() / pole2, 1.0 / pole2, c, da1, da2);
        result.coefficients[section][0] = nb1;
        result.coefficients[section][1] = nb2;
        result.coefficients[section][2] = da1;
        result.coefficients[section][3] = da2;
        gain *= n0 / d0;
        ++section;
    }
    result.sectionCount = section;
    result.gain = gain;
    order_ = n;
    return kDesigned;
}

}  // namespace plug
