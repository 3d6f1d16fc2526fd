/*
 * Applies a design's gain and up to kMaxSections second-order sections in series, separately for
 * each channel. All sections are created in the constructor, so reload only changes how many are
 * active and their coefficients. With exactly two active sections, process and processPair run a
 * fused loop on local copies of the coefficients and the per-channel state. They flush denormals
 * and write the state back at the end. Any other count scales the source into the destination and
 * runs each active section in place.
 */
#include "tierpress/BiquadCascade.h"

#include <algorithm>

namespace plug {

namespace {

int clampedSectionCount(const FilterDesign& design) {
    // A negative count gives 0 active sections, and one above kMaxSections is cut to kMaxSections.
    return std::min(std::max(design.sectionCount, 0), FilterDesign::kMaxSections);
}

struct Coefficients {
    double b0, b1, b2, a1, a2;
};

Coefficients coefficientsOf(const BiquadSection& s) {
    return {s.b0(), s.b1(), s.b2(), s.a1(), s.a2()};
}

// One step of the direct-form-I recursion; the output is rounded to float as
// it is stored between sections.
inline double step(const Coefficients& c, BiquadSection::State& s, double x) {
    const double y = c.b0 * x + c.b1 * s.x1 + c.b2 * s.x2 - c.a1 * s.y1 - c.a2 * s.y2;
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
    // Sections that come into use are cleared so they start from silence. Sections already active
    // keep their state, so changing coefficients does not click; going from 1 to 3 active sections
    // resets sections 1 and 2.
    for (int i = active_; i < count; ++i) sections_[static_cast<std::size_t>(i)].reset();
    active_ = count;
    gain_ = design.gain;
    for (int i = 0; i < count; ++i) {
        const double* c = design.coefficients[i];
        // Each design row is read as b1, b2, a1, a2 with the leading numerator fixed at 1; the
        // overall scale comes from gain_.
        sections_[static_cast<std::size_t>(i)].setNumerator(1.0, c[0], c[1]);
        sections_[static_cast<std::size_t>(i)].setDenominator(c[2], c[3]);
    }
}

void BiquadCascade::reset() {
    for (BiquadSection& s : sections_) s.reset();
}

void BiquadCascade::process(const float* source, float* destination, int count, int channel) {
    // An invalid channel or a non-positive count leaves the destination untouched.
    if (channel < 0 || channel >= channels_ || count <= 0) return;
    const float g = static_cast<float>(gain_);
    if (active_ == 2) {
        // Both sections in one pass: the second recursion overlaps the first.
        const Coefficients c0 = coefficientsOf(sections_[0]), c1 = coefficientsOf(sections_[1]);
        BiquadSection::State s0 = sections_[0].state(channel), s1 = sections_[1].state(channel);
        for (int i = 0; i < count; ++i) {
            // The scaled input is rounded to float, as the general path does when it stores g *
            // source in the destination.
            const double x = static_cast<float>(g * source[i]);
            // step returns a float-rounded value, so the value passed between sections matches
            // what a stored intermediate buffer would hold.
            destination[i] = static_cast<float>(step(c1, s1, step(c0, s0, x)));
        }
        BiquadSection::flushDenormals(s0);
        BiquadSection::flushDenormals(s1);
        sections_[0].state(channel) = s0;
        sections_[1].state(channel) = s1;
        return;
    }
    // The scaling works element by element, so source and destination may be the same buffer; each
    // section then runs in place.
    for (int i = 0; i < count; ++i) destination[i] = g * source[i];
    for (int i = 0; i < active_; ++i)
        sections_[static_cast<std::size_t>(i)].process(destination, destination, count, channel);
}

void BiquadCascade::processPair(const float* source0, float* destination0, const float* source1,
                                float* destination1, int count) {
    // A single-channel cascade or any count other than two takes the per-channel path. Channel 1
    // is then rejected by process's range check, and destination1 is left unchanged.
    if (channels_ < 2 || active_ != 2) {
        process(source0, destination0, count, 0);
        process(source1, destination1, count, 1);
        return;
    }
    if (count <= 0) return;
    const float g = static_cast<float>(gain_);
    const Coefficients c0 = coefficientsOf(sections_[0]), c1 = coefficientsOf(sections_[1]);
    BiquadSection::State l0 = sections_[0].state(0), l1 = sections_[1].state(0);
    BiquadSection::State r0 = sections_[0].state(1), r1 = sections_[1].state(1);
    for (int i = 0; i < count; ++i) {
        const double xl = static_cast<float>(g * source0[i]);
        const double xr = static_cast<float>(g * source1[i]);
        // Both channels advance through the same coefficients sample by sample, and each keeps its
        // own state copies.
        const double ml = step(c0, l0, xl);
        const double mr = step(c0, r0, xr);
        destination0[i] = static_cast<float>(step(c1, l1, ml));
        destination1[i] = static_cast<float>(step(c1, r1, mr));
    }
    // Flushing once per block on the local copies keeps the inner loop free of the check.
    for (BiquadSection::State* s : {&l0, &l1, &r0, &r1}) BiquadSection::flushDenormals(*s);
    sections_[0].state(0) = l0;
    sections_[1].state(0) = l1;
    sections_[0].state(1) = r0;
    sections_[1].state(1) = r1;
}

}  // namespace plug
