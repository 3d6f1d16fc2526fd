/*
 * Designs second-order low-shelf, high-shelf and peak coefficients from a sample rate, corner and
 * gain, and runs them through a per-channel BiquadSection. Every design goes through normalise,
 * which turns a cut into the exact inverse of the equal boost and falls back to the identity on
 * non-finite results. A gain change either redesigns at once (setGain) or glides: glideToGain
 * computes a per-frame coefficient step from the coefficients in use. process and processPair then
 * route through glide until the frame count runs out, and the exact target is installed at the
 * end.
 */
#include "overdrive/ToneFilter.h"

#include <cmath>
#include <utility>

namespace plug {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Corners are kept below this fraction of the sampling rate, where the
// prewarping tangent stays finite.
constexpr double kHighestCornerRatio = 0.45;

// Analogue corner that lands on `hz` after the bilinear transform.
double prewarp(double hz, double period) {
    // For example, at 48000 Hz a 30 kHz corner gives a ratio of 0.625, which is held at 0.45.
    const double ratio = std::fmin(hz * period, kHighestCornerRatio);
    return (2.0 / period) * std::tan(kPi * ratio);
}

struct Polynomials {
    double b[3];
    double a[3];
};

// A cut uses the boost's polynomials exchanged, so the two cancel exactly.
ToneCoefficients normalise(Polynomials p, double gainDb) {
    // Exchanging numerator and denominator before the division by a0 makes the cut's response the
    // reciprocal of the boost's. The boost's formulas always use |gain|.
    if (gainDb < 0.0) {
        for (int i = 0; i < 3; ++i) std::swap(p.b[i], p.a[i]);
    }
    const double a0 = p.a[0];
    ToneCoefficients c;
    c.b0 = p.b[0] / a0;
    c.b1 = p.b[1] / a0;
    c.b2 = p.b[2] / a0;
    c.a1 = p.a[1] / a0;
    c.a2 = p.a[2] / a0;
    const bool finite = std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) &&
                        std::isfinite(c.a1) && std::isfinite(c.a2);
    // Any non-finite coefficient yields the identity filter rather than a filter that would
    // produce NaNs.
    return finite ? c : ToneCoefficients{};
}

// Gains arrive as single-precision parameter values, so the bounds are
// compared in single precision: a gain of 0.3 (0.300000012) lies inside.
bool inDeadZone(double gainDb, double deadZoneDb) {
    const float gain = static_cast<float>(gainDb);
    const float bound = static_cast<float>(deadZoneDb);
    // Non-finite gains also count as inside the dead zone and give the identity.
    return !std::isfinite(gain) || (gain >= -bound && gain <= bound);
}

// Shelf slope factor: fixed for larger gains, following the gain for small ones.
double shelfSlope(double gainDb, double A) { return std::fabs(gainDb) > 3.0 ? 1.402 : 0.98 * A; }

}  // namespace

ToneCoefficients ToneFilter::designLowShelf(double sampleRateHz, double cornerHz, double gainDb) {
    if (inDeadZone(gainDb, kShelfDeadZoneDb)) return {};
    const double T = 1.0 / sampleRateHz;
    // Linear amplitude of the gain's size, for example about 1.995 for ±6 dB.
    const double A = std::pow(10.0, std::fabs(gainDb) / 20.0);
    const double W1 = prewarp(cornerHz, T);
    const double W2 = 0.1 * W1;
    const double m = shelfSlope(gainDb, A);
    const double A2 = A * A, m2 = m * m;
    const double W1s = W1 * W1, W2s = W2 * W2;
    const double u = W1s * W2s * (m2 - A2) /
                     (W1s * W2s * (m2 * (A2 - 2.0 * A - 1.0) - 2.0 * A2 * A) + W1s * W1s * A2 * (1.0 - m2) +
                      W2s * W2s * A2 * (A2 - m2));
    const double w = std::sqrt(u);
    const double t = T * T * A * W2s;
    const double K = (t + 4.0) * w;
    const double v = std::sqrt(A2 / ((A - 1.0) * (A - 1.0) + 1.0 / u));
    const double p = 2.0 * T * W2;
    const double f = T * T * W2s;
    const double C = v * (f + 4.0);
    return normalise({{(p + K) * v, 2.0 * w * v * (t - 4.0), (K - p) * v},
                      {w * (p + C), 2.0 * w * v * (f - 4.0), w * (C - p)}},
                     gainDb);
}

