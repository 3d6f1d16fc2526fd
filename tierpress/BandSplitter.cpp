/*
 * Splits every channel into frequency bands, lets a derived class process them, then sums them
 * back or passes one soloed band. The constructor lays out one flat buffer with a C x N plane per
 * band, builds pointer tables into it, spaces the borders logarithmically and creates one split
 * per border. process runs every split and the input delay on the same input, then subtracts
 * neighbouring lowpasses from the top down to form the bands. It hands them to processBands and
 * then either copies one band, adds all of them, or blends them with sumWithMovingWeights while a
 * solo ramp runs. setBorder keeps the split frequencies rising with the band index, and setSolo
 * starts a ramp only after the first block has been processed.
 */
#include "tierpress/BandSplitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plug {

BandSplitter::BandSplitter(int rate, int channels, int blockSize, int bands, int maxOrder, int tailSize)
    : rate_(std::max(rate, 1)),
      channels_(std::max(channels, 1)),
      blockSize_(std::max(blockSize, 1)),
      bands_(std::min(std::max(bands, 1), kMaxBands)),
      tail_(tailSize >= 0 ? tailSize : blockSize_ / 2),
      rampSamples_(std::max(1, static_cast<int>(std::lround(rate_ * kSoloRampSeconds)))),
      inputDelay_(channels_, bands_ > 1 ? tail_ : 0) {
    for (int b = 0; b < kMaxBands; ++b) weights_[b] = weightTargets_[b] = 1.0;
    const std::size_t plane = static_cast<std::size_t>(channels_) * blockSize_;
    storage_.assign(plane * bands_, 0.0f);
    for (int b = 0; b < bands_; ++b)
        for (int c = 0; c < channels_; ++c)
            channelPointers_.push_back(storage_.data() + plane * b + static_cast<std::size_t>(c) * blockSize_);
    // Each band entry points at its C entries in channelPointers_, which is fully built and no
    // longer grows, so these pointers stay valid.
    for (int b = 0; b < bands_; ++b) bandPointers_.push_back(channelPointers_.data() + b * channels_);

    edges_.assign(static_cast<std::size_t>(bands_), std::vector<double>(2, 0.0));
    edges_.front()[0] = kLowestHz;
    edges_.back()[1] = rate_ / 2.0;
    for (int j = 1; j < bands_; ++j) {
        const double border =
            std::pow(2.0, std::log2(kLowestHz) + std::log2(rate_ * 0.025) * j / bands_);
        edges_[static_cast<std::size_t>(j - 1)][1] = border;
        edges_[static_cast<std::size_t>(j)][0] = border;
        // Split j (zero-based) sits at border j + 1 and its lowpass fills band j.
        splitters_.push_back(std::make_unique<ZeroPhaseSplitter>(channels_, rate_, blockSize_, tail_,
                                                                 border, maxOrder));
    }
}

void BandSplitter::setBorder(double frequencyHz, int k) {
    // Border indices outside 1..B-1 are ignored, so with one band this does nothing.
    if (k < 1 || k > bands_ - 1) return;
    double f = frequencyHz;
    if (f > rate_ / 2.0) f = rate_ / 2.0;
    if (!(f >= kLowestHz)) f = kLowestHz;  // also NaN
    edges_[static_cast<std::size_t>(k - 1)][1] = f;
    edges_[static_cast<std::size_t>(k)][0] = f;
    // Each split runs at the highest border up to its own, so the lowpasses
    // rise with the band index. The split of border k is designed anew; a
    // split above it only when its frequency moves.
    double floor = kLowestHz;
    for (int j = 0; j + 1 < bands_; ++j) {
        // The running maximum of the upper edges: with border 1 at 200 Hz and border 2 set to 100
        // Hz, split 1 also runs at 200 Hz, so band 1 is lowpass200 minus lowpass200. Splits below
        // k - 1 are never touched, because their floors do not depend on border k.
        floor = std::max(floor, edges_[static_cast<std::size_t>(j)][1]);
        ZeroPhaseSplitter& split = *splitters_[static_cast<std::size_t>(j)];
        if (j == k - 1 || (j > k - 1 && split.frequency() != floor)) split.setFrequency(floor);
    }
}

void BandSplitter::setSolo(int band) {
    solo_ = band;
    // -1 or any index outside the bands clears the solo, and every weight target becomes 1.
    soloActive_ = band >= 0 && band < bands_;
    bool moves = false;
    for (int b = 0; b < bands_; ++b) {
        weightTargets_[b] = !soloActive_ || b == solo_ ? 1.0 : 0.0;
        moves = moves || weightTargets_[b] != weights_[b];
    }
    // Before the first block there is nothing audible to fade, so the weights jump to their
    // targets.
    if (!started_) {
        for (int b = 0; b < bands_; ++b) weights_[b] = weightTargets_[b];
        rampLeft_ = 0;
    } else if (moves) {
        // A ramp restarted during another ramp starts from the weights reached so far and runs the
        // full length again.
        rampLeft_ = rampSamples_;
    }
}

