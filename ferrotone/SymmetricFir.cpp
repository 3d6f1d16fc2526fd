/*
 * Filters each channel with a symmetric tap list, storing only the scaled first half and adding
 * the two samples that share a tap before multiplying. Every process call appends the block behind
 * length − 1 past samples and slides them forward afterwards, so consecutive blocks join without
 * gaps.
 */
#include "ferrotone/SymmetricFir.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace plug {

namespace {

constexpr int kLanes = 8;

}  // namespace

SymmetricFir::SymmetricFir(int channels, const std::vector<float>& taps, int blockLength, float scale)
    : channels_(channels),
      length_(static_cast<int>(taps.size()) | 1),
      blockLength_(blockLength),
      history_(channels, (static_cast<int>(taps.size()) | 1) - 1 + blockLength) {
    setTaps(taps, scale);
}

void SymmetricFir::setTaps(const std::vector<float>& taps, float scale) {
    // Length 119 keeps 60 entries, with index 59 the centre; entries past the end of the given
    // list stay 0.
    half_.assign(static_cast<std::size_t>(length_ / 2 + 1), 0.0f);
    for (std::size_t k = 0; k < half_.size() && k < taps.size(); ++k) half_[k] = taps[k] * scale;
}

void SymmetricFir::process(const float* const* inputs, float* const* outputs, int count) {
    count = std::min(count, blockLength_);
    if (count <= 0) return;
    const int past = length_ - 1;
    const int centre = length_ / 2;
    for (int c = 0; c < channels_; ++c) {
        float* x = history_.channel(c);
        std::memcpy(x + past, inputs[c], sizeof(float) * static_cast<std::size_t>(count));
        float* y = outputs[c];
        // Output i sees input i - k at x[i + past - k]; taps k and
        // length - 1 - k are equal, so each pair costs one multiply. Eight
        // outputs at a time keep their sums in vector registers.
        const float hc = half_[static_cast<std::size_t>(centre)];
        const float* xc = x + centre;
        int i = 0;
        for (; i + kLanes <= count; i += kLanes) {
            float sum[kLanes];
            for (int j = 0; j < kLanes; ++j) sum[j] = hc * xc[i + j];
            for (int k = 0; k < centre; ++k) {
                const float h = half_[static_cast<std::size_t>(k)];
                // For length 5 (past 4, centre 2): y[i] = h2 x[2 + i] + h0 (x[i] + x[4 + i]) + h1
                // (x[1 + i] + x[3 + i]).
                const float* early = x + k + i;
                const float* late = x + past - k + i;
                for (int j = 0; j < kLanes; ++j) sum[j] += h * (early[j] + late[j]);
            }
            for (int j = 0; j < kLanes; ++j) y[i + j] = sum[j];
        }
        for (; i < count; ++i) {
            float sum = hc * xc[i];
            for (int k = 0; k < centre; ++k)
                sum += half_[static_cast<std::size_t>(k)] * (x[k + i] + x[past - k + i]);
            y[i] = sum;
        }
        // Keeps the last length − 1 inputs at the front; memmove because the ranges overlap.
        std::memmove(x, x + count, sizeof(float) * static_cast<std::size_t>(past));
    }
}

}  // namespace plug
