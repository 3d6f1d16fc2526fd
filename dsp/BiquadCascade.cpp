#include "dsp/BiquadCascade.h"

#include <algorithm>

namespace plug {

namespace {

int clampedSectionCount(const FilterDesign& design) {
    return std::min(std::max(design.sectionCount, 0), FilterDesign::kMaxSections);
}

struct Coefficients {
    double b0, b1, b2, a1, a2;
};

Coefficients coefficientsOf(const BiquadSection& s) {
    return {s.b0(), s.b1(), s.b2(), s.a1(), s.a2()};
}

// One step of the direct-form-I recursion; the output is rounded to float as
// it is stored between sections. The term of the latest output comes last, so
// the loop-carried dependency is one multiply and one subtraction.
inline double step(const Coefficients& c, BiquadSection::State& s, double x) {
    const double y = (c.b0 * x + c.b1 * s.x1 + c.b2 * s.x2 - c.a2 * s.y2) - c.a1 * s.y1;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return static_cast<float>(y);
}

}  // namespace

BiquadCascade::BiquadCascade(const FilterDesign& design, int channels)
    : channels_(channels > 0 ? channels : 1) {
    sections_.reserve(FilterDesign::kMaxSections);
    for (int i = 0; i < FilterDesign::kMaxSections; ++i) sections_.emplace_back(channels_);
    reload(design);
}

void BiquadCascade::reload(const FilterDesign& design) {
    const int count = clampedSectionCount(design);
    for (int i = active_; i < count; ++i) sections_[static_cast<std::size_t>(i)].reset();
    active_ = count;
    gain_ = design.gain;
    for (int i = 0; i < count; ++i) {
        const double* c = design.coefficients[i];
        sections_[static_cast<std::size_t>(i)].setNumerator(1.0, c[0], c[1]);
        sections_[static_cast<std::size_t>(i)].setDenominator(c[2], c[3]);
    }
}

void BiquadCascade::reset() {
    for (BiquadSection& s : sections_) s.reset();
}

void BiquadCascade::process(const float* source, float* destination, int count, int channel) {
    if (channel < 0 || channel >= channels_ || count <= 0) return;
    const float g = static_cast<float>(gain_);
    if (active_ == 2) {
        // Both sections in one pass: the second recursion overlaps the first.
        const Coefficients c0 = coefficientsOf(sections_[0]), c1 = coefficientsOf(sections_[1]);
        BiquadSection::State s0 = sections_[0].state(channel), s1 = sections_[1].state(channel);
        for (int i = 0; i < count; ++i) {
            const double x = static_cast<float>(g * source[i]);
            destination[i] = static_cast<float>(step(c1, s1, step(c0, s0, x)));
        }
        BiquadSection::flushDenormals(s0);
        BiquadSection::flushDenormals(s1);
        sections_[0].state(channel) = s0;
        sections_[1].state(channel) = s1;
        return;
    }
    for (int i = 0; i < count; ++i) destination[i] = g * source[i];
    for (int i = 0; i < active_; ++i)
        sections_[static_cast<std::size_t>(i)].process(destination, destination, count, channel);
}

void BiquadCascade::processPair(const float* source0, float* destination0, const float* source1,
                                float* destination1, int count) {
#if defined(__GNUC__)
    const bool pairPath = channels_ >= 2 && active_ == 2;
#else
    const bool pairPath = false;
#endif
    if (!pairPath) {
        process(source0, destination0, count, 0);
        process(source1, destination1, count, 1);
        return;
    }
#if defined(__GNUC__)
    if (count <= 0) return;
    const float g = static_cast<float>(gain_);
    const Coefficients c0 = coefficientsOf(sections_[0]), c1 = coefficientsOf(sections_[1]);
    // Both channels side by side in one two-lane vector: the recursions of
    // a stereo pair run as one.
    typedef double Pair __attribute__((vector_size(16)));
    typedef float FloatPair __attribute__((vector_size(8)));
    Pair x1[2], x2[2], y1[2], y2[2];
    for (int k = 0; k < 2; ++k) {
        const BiquadSection::State& l = sections_[static_cast<std::size_t>(k)].state(0);
        const BiquadSection::State& r = sections_[static_cast<std::size_t>(k)].state(1);
        x1[k] = Pair{l.x1, r.x1};
        x2[k] = Pair{l.x2, r.x2};
        y1[k] = Pair{l.y1, r.y1};
        y2[k] = Pair{l.y2, r.y2};
    }
    const Coefficients* coefficients[2] = {&c0, &c1};
    for (int i = 0; i < count; ++i) {
        Pair v = {static_cast<float>(g * source0[i]), static_cast<float>(g * source1[i])};
        for (int k = 0; k < 2; ++k) {
            const Coefficients& c = *coefficients[k];
            const Pair y = (c.b0 * v + c.b1 * x1[k] + c.b2 * x2[k] - c.a2 * y2[k]) - c.a1 * y1[k];
            x2[k] = x1[k];
            x1[k] = v;
            y2[k] = y1[k];
            y1[k] = y;
            v = __builtin_convertvector(__builtin_convertvector(y, FloatPair), Pair);
        }
        destination0[i] = static_cast<float>(v[0]);
        destination1[i] = static_cast<float>(v[1]);
    }
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 2; ++c) {
            BiquadSection::State& s = sections_[static_cast<std::size_t>(k)].state(c);
            s = {x1[k][c], x2[k][c], y1[k][c], y2[k][c]};
            BiquadSection::flushDenormals(s);
        }
#endif
}

}  // namespace plug
