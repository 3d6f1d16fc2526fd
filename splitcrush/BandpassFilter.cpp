#include "splitcrush/BandpassFilter.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace plug {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Below this a decaying output tail is dropped before it turns denormal.
constexpr double kSilence = 1e-15;

// (1 - z^-1)^r (1 + z^-1)^(4 - r), coefficients of z^0 .. z^-4, for r = 0 .. 4:
// what the bilinear transform makes of s^r in a fourth-order section.
constexpr double kBilinear[5][5] = {
    {1, 4, 6, 4, 1},
    {1, 2, 0, -2, -1},
    {1, 0, -2, 0, 1},
    {1, -2, 0, 2, -1},
    {1, -4, 6, -4, 1},
};

int evenOrder(int order) {
    if (order <= 0) return 2;
    return order % 2 == 0 ? order : order + 1;
}

}  // namespace

BandpassFilter::BandpassFilter(int channels, double sampleRate, double lowerHz, double upperHz, int order)
    : sampleRate_(sampleRate),
      channels_(channels > 0 ? channels : 1),
      order_(evenOrder(order)),
      sections_(static_cast<std::size_t>(order_ / 2)),
      histories_(static_cast<std::size_t>(channels_ * (order_ / 2))) {
    design(lowerHz, upperHz);
    clear();
}

void BandpassFilter::design(double lowerHz, double upperHz) {
    const double fs = sampleRate_;
    double fL = lowerHz;
    double fH = upperHz;
    if (fL > fH) std::swap(fL, fH);
    if (fH > fs * 0.5) fH = 0.495 * fs;
    if (fL < 0.0) fL = 1.0;

    // Corners prewarped for the bilinear transform.
    const double wL = std::tan(kPi * fL / fs);
    const double wH = std::tan(kPi * fH / fs);
    const double B = wH - wL;
    const double W2 = wL * wH;

    const int n = order_;
    for (int k = 1; k <= n / 2; ++k) {
        // Lowpass prototype section 1 / (s^2 + a s + 1), moved to the band by
        // s -> (s^2 + W^2) / (B s): numerator B^2 s^2 over
        // s^4 + aB s^3 + (B^2 + 2W^2) s^2 + aB W^2 s + W^4.
        const double a = -2.0 * std::cos((n + 2 * k - 1) * kPi / (2.0 * n));
        const double c[5] = {W2 * W2, a * B * W2, B * B + 2.0 * W2, a * B, 1.0};  // c[r] multiplies s^r
        double den[5] = {0, 0, 0, 0, 0};
        for (int r = 0; r < 5; ++r) {
            for (int j = 0; j < 5; ++j) den[j] += c[r] * kBilinear[r][j];
        }
        const double g = B * B / den[0];
        Section& s = sections_[static_cast<std::size_t>(k - 1)];
        s.b0 = g * kBilinear[2][0];
        s.b1 = 0.0;
        s.b2 = g * kBilinear[2][2];
        s.b3 = 0.0;
        s.b4 = g * kBilinear[2][4];
        s.a1 = den[1] / den[0];
        s.a2 = den[2] / den[0];
        s.a3 = den[3] / den[0];
        s.a4 = den[4] / den[0];
    }
}

void BandpassFilter::clear() {
    std::memset(histories_.data(), 0, histories_.size() * sizeof(History));
}

void BandpassFilter::process(const float* const* inputs, float* const* outputs, int frames) {
    const int sectionCount = order_ / 2;
    for (int c = 0; c < channels_; ++c) {
        History* h = &histories_[static_cast<std::size_t>(c * sectionCount)];
        runSection(sections_[0], h[0], inputs[c], outputs[c], frames);
        for (int k = 1; k < sectionCount; ++k) {
            runSection(sections_[static_cast<std::size_t>(k)], h[k], outputs[c], outputs[c], frames);
        }
    }
}

void BandpassFilter::runSection(const Section& s, History& h, const float* in, float* out, int frames) {
    double x1 = h.x[0], x2 = h.x[1], x3 = h.x[2], x4 = h.x[3];
    double y1 = h.y[0], y2 = h.y[1], y3 = h.y[2], y4 = h.y[3];
    for (int i = 0; i < frames; ++i) {
        const double x = in[i];
        const double y = s.b0 * x + s.b2 * x2 + s.b4 * x4 - s.a1 * y1 - s.a2 * y2 - s.a3 * y3 - s.a4 * y4;
        out[i] = static_cast<float>(y);
        x4 = x3;
        x3 = x2;
        x2 = x1;
        x1 = x;
        y4 = y3;
        y3 = y2;
        y2 = y1;
        y1 = y;
    }
    if (!std::isfinite(y1)) {
        // A non-finite input would otherwise poison the section for good.
        x1 = x2 = x3 = x4 = 0.0;
        y1 = y2 = y3 = y4 = 0.0;
    } else if (y1 > -kSilence && y1 < kSilence) {
        y1 = y2 = y3 = y4 = 0.0;
    }
    h.x[0] = x1, h.x[1] = x2, h.x[2] = x3, h.x[3] = x4;
    h.y[0] = y1, h.y[1] = y2, h.y[2] = y3, h.y[3] = y4;
}

}  // namespace plug
