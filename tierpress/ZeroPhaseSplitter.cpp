#include "tierpress/ZeroPhaseSplitter.h"

#include <algorithm>

namespace plug {

namespace {

constexpr double kCreationRippleDb = -0.3;
constexpr double kRippleDb = -0.03;
constexpr double kAttenuationDb = -30.0;
constexpr double kTransitionHz = 300.0;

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
    head_.assign(static_cast<std::size_t>(tailSize_) * channels_, 0.0f);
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
}

void ZeroPhaseSplitter::setFrequency(double frequencyHz) { designFor(frequencyHz, kRippleDb); }

void ZeroPhaseSplitter::reset() {
    std::fill(work_.begin(), work_.end(), 0.0f);
    std::fill(filtered_.begin(), filtered_.end(), 0.0f);
    std::fill(head_.begin(), head_.end(), 0.0f);
    backward_.reset();
    forward_.reset();
}

void ZeroPhaseSplitter::process(const float* const* inputs, float* const* outputs) {
    const int n = blockSize_, t = tailSize_, span = n + t;
    // Reverse each block into R; R's tail stays zero.
    for (int c = 0; c < channels_; ++c) {
        float* r = work_.data() + static_cast<std::size_t>(c) * span;
        const float* x = inputs[c];
        for (int k = 0; k < n; ++k) r[k] = x[n - 1 - k];
    }
    // The backward response of this block alone: what it owes the samples
    // before it is in the tail, and the blocks before have added theirs to
    // the head. A history carried over from the previous block would belong
    // to a time N + T samples away.
    backward_.reset();
    // A stereo pair runs its two recursions side by side.
    if (channels_ == 2) {
        backward_.processPair(work_.data(), filtered_.data(), work_.data() + span,
                              filtered_.data() + span, span);
    } else {
        for (int c = 0; c < channels_; ++c)
            backward_.process(work_.data() + static_cast<std::size_t>(c) * span,
                              filtered_.data() + static_cast<std::size_t>(c) * span, span, c);
    }
    for (int c = 0; c < channels_; ++c) {
        float* y = filtered_.data() + static_cast<std::size_t>(c) * span;
        float* h = head_.data() + static_cast<std::size_t>(c) * t;
        // In time order, Y covers the T samples before this block and the
        // block. The first T samples complete the head; the N samples from
        // the head's start are final; the last T wait for the next blocks.
        std::reverse(y, y + span);
        for (int j = 0; j < t; ++j) y[j] += h[j];
        std::copy(y + n, y + span, h);
    }
    if (channels_ == 2) {
        forward_.processPair(filtered_.data(), outputs[0], filtered_.data() + span, outputs[1], n);
    } else {
        for (int c = 0; c < channels_; ++c)
            forward_.process(filtered_.data() + static_cast<std::size_t>(c) * span, outputs[c], n, c);
    }
}

}  // namespace plug
