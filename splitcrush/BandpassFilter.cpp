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

void BandpassFilter::copyFrom(const BandpassFilter& other) {
    if (other.order_ != order_ || other.channels_ != channels_) return;
    sampleRate_ = other.sampleRate_;
    sections_ = other.sections_;
    histories_ = other.histories_;
}

void BandpassFilter::process(const float* const* inputs, float* const* outputs, int frames) {
    const int sectionCount = order_ / 2;
    int c = 0;
    if (sectionCount == 2) {
        // The usual case, both sections of a channel pair in one pass: four
        // independent recursions keep the processor busy. Each section's
        // output is still rounded to float before the next one reads it.
        for (; c + 1 < channels_; c += 2) runTwoSectionPair(inputs + c, outputs + c, frames, c);
    }
    for (; c < channels_; ++c) {
        History* h = &histories_[static_cast<std::size_t>(c * sectionCount)];
        runSection(sections_[0], h[0], inputs[c], outputs[c], frames);
        for (int k = 1; k < sectionCount; ++k) {
            runSection(sections_[static_cast<std::size_t>(k)], h[k], outputs[c], outputs[c], frames);
        }
    }
}

namespace {

// One step of a section in direct form I. The term with y[n-1] comes last so
// that the recursion's critical path is one multiply and one subtract.
struct SectionState {
    double x1, x2, x3, x4, y1, y2, y3, y4;

    void load(const double* x, const double* y) {
        x1 = x[0], x2 = x[1], x3 = x[2], x4 = x[3];
        y1 = y[0], y2 = y[1], y3 = y[2], y4 = y[3];
    }
    void store(double* x, double* y) const {
        x[0] = x1, x[1] = x2, x[2] = x3, x[3] = x4;
        y[0] = y1, y[1] = y2, y[2] = y3, y[3] = y4;
    }
    template <typename S>
    double step(const S& s, double x) {
        const double partial = s.b0 * x + s.b2 * x2 + s.b4 * x4 - s.a4 * y4 - s.a3 * y3 - s.a2 * y2;
        const double y = partial - s.a1 * y1;
        x4 = x3, x3 = x2, x2 = x1, x1 = x;
        y4 = y3, y3 = y2, y2 = y1, y1 = y;
        return y;
    }
};

}  // namespace

void BandpassFilter::runTwoSectionPair(const float* const* inputs, float* const* outputs, int frames, int channel) {
    const Section s1 = sections_[0];
    const Section s2 = sections_[1];
    History* h = &histories_[static_cast<std::size_t>(channel * 2)];
    SectionState a1, a2, b1, b2;
    a1.load(h[0].x, h[0].y);
    a2.load(h[1].x, h[1].y);
    b1.load(h[2].x, h[2].y);
    b2.load(h[3].x, h[3].y);
    const float* inA = inputs[0];
    const float* inB = inputs[1];
    float* outA = outputs[0];
    float* outB = outputs[1];
    for (int i = 0; i < frames; ++i) {
        const float midA = static_cast<float>(a1.step(s1, inA[i]));
        const float midB = static_cast<float>(b1.step(s1, inB[i]));
        outA[i] = static_cast<float>(a2.step(s2, midA));
        outB[i] = static_cast<float>(b2.step(s2, midB));
    }
    a1.store(h[0].x, h[0].y);
    a2.store(h[1].x, h[1].y);
    b1.store(h[2].x, h[2].y);
    b2.store(h[3].x, h[3].y);
    for (int k = 0; k < 4; ++k) guardTail(h[k]);
}

void BandpassFilter::runSection(const Section& s, History& h, const float* in, float* out, int frames) {
    SectionState st;
    st.load(h.x, h.y);
    for (int i = 0; i < frames; ++i) out[i] = static_cast<float>(st.step(s, in[i]));
    st.store(h.x, h.y);
    guardTail(h);
}

void BandpassFilter::guardTail(History& h) {
    const double y = h.y[0];
    if (!std::isfinite(y)) {
        // A non-finite input would otherwise poison the section for good.
        std::memset(&h, 0, sizeof h);
    } else if (y > -kSilence && y < kSilence) {
        h.y[0] = h.y[1] = h.y[2] = h.y[3] = 0.0;
    }
}

}  // namespace plug