ToneCoefficients ToneFilter::designHighShelf(double sampleRateHz, double cornerHz, double gainDb) {
    if (inDeadZone(gainDb, kShelfDeadZoneDb)) return {};
    const double T = 1.0 / sampleRateHz;
    const double A = std::pow(10.0, std::fabs(gainDb) / 20.0);
    const double W1 = prewarp(cornerHz, T);
    const double W2 = 30.0 * W1;
    const double m = shelfSlope(gainDb, A);
    const double A2 = A * A, m2 = m * m;
    const double W1s = W1 * W1, W2s = W2 * W2;
    const double u = W1s * W2s * (m2 - A2) /
                     (W1s * W2s * (m2 * (A2 + 2.0 * A - 1.0) - 2.0 * A2 * A) + W1s * W1s * A2 * (A2 - m2) -
                      W2s * W2s * A2 * (m2 - 1.0));
    const double w = std::sqrt(u);
    const double t = T * T * W2s;
    const double K = (4.0 * A + t) * w;
    const double v = std::sqrt(A2 / ((A - 1.0) * (A - 1.0) + 1.0 / u));
    const double p = 2.0 * T * W2;
    const double B = v * (t + 4.0);
    return normalise({{(p + K) * v, 2.0 * w * v * (t - 4.0 * A), (K - p) * v},
                      {w * (p + B), 2.0 * w * v * (t - 4.0), w * (B - p)}},
                     gainDb);
}

ToneCoefficients ToneFilter::designPeak(double sampleRateHz, double cornerHz, double gainDb, double width) {
    // The negated test also rejects a NaN width.
    if (inDeadZone(gainDb, kPeakDeadZoneDb) || !(width > 0.0)) return {};
    const double T = 1.0 / sampleRateHz;
    const double A = std::pow(10.0, std::fabs(gainDb) / 20.0);
    const double W0 = prewarp(cornerHz, T);
    // The lower edge sits below the corner by the factor sqrt(1/width + 1). For example, a width
    // of 1 puts it at the corner divided by about 1.414.
    const double Wl = prewarp(cornerHz / std::sqrt(1.0 / width + 1.0), T);
    const double c = 0.95 * A;
    // The square roots can turn non-finite when 0.95·A is not above 1. normalise then returns the
    // identity.
    const double Q = W0 * Wl * std::sqrt(A * A - c * c) / (std::sqrt(c * c - 1.0) * (W0 * W0 - Wl * Wl));
    const double M = 2.0 * T * W0;
    const double r = Q / A;
    const double g = T * T * W0 * W0;
    // Numerator and denominator share this middle term before normalisation.
    const double b1 = 2.0 * Q * r * (g - 4.0);
    return normalise({{Q * (M + r * (g + 4.0)), b1, Q * (r * (g + 4.0) - M)},
                      {r * (M + Q * (g + 4.0)), b1, r * (Q * (g + 4.0) - M)}},
                     gainDb);
}

ToneCoefficients ToneFilter::design(Kind kind, double sampleRateHz, double cornerHz, double gainDb, double width) {
    switch (kind) {
        case Kind::LowShelf:
            return designLowShelf(sampleRateHz, cornerHz, gainDb);
        case Kind::HighShelf:
            return designHighShelf(sampleRateHz, cornerHz, gainDb);
        case Kind::Peak:
            return designPeak(sampleRateHz, cornerHz, gainDb, width);
    }
    // Reached only for a Kind value outside the three enumerators, and answers the identity.
    return {};
}

ToneFilter::ToneFilter(Kind kind, int channels, int sampleRateHz, double cornerHz, double gainDb, double width)
    : kind_(kind),
      sampleRateHz_(sampleRateHz),
      cornerHz_(cornerHz),
      gainDb_(gainDb),
      width_(width),
      section_(channels) {
    // Coefficients are designed before any sample is processed, so a new filter runs its design
    // from the first frame.
    redesign();
}

