#include "tierpress/ZeroPhaseSplitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plug {

namespace {

constexpr double kCreationRippleDb = -0.3;
constexpr double kRippleDb = -0.03;
constexpr double kAttenuationDb = -30.0;
constexpr double kTransitionHz = 300.0;
// The backward response is followed until its slowest pole has decayed to
// this share of its start.
constexpr double kRingFloor = 1e-5;

// Samples for the free response of a design to fall to kRingFloor: set by
// the pole of largest radius (a section's poles are the roots of
// z^2 + a1 z + a2). No sections: no response beyond the input itself.
int ringLength(const FilterDesign& design, int longest) {
    double radius = 0.0;
    for (int s = 0; s < design.sectionCount; ++s) {
        const double a1 = design.coefficients[s][2], a2 = design.coefficients[s][3];
        const double discriminant = a1 * a1 - 4.0 * a2;
        if (discriminant < 0.0) {
            radius = std::max(radius, std::sqrt(a2));
        } else {
            const double root = std::sqrt(discriminant);
            radius = std::max(radius, std::max(std::fabs(-a1 + root), std::fabs(-a1 - root)) / 2.0);
        }
    }
    if (radius <= 0.0) return 0;
    if (!(radius < 1.0)) return longest;
    const double samples = std::ceil(std::log(kRingFloor) / std::log(radius));
    return samples < longest ? static_cast<int>(samples) : longest;
}

// destination[i] += source[i], four at a time where the compiler offers vectors.
void addInto(float* destination, const float* source, int count) {
    int i = 0;
#if defined(__GNUC__)
    typedef float Quad __attribute__((vector_size(16)));
    for (; i + 4 <= count; i += 4) {
        Quad d, x;
        std::memcpy(&d, destination + i, sizeof d);
        std::memcpy(&x, source + i, sizeof x);
        d += x;
        std::memcpy(destination + i, &d, sizeof d);
    }
#endif
    for (; i < count; ++i) destination[i] += source[i];
}

}  // namespace

ZeroPhaseSplitter::ZeroPhaseSplitter(int channels, int rate, int blockSize, int tailSize,
                                     double frequencyHz, int maxOrder)
    : channels_(std::max(channels, 1)),
      rate_(rate),
      blockSize_(std::max(blockSize, 1)),
      tailSize_(std::max(tailSize, 0)),
      maxOrder_(maxOrder),
      frequencyHz_(frequencyHz),
      backward_(FilterDesign(), channels_),
      forward_(FilterDesign(), channels_) {
    const std::size_t span = static_cast<std::size_t>(blockSize_ + tailSize_);
    work_.assign(span * channels_, 0.0f);
    filtered_.assign(span * channels_, 0.0f);
    sums_.assign(span * channels_, 0.0f);
    designFor(frequencyHz, kCreationRippleDb);
}

void ZeroPhaseSplitter::designFor(double frequencyHz, double rippleDb) {
    frequencyHz_ = frequencyHz;
    // A failed design leaves the identity in design_, so the split passes
    // everything into its lowpass and the bands still sum to the input.
    designer_.design(rate_, rippleDb, kAttenuationDb, frequencyHz, frequencyHz + kTransitionHz,
                     maxOrder_, design_);
    backward_.reload(design_);
    forward_.reload(design_);
    ringSize_ = ringLength(design_, tailSize_);
}

void ZeroPhaseSplitter::setFrequency(double frequencyHz) { designFor(frequencyHz, kRippleDb); }

void ZeroPhaseSplitter::reset() {
    std::fill(work_.begin(), work_.end(), 0.0f);
    std::fill(filtered_.begin(), filtered_.end(), 0.0f);
    std::fill(sums_.begin(), sums_.end(), 0.0f);
    accumulated_ = 0;
    backward_.reset();
    forward_.reset();
}

void ZeroPhaseSplitter::process(const float* const* inputs, float* const* outputs) {
    const int n = blockSize_, span = n + tailSize_, length = n + ringSize_;
    // Each channel's block goes after T zeros, in time order: the backward
    // pass reads it from its end and runs on into the zeros as far as it rings.
    for (int c = 0; c < channels_; ++c)
        std::copy(inputs[c], inputs[c] + n, work_.data() + static_cast<std::size_t>(c) * span + tailSize_);
    // The backward response of this block alone, over the block and as far
    // into the tail as it rings: the blocks before have added theirs to the
    // sums already. A history carried over from the previous block would
    // belong to a time N + T samples away. The response lands in time order
    // in the last `length` places of the filtered buffer.
    backward_.reset();
    const int from = span - length;
    if (channels_ == 2) {
        backward_.processPairBackward(work_.data() + from, filtered_.data() + from, work_.data() + span + from,
                                      filtered_.data() + span + from, length);
    } else {
        for (int c = 0; c < channels_; ++c) {
            const std::size_t at = static_cast<std::size_t>(c) * span + static_cast<std::size_t>(from);
            backward_.processBackward(work_.data() + at, filtered_.data() + at, length, c);
        }
    }
    // The filtered buffer's place i holds the time span - i samples before the
    // block's end. The ring spans the N + T samples up to that end starting
    // at the oldest sum, so place i adds to ring place start + i, counting
    // round the ring. The block's own N places were cleared when they last
    // held final sums.
    const int start = accumulated_;
    const int unwrapped = std::max(from, span - start);  // places that land before the ring's end
    for (int c = 0; c < channels_; ++c) {
        float* sums = sums_.data() + static_cast<std::size_t>(c) * span;
        const float* y = filtered_.data() + static_cast<std::size_t>(c) * span;
        addInto(sums + start + from, y + from, unwrapped - from);
        addInto(sums + start + unwrapped - span, y + unwrapped, span - unwrapped);
    }
    // The N oldest sums have every block's share now: forwards through the
    // lowpass, then cleared for the next block. They may wrap round the ring.
    auto release = [&](int at, int offset, int count) {
        if (channels_ == 2) {
            forward_.processPair(sums_.data() + at, outputs[0] + offset, sums_.data() + span + at,
                                 outputs[1] + offset, count);
        } else {
            for (int c = 0; c < channels_; ++c)
                forward_.process(sums_.data() + static_cast<std::size_t>(c) * span + at, outputs[c] + offset, count, c);
        }
        for (int c = 0; c < channels_; ++c) {
            float* sums = sums_.data() + static_cast<std::size_t>(c) * span + at;
            std::fill(sums, sums + count, 0.0f);
        }
    };
    const int first = std::min(n, span - start);
    release(start, 0, first);
    if (first < n) release(0, first, n - first);
    accumulated_ = start + n >= span ? start + n - span : start + n;
}

}  // namespace plug