void BandSplitter::sumWithMovingWeights(float* const* outputs, int n) {
    // Only the first `steps` samples of the block move, and later samples hold weight `steps`.
    // With rampLeft_ 480 and n 512, samples 480..511 use the targets; with n 256, the ramp stops
    // with 224 samples left.
    const int steps = std::min(n, rampLeft_);
    double from[kMaxBands], step[kMaxBands];
    for (int b = 0; b < bands_; ++b) {
        from[b] = weights_[b];
        // The caller only comes here with rampLeft_ > 0, so the division is defined.
        step[b] = (weightTargets_[b] - weights_[b]) / rampLeft_;
    }
    for (int c = 0; c < channels_; ++c) {
        float* out = outputs[c];
        for (int i = 0; i < n; ++i) {
            const int k = std::min(i + 1, steps);
            double y = 0.0;
            for (int b = 0; b < bands_; ++b) {
                // The ramp's final sample takes the exact target, so rounding in from + step * k
                // cannot leave a band slightly off 0 or 1.
                const double w = k == rampLeft_ ? weightTargets_[b] : from[b] + step[b] * k;
                y += w * bandPointers_[static_cast<std::size_t>(b)][c][i];
            }
            out[i] = static_cast<float>(y);
        }
    }
    rampLeft_ -= steps;
    // Stores the weights reached so the next block or a new solo continues from them.
    for (int b = 0; b < bands_; ++b) weights_[b] = rampLeft_ == 0 ? weightTargets_[b] : from[b] + step[b] * steps;
}

void BandSplitter::reset() {
    for (auto& s : splitters_) s->reset();
    inputDelay_.reset();
    std::fill(storage_.begin(), storage_.end(), 0.0f);
    // Nothing sounds to move from: the solo's weights take their targets.
    for (int b = 0; b < bands_; ++b) weights_[b] = weightTargets_[b];
    rampLeft_ = 0;
}

void BandSplitter::process(const float* const* inputs, float* const* outputs) {
    // Each call handles exactly one block of N samples per channel.
    const int n = blockSize_;
    const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(n);
    // Every lowpass from the same input, into the band of its lower side; the
    // delayed input into the top band. All of them lag by T.
    for (int j = 0; j + 1 < bands_; ++j)
        splitters_[static_cast<std::size_t>(j)]->process(inputs, bandPointers_[static_cast<std::size_t>(j)]);
    // With one band the loop above runs no split, and the zero-length delay makes band 0 the input
    // itself.
    inputDelay_.process(inputs, 0, bandPointers_[static_cast<std::size_t>(bands_ - 1)], 0, n);
    // Band j keeps what lowpass j takes beyond lowpass j - 1: from the top
    // down, so every lowpass is read before it is turned into its band.
    for (int b = bands_ - 1; b >= 1; --b) {
        float* const* band = bandPointers_[static_cast<std::size_t>(b)];
        float* const* below = bandPointers_[static_cast<std::size_t>(b - 1)];
        for (int c = 0; c < channels_; ++c) {
            float* x = band[c];
            const float* y = below[c];
            // After this subtraction band b holds only the range between its own borders.
            for (int i = 0; i < n; ++i) x[i] -= y[i];
        }
    }

    // The derived class sees finished bands before any solo or summing.
    processBands(bandPointers_.data(), n);
    // From here on setSolo ramps instead of jumping.
    started_ = true;
    if (rampLeft_ > 0) {
        sumWithMovingWeights(outputs, n);
        return;
    }

    // The outputs are written only after every split and the delay have been given the input, so
    // outputs that are the inputs lose nothing.
    for (int c = 0; c < channels_; ++c) {
        float* out = outputs[c];
        if (soloActive_) {
            std::memcpy(out, bandPointers_[static_cast<std::size_t>(solo_)][c], bytes);
            continue;
        }
        // The plain sum starts from a copy of band 0 and adds the others; with no processing it
        // gives back the input delayed by T.
        std::memcpy(out, bandPointers_[0][c], bytes);
        for (int b = 1; b < bands_; ++b) {
            const float* band = bandPointers_[static_cast<std::size_t>(b)][c];
            for (int i = 0; i < n; ++i) out[i] += band[i];
        }
    }
}

}  // namespace plug