void ToneFilter::setGain(double gainDb) {
    // Exact comparison: any different value, however close, triggers a full redesign and cancels a
    // running glide.
    if (gainDb == gainDb_) return;
    gainDb_ = gainDb;
    redesign();
}

void ToneFilter::setCoefficients(const ToneCoefficients& c) {
    current_ = c;
    section_.setNumerator(c.b0, c.b1, c.b2);
    section_.setDenominator(c.a1, c.a2);
}

void ToneFilter::redesign() {
    // Cancels any running glide, so the section jumps straight to the new design.
    glideFrames_ = 0;
    setCoefficients(design(kind_, sampleRateHz_, cornerHz_, gainDb_, width_));
}

void ToneFilter::glideToGain(double gainDb, int frames) {
    // A glide of one frame or none is an immediate setGain.
    if (frames <= 1) {
        setGain(gainDb);
        return;
    }
    gainDb_ = gainDb;
    target_ = design(kind_, sampleRateHz_, cornerHz_, gainDb_, width_);
    const double n = frames;
    // Steps start from current_, which during a glide holds the last stepped values. For example,
    // b0 moving from 1.0 to 1.2 over 100 frames adds 0.002 a frame.
    step_.b0 = (target_.b0 - current_.b0) / n;
    step_.b1 = (target_.b1 - current_.b1) / n;
    step_.b2 = (target_.b2 - current_.b2) / n;
    step_.a1 = (target_.a1 - current_.a1) / n;
    step_.a2 = (target_.a2 - current_.a2) / n;
    glideFrames_ = frames;
}

// Coefficients between two stable designs of one filter kind keep their
// poles inside the unit circle (both lie in the stability triangle, which is
// convex), so the sweep is stable at every step.
int ToneFilter::glide(float* left, float* right, int count) {
    const int n = count < glideFrames_ ? count : glideFrames_;
    // A mono section ignores the right channel, so only state 0 is touched.
    if (section_.channelCount() < 2) right = nullptr;
    BiquadSection::State* states[2] = {&section_.state(0), right ? &section_.state(1) : nullptr};
    float* channels[2] = {left, right};
    ToneCoefficients c = current_;
    for (int k = 0; k < 2; ++k) {
        if (!channels[k]) continue;
        BiquadSection::State& s = *states[k];
        // Each channel restarts from current_ and takes the same steps, so both see the same
        // coefficient for each frame.
        c = current_;
        float* x = channels[k];
        for (int i = 0; i < n; ++i) {
            c.b0 += step_.b0;
            c.b1 += step_.b1;
            c.b2 += step_.b2;
            c.a1 += step_.a1;
            c.a2 += step_.a2;
            const double in = x[i];
            const double y = (c.b0 * in + c.b1 * s.x1 + c.b2 * s.x2 - c.a2 * s.y2) - c.a1 * s.y1;
            s.x2 = s.x1;
            s.x1 = in;
            s.y2 = s.y1;
            s.y1 = y;
            x[i] = static_cast<float>(y);
        }
        BiquadSection::flushDenormals(s);
    }
    glideFrames_ -= n;
    if (glideFrames_ == 0) {
        // At the end the exact target is installed, discarding rounding that the repeated
        // additions may have collected.
        setCoefficients(target_);
    } else {
        // Mid-glide, the stepped values become the starting point of the next block and are also
        // loaded into the section.
        current_ = c;
        section_.setNumerator(c.b0, c.b1, c.b2);
        section_.setDenominator(c.a1, c.a2);
    }
    return n;
}

void ToneFilter::processGliding(float* left, float* right, int count, int channel) {
    if (!right) {
        // Only channel 0 advances the glide. Other channels of a mono chain run with the section's
        // current coefficients.
        const int done = channel == 0 ? glide(left, nullptr, count) : 0;
        // Frames after a glide that ended inside this block run through the section with the final
        // coefficients.
        if (done < count) section_.process(left + done, left + done, count - done, channel);
        return;
    }
    const int done = glide(left, right, count);
    if (done < count) section_.processPair(left + done, left + done, right + done, right + done, count - done);
}

}  // namespace plug
